/*
 * Drives OrgScopedReload::run with stores that write each reset, load and finished load into one
 * shared journal, so a single string list proves the order across stores. A gate in each store can
 * hold its reload open, which lets a test look at the run halfway, and two flags make a reload
 * fail softly or throw. The last test puts a real ChunkQueueStoreHandle behind a journal store and
 * changes the organisation during a live recording. The tasks begin running when they are created,
 * so a test can read the journal right after the call, before anything is awaited.
 */
#include "OrvaneAppCore/Session/OrgScopedReload.h"

#include "OrvaneClient/Storage/CacheKeyProviding.h"
#include "OrvaneClient/Storage/ChunkQueueManager.h"
#include "OrvaneClient/Storage/OrgScopedStore.h"
#include "OrvanePlatform/Channel.h"
#include "OrvanePlatform/ManualClock.h"
#include "OrvaneRecordingCore/Coordinator/ChunkQueueStoreHandle.h"

#include "support/RunTask.h"

#include <QHash>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

using namespace orvane;
using namespace orvane::test;
using namespace Qt::StringLiterals;

namespace {

// A list store that writes what happens to it into a journal shared with
// the other stores, so that the order across stores shows.
class JournalStore final : public OrgScopedStore {
public:
    // The journal is kept by reference, so it must outlive the store.
    JournalStore(QString name, QStringList& journal) : m_name(std::move(name)), m_journal(journal) {}

    // When set, the reload waits until the test releases it.
    bool waits = false;
    // When set, the reload fails the way a failed load leaves a list store.
    bool loadFails = false;
    // When set, the reload breaks its promise and throws.
    bool throws = false;
    // Only the arrival of a value counts; the bool itself is ignored.
    Channel<bool> gate;
    // Starts out filled, so that a store the run never reached can be told from one that was reset
    // and is now empty.
    QStringList items{u"stale"_s};
    QString errorText;

    void reset() override
    {
        m_journal << u"reset "_s + m_name;
        items.clear();
        errorText.clear();
    }

    QCoro::Task<void> refreshForActiveOrg() override
    {
        m_journal << u"load "_s + m_name;
        if (waits)
            co_await gate.next();
        // The throw comes before the last journal entry, so a store that throws shows "load" but
        // no "loaded". A store with loadFails set does write "loaded", because it keeps the
        // failure to itself in errorText.
        if (throws)
            throw std::runtime_error("a store that throws");
        if (loadFails)
            errorText = u"Nettverksfeil. Sjekk tilkoblingen og prøv igjen."_s;
        else
            items = {m_name + u"-1"_s};
        m_journal << u"loaded "_s + m_name;
    }

private:
    QString m_name;
    QStringList& m_journal;
};

// The three list stores in the application's order.
struct ThreeStores : ::testing::Test {
    // Declared before the stores because each of them takes a reference to it while it is
    // constructed.
    QStringList journal;
    JournalStore routines{u"routines"_s, journal};
    JournalStore templates{u"templates"_s, journal};
    JournalStore dictionary{u"dictionary"_s, journal};
};

} // namespace

TEST(OrgScopedReload, AnEmptyListIsDoneAtOnce)
{
    QCoro::Task<void> run = OrgScopedReload::run({});
    EXPECT_TRUE(run.isReady());
}

TEST_F(ThreeStores, EachStoreResetsRightBeforeItsOwnReloadAndTheNextWaitsForIt)
{
    routines.waits = true;
    templates.waits = true;

    QCoro::Task<void> run = OrgScopedReload::run({&routines, &templates, &dictionary});
    // Only two entries: the run is suspended at the first gate and has not touched the second
    // store.
    EXPECT_EQ(journal, (QStringList{u"reset routines"_s, u"load routines"_s}));
    // Stores further down still show their old data until their turn.
    EXPECT_EQ(templates.items, QStringList{u"stale"_s});

    routines.gate.send(true);
    // Two entries from before plus three new ones: the end of the first load, then the reset and
    // load of the second store, which stops at its own gate.
    ASSERT_TRUE(waitUntil([&] { return journal.size() == 5; }));
    EXPECT_EQ(journal.mid(2), (QStringList{u"loaded routines"_s, u"reset templates"_s, u"load templates"_s}));
    EXPECT_FALSE(run.isReady());

    templates.gate.send(true);
    runTask(std::move(run));
    EXPECT_EQ(journal.mid(5),
              (QStringList{u"loaded templates"_s, u"reset dictionary"_s, u"load dictionary"_s, u"loaded dictionary"_s}));
    EXPECT_EQ(dictionary.items, QStringList{u"dictionary-1"_s});
}

TEST_F(ThreeStores, AFailingStoreDoesNotKeepTheRestFromReloading)
{
    routines.loadFails = true;
    templates.throws = true;

    runTask(OrgScopedReload::run({&routines, &templates, &dictionary}));
    EXPECT_TRUE(routines.items.isEmpty());
    EXPECT_FALSE(routines.errorText.isEmpty());
    // Eight entries instead of nine, since the templates store threw before it could write
    // "loaded".
    EXPECT_EQ(journal, (QStringList{u"reset routines"_s, u"load routines"_s, u"loaded routines"_s, u"reset templates"_s,
                                    u"load templates"_s, u"reset dictionary"_s, u"load dictionary"_s, u"loaded dictionary"_s}));
}

TEST_F(ThreeStores, ARunWhoseOwnerIsGoneLeavesTheRemainingStoresAlone)
{
    // The owner's stores go with it: a reload that answers afterwards must
    // not reach the next of them.
    auto owner = std::make_unique<QObject>();
    routines.waits = true;
    QCoro::Task<void> run = OrgScopedReload::run({&routines, &templates, &dictionary}, owner.get());
    // The run is suspended inside the first store's load here. That load still finishes, and the
    // owner is found gone before the second store is reset.
    owner.reset();
    routines.gate.send(true);
    runTask(std::move(run));
    EXPECT_EQ(journal, (QStringList{u"reset routines"_s, u"load routines"_s, u"loaded routines"_s}));
    EXPECT_EQ(templates.items, QStringList{u"stale"_s});
}

namespace {

class MemoryKeys final : public CacheKeyProviding {
public:
    QHash<QString, QByteArray> keys;
    QCoro::Task<QByteArray> key(QString environment, QString orgID) override
    {
        // The lookup inserts an empty slot first, so keys.size() already counts it: the first key
        // is 32 times 'b', the second 32 times 'c'. Later calls for the same pair return the same
        // bytes until deleteKey.
        QByteArray& slot = keys[environment + u"."_s + orgID];
        if (slot.isEmpty())
            slot = QByteArray(32, char('a' + keys.size()));
        co_return QByteArray(slot);
    }
    QCoro::Task<void> deleteKey(QString environment, QString orgID) override
    {
        keys.remove(environment + u"."_s + orgID);
        co_return;
    }
};

} // namespace

TEST(OrgScopedReload, TheChunkQueueOfALiveRecordingStaysInPlace)
{
    QTemporaryDir dir;
    ManualClock clock{std::chrono::seconds(1'780'000'000)};
    ChunkQueueManager manager(dir.path(), std::make_shared<MemoryKeys>(), clock);
    QString org = u"org-1"_s;
    std::optional<QString> liveRecording;
    QStringList logs;
    // The callbacks capture org and liveRecording by reference, so assigning to those variables
    // below changes what the handle sees at its next reload.
    ChunkQueueStoreHandle handle(
        manager, {}, [&] { return std::make_optional(std::make_pair(OrvaneEnvironment::local, org)); },
        [&] { return liveRecording; }, [&](const QString& id) { return id == org; }, [&](const QString& line) { logs << line; });

    QStringList journal;
    JournalStore routines(u"routines"_s, journal);
    runTask(OrgScopedReload::run({&routines, &handle}));
    const std::shared_ptr<ChunkQueueDatabase> queue = handle.activeQueue();
    ASSERT_TRUE(queue);

    liveRecording = u"input-1"_s;
    // The organisation changes while a recording is live, so a plain reset would drop the queue
    // the recording belongs to. The same pointer must come back.
    org = u"org-2"_s;
    runTask(OrgScopedReload::run({&routines, &handle}));
    EXPECT_EQ(handle.activeQueue(), queue);
    EXPECT_TRUE(logs.contains(u"chunk queue: reset deferred — a recording is still live"_s));
    // The stores before it reloaded as usual.
    EXPECT_EQ(journal.count(u"loaded routines"_s), 2);
}

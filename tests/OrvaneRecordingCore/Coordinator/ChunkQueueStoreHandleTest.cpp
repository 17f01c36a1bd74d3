/*
 * Tests the handle that opens, recovers, swaps and closes the chunk queue of whichever
 * organisation is active. The fixture builds it over a temporary directory, keys in memory and a
 * manual clock, and answers its callbacks from plain fields that a test sets before acting. The
 * recovery callback notes each run in runs and can be held at a gate, so a test can act while a
 * run is in flight. A new context is taken up by a reset and then a reload, which bind pairs; the
 * tests then compare the open queue, the degradation, the recorded runs and the log lines.
 */
#include "OrvaneRecordingCore/Coordinator/ChunkQueueStoreHandle.h"

#include "OrvaneClient/Storage/CacheKeyProviding.h"
#include "OrvaneClient/Storage/ChunkQueueDatabase.h"
#include "OrvaneClient/Storage/ChunkQueueManager.h"
#include "OrvaneClient/Storage/QueuedChunk.h"
#include "OrvanePlatform/ManualClock.h"

#include "support/QueueDamage.h"
#include "support/RunTask.h"

#include <QCoro/QCoroSignal>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTemporaryDir>

#include <array>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

using namespace orvane;
using orvane::test::runTask;
using orvane::test::waitUntil;

namespace {

// Keys in memory, so the key store can fail on cue; the keyring itself is
// the key store's own tests' business.
class MemoryKeys final : public CacheKeyProviding {
public:
    // While set, key() ends in an exception; the degradation test expects its text at the end of
    // the handle's log line.
    bool fails = false;
    QHash<QString, QByteArray> keys;

    // Makes a key on first request and gives the same bytes from then on, so a queue closed and
    // reopened within a test can still be read. Being a coroutine, it delivers the failure to
    // whoever awaits the task rather than throwing at the call.
    QCoro::Task<QByteArray> key(QString environment, QString orgID) override
    {
        if (fails)
            throw std::runtime_error("keyring locked");
        QByteArray& slot = keys[environment + u"."_s + orgID];
        // The lookup above has already added the new entry, so it is counted here: the first
        // organisation gets 32 bytes of 'b', the second 32 of 'c', and their keys differ.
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

// Declaration order matters: the manager is built from dir, keys and clock, and the handle comes
// last because its callbacks read the fields above it. Destruction runs the other way, so those
// fields outlive the handle.
struct ChunkQueueStoreHandleTest : ::testing::Test {
    QTemporaryDir dir;
    ManualClock clock{std::chrono::seconds(1'780'000'000)};
    std::shared_ptr<MemoryKeys> keys = std::make_shared<MemoryKeys>();
    ChunkQueueManager manager{dir.path(), keys, clock};
    std::optional<std::pair<OrvaneEnvironment, QString>> context = std::make_pair(OrvaneEnvironment::local, u"org-1"_s);
    std::optional<QString> liveRecording;
    // The single organisation for which the settled check answers true; recovery is skipped when
    // it differs from the one in context.
    QString settledOrg = u"org-1"_s;
    QStringList logs;
    struct Run {
        std::shared_ptr<ChunkQueueDatabase> queue;
        std::optional<QString> leaveAlone;
        bool validAtStart;
    };
    QList<Run> runs;
    int degradationSignals = 0;
    // While set, a run goes on until the gate's name changes.
    bool holdRuns = false;
    QObject gate;
    // While set, a run delivers what it reads.
    bool runsDeliver = false;

    ChunkQueueStoreHandle handle{manager,
                                 [this](std::shared_ptr<ChunkQueueDatabase> queue, std::optional<QString> leaveAlone,
                                        std::function<bool()> isValid) -> QCoro::Task<void> {
                                     runs.append({queue, leaveAlone, isValid()});
                                     // Read once as the run starts: clearing the flag later does
                                     // not release a run that is already waiting, only a change of
                                     // the gate's name does. The queue is read after the wait, so
                                     // the run also sees chunks inserted while it was held.
                                     if (holdRuns)
                                         co_await qCoro(&gate, &QObject::objectNameChanged);
                                     // What a replay reads.
                                     const QList<QueuedChunk> pending = queue->pendingChunks(u"rec"_s);
                                     if (runsDeliver)
                                         for (const QueuedChunk& chunk : pending)
                                             queue->deleteChunk(chunk.recordingID, chunk.segmentNumber, chunk.chunkNumber);
                                 },
                                 [this] { return context; },
                                 [this] { return liveRecording; },
                                 [this](const QString& org) { return org == settledOrg; },
                                 [this](const QString& line) { logs << line; }};

    void SetUp() override
    {
        QObject::connect(&handle, &ChunkQueueStoreHandle::degradationChanged, [this] { ++degradationSignals; });
    }

    // Takes up the current context: reset closes the open queue, reload opens the one for the
    // context and runs recovery. Either step can be deferred, in which case the earlier queue is
    // still open when this returns.
    void bind()
    {
        handle.reset();
        runTask(handle.reload());
    }
};

TEST_F(ChunkQueueStoreHandleTest, OpensTheOrganisationsQueueAndRecoversItLeavingTheLiveRecordingAlone)
{
    liveRecording = std::nullopt;
    bind();
    ASSERT_TRUE(handle.activeQueue());
    EXPECT_FALSE(handle.degradation());
    ASSERT_EQ(runs.size(), 1);
    EXPECT_EQ(runs[0].queue, handle.activeQueue());
    EXPECT_FALSE(runs[0].leaveAlone);
    EXPECT_TRUE(runs[0].validAtStart);

    liveRecording = u"in-live"_s;
    runTask(handle.recoverAfterReconnect());
    ASSERT_EQ(runs.size(), 2);
    EXPECT_EQ(runs[1].leaveAlone, QStringLiteral("in-live"));
}

TEST_F(ChunkQueueStoreHandleTest, EndsEveryFailedOpenInALoggedDegradation)
{
    // The rows run in order through one handle, so the last one also shows that a failed open
    // leaves nothing behind once the key store works again.
    struct Case {
        const char* name;
        bool noOrganisation;
        bool keyFails;
        // Empty for a missing organisation too: that is logged, but does not count as a
        // degradation.
        std::optional<ChunkQueueDegradation::Kind> degradation;
        bool queue;
        const char* logText;
    };
    const std::array cases{
        Case{"no organisation", true, false, std::nullopt, false, "chunk queue: no active organisation — durability off"},
        Case{"key store fails", false, true, ChunkQueueDegradation::Kind::keychainUnavailable, false,
             "chunk queue: keychain unavailable for org=org-1 — durability off this org: keyring locked"},
        Case{"healthy again", false, false, std::nullopt, true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        logs.clear();
        runs.clear();
        context = c.noOrganisation ? std::nullopt : std::make_optional(std::make_pair(OrvaneEnvironment::local, u"org-1"_s));
        keys->fails = c.keyFails;
        bind();
        EXPECT_EQ(handle.activeQueue() != nullptr, c.queue);
        EXPECT_EQ(handle.degradation().has_value(), c.degradation.has_value());
        if (c.degradation && handle.degradation()) {
            EXPECT_EQ(handle.degradation()->kind, *c.degradation);
        }
        // Comparing the whole list also rules out a second line; the healthy row has no text and
        // its log is left unchecked.
        if (c.logText) {
            EXPECT_EQ(logs, QStringList{QString::fromUtf8(c.logText)});
        }
        EXPECT_EQ(runs.size(), c.queue ? 1 : 0);
    }
}

TEST_F(ChunkQueueStoreHandleTest, QuarantinesAnUnreadableFileAndRecoversTheFreshQueue)
{
    const QString path = manager.queueFileURL(u"local"_s, u"org-1"_s);
    // QFile does not create missing directories, and nothing has opened a queue here yet.
    QDir().mkpath(QFileInfo(path).path());
    QFile garbage(path);
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.write(QByteArray(4096, '\x5a'));
    garbage.close();

    bind();
    ASSERT_TRUE(handle.activeQueue());
    ASSERT_TRUE(handle.degradation());
    EXPECT_EQ(handle.degradation()->kind, ChunkQueueDegradation::Kind::corruptFileQuarantined);
    EXPECT_FALSE(handle.degradation()->fileName.isEmpty());
    int warnings = 0;
    for (const auto& line : logs)
        warnings += line.startsWith(u"⚠ chunk queue: unreadable file for org=org-1 quarantined as "_s);
    EXPECT_EQ(warnings, 1);
    EXPECT_EQ(runs.size(), 1);
    EXPECT_TRUE(handle.activeQueue()->recordings().isEmpty());
    EXPECT_EQ(degradationSignals, 1);

    // The same state again notifies nobody.
    const auto before = degradationSignals;
    runTask(handle.recoverAfterReconnect());
    EXPECT_EQ(degradationSignals, before);
}

TEST_F(ChunkQueueStoreHandleTest, DamageFoundInUseIsToldLikeDamageFoundAtTheOpen)
{
    const QString rec = u"rec"_s;
    bind();
    // Thirty chunks of 8192 bytes come to 245,760 bytes of audio, enough that a page in the middle
    // of the file belongs to a chunk.
    for (int n = 0; n < 30; ++n) {
        handle.activeQueue()->insertChunk({rec, 0, n, 1000, u"audio/mp4"_s, QByteArray(8192, char('a' + n))},
                                          QDateTime::currentDateTimeUtc());
    }
    // Closes the database before its file is altered from outside.
    handle.reset();
    // A page of audio: the open reads past it, the replay does not.
    orvane::test::damageFile(manager.queueFileURL(u"local"_s, u"org-1"_s), orvane::test::QueueDamage::middlePage);
    bind();
    ASSERT_TRUE(handle.activeQueue());
    ASSERT_FALSE(handle.degradation());

    // Counted while no degradation is set yet. With 28 chunks still readable, for example, the
    // reported loss has to be 2.
    const qsizetype readable = handle.activeQueue()->pendingChunks(rec).size();
    ASSERT_TRUE(waitUntil([&] { return handle.degradation().has_value(); }));
    const ChunkQueueDegradation degradation = *handle.degradation();
    EXPECT_EQ(degradation.kind, ChunkQueueDegradation::Kind::corruptFileQuarantined);
    EXPECT_TRUE(degradation.foundInUse);
    EXPECT_FALSE(degradation.fileName.isEmpty());
    ASSERT_TRUE(degradation.chunksLost);
    EXPECT_GT(*degradation.chunksLost, 0);
    EXPECT_EQ(*degradation.chunksLost, 30 - readable);
    EXPECT_EQ(logs.filter(u"⚠ chunk queue: damaged in use and set aside as "_s + degradation.fileName).size(), 1);
}

TEST_F(ChunkQueueStoreHandleTest, SkipsRecoveryWhenTheClientHasMovedOn)
{
    settledOrg = u"org-2"_s;
    bind();
    EXPECT_TRUE(handle.activeQueue());
    EXPECT_TRUE(runs.isEmpty());
    EXPECT_EQ(logs, QStringList{u"chunk queue: recovery skipped — client not settled on org=org-1"_s});

    logs.clear();
    context = std::nullopt;
    runTask(handle.recoverAfterReconnect());
    EXPECT_EQ(logs, QStringList{u"chunk queue: reconnect recovery skipped — client not settled on an org"_s});
}

TEST_F(ChunkQueueStoreHandleTest, RecoveryAfterReconnectWithoutAQueueDoesNothing)
{
    runTask(handle.recoverAfterReconnect());
    EXPECT_TRUE(logs.isEmpty());
    EXPECT_TRUE(runs.isEmpty());
}

TEST_F(ChunkQueueStoreHandleTest, NeverClosesTheQueueUnderALiveRecording)
{
    bind();
    const auto queue = handle.activeQueue();
    liveRecording = u"in-live"_s;
    logs.clear();

    context = std::make_pair(OrvaneEnvironment::local, u"org-2"_s);
    settledOrg = u"org-2"_s;
    bind();
    EXPECT_EQ(logs, (QStringList{u"chunk queue: reset deferred — a recording is still live"_s,
                                 u"chunk queue: reload deferred — a recording is still live"_s}));
    EXPECT_EQ(handle.activeQueue(), queue);
    EXPECT_TRUE(handle.reloadDeferred());
    // The live sender can still store its chunks.
    queue->insertChunk(QueuedChunk{u"in-live"_s, 0, 0, 1000, u"audio/mp4"_s, "abc"}, QDateTime::currentDateTimeUtc());
    // An equal pointer alone would not prove the queue open, since a closed one can still be held
    // and throws on use.
    EXPECT_EQ(queue->pendingChunkCount(u"in-live"_s), 1);

    runTask(handle.reloadIfDeferred());
    EXPECT_EQ(handle.activeQueue(), queue) << "still live: still deferred";

    liveRecording = std::nullopt;
    // The remembered reload now goes through and brings the second recovery run, after the one
    // from the first bind.
    runTask(handle.reloadIfDeferred());
    EXPECT_FALSE(handle.reloadDeferred());
    ASSERT_TRUE(handle.activeQueue());
    EXPECT_NE(handle.activeQueue(), queue);
    EXPECT_EQ(runs.size(), 2);
}

TEST_F(ChunkQueueStoreHandleTest, NeverClosesTheQueueUnderARecoveryRun)
{
    const QueuedChunk chunk{u"rec"_s, 0, 0, 1000, u"audio/mp4"_s, "abc"};
    holdRuns = true;
    handle.reset();
    QCoro::Task<void> opening = handle.reload();
    ASSERT_TRUE(waitUntil([&] { return handle.recovering(); }));
    const auto queue = handle.activeQueue();
    ASSERT_TRUE(queue);
    queue->insertChunk(chunk, QDateTime::currentDateTimeUtc());

    // The same organisation made active again, and a reconnect, while the
    // run reads the queue: the queue stays open and no second run starts
    // beside the first.
    logs.clear();
    // This call and the reconnect below both return although the gate is still shut, so neither
    // waits for the run in flight.
    bind();
    runTask(handle.recoverAfterReconnect());
    EXPECT_EQ(handle.activeQueue(), queue);
    EXPECT_EQ(queue->pendingChunkCount(u"rec"_s), 1);
    EXPECT_EQ(runs.size(), 1);
    EXPECT_EQ(logs, (QStringList{u"chunk queue: close deferred — a recovery run still reads the queue"_s,
                                 u"chunk queue: org=org-1 already open — the recovery run in flight goes on"_s,
                                 u"chunk queue: reconnect recovery waits for the recovery run in flight"_s}));

    // The run ends; the reconnect's run follows it over the same queue.
    holdRuns = false;
    // The flag is cleared first, so the reconnect's run that follows passes straight through.
    gate.setObjectName(u"ended"_s);
    runTask(std::move(opening));
    // The reconnect's own task ended long before its run began, so that run can only be observed
    // through the counters.
    ASSERT_TRUE(waitUntil([&] { return runs.size() == 2 && !handle.recovering(); }));
    EXPECT_EQ(runs[1].queue, queue);
    EXPECT_EQ(handle.activeQueue(), queue);

    // Another organisation: its queue opens once the run over this one ends.
    holdRuns = true;
    // The task starts running at the call, so recovering() is already true without a turn of the
    // event loop.
    QCoro::Task<void> running = handle.recoverAfterReconnect();
    ASSERT_TRUE(handle.recovering());
    context = std::make_pair(OrvaneEnvironment::local, u"org-2"_s);
    settledOrg = u"org-2"_s;
    handle.reset();
    QCoro::Task<void> switching = handle.reload();
    EXPECT_EQ(handle.activeQueue(), queue);
    EXPECT_EQ(queue->pendingChunkCount(u"rec"_s), 1);
    holdRuns = false;
    // Has to differ from the earlier name, because setObjectName signals only a change.
    gate.setObjectName(u"ended again"_s);
    runTask(std::move(running));
    runTask(std::move(switching));
    ASSERT_TRUE(handle.activeQueue());
    EXPECT_NE(handle.activeQueue(), queue);
    // Closing does not wait for the last reference: the test still holds one, and the old queue
    // refuses use all the same.
    EXPECT_THROW(queue->pendingChunkCount(u"rec"_s), SQLCipherConnectionError);
    // The opening's run, the reconnect's, the held one, and the one over org-2's queue.
    ASSERT_EQ(runs.size(), 4);
    EXPECT_EQ(runs[3].queue, handle.activeQueue());
}

// A recording continued here moves on to a new segment at the server, so
// its queued audio goes in first: the handle waits for the run in flight,
// and runs once more when that one left some.
TEST_F(ChunkQueueStoreHandleTest, DeliversARecordingsQueuedAudioBeforeItIsContinued)
{
    bind();
    ASSERT_EQ(runs.size(), 1);
    const auto queue = handle.activeQueue();
    ASSERT_TRUE(queue);
    // Nothing is queued for the recording, so the answer is true without a run.
    EXPECT_TRUE(runTask(handle.deliverQueued(u"rec"_s)));
    EXPECT_EQ(runs.size(), 1);

    // A run in flight delivers it: no run more.
    queue->insertChunk(QueuedChunk{u"rec"_s, 0, 0, 1000, u"audio/mp4"_s, "abc"}, QDateTime::currentDateTimeUtc());
    holdRuns = true;
    runsDeliver = true;
    QCoro::Task<void> running = handle.recoverAfterReconnect();
    ASSERT_TRUE(handle.recovering());
    QCoro::Task<bool> waiting = handle.deliverQueued(u"rec"_s);
    holdRuns = false;
    gate.setObjectName(u"ended"_s);
    runTask(std::move(running));
    EXPECT_TRUE(runTask(std::move(waiting)));
    // The bind's run and the reconnect's: the waiting call added none, because the chunk was gone
    // when that run ended.
    EXPECT_EQ(runs.size(), 2);
    EXPECT_EQ(queue->pendingChunkCount(u"rec"_s), 0);

    // No run can deliver it: one run more, and the answer says so.
    runsDeliver = false;
    queue->insertChunk(QueuedChunk{u"rec"_s, 0, 1, 1000, u"audio/mp4"_s, "def"}, QDateTime::currentDateTimeUtc());
    EXPECT_FALSE(runTask(handle.deliverQueued(u"rec"_s)));
    EXPECT_EQ(runs.size(), 3);
    EXPECT_EQ(queue->pendingChunkCount(u"rec"_s), 1);
    // Another recording's audio holds nothing back.
    EXPECT_TRUE(runTask(handle.deliverQueued(u"other"_s)));
    EXPECT_EQ(runs.size(), 3);
}

} // namespace

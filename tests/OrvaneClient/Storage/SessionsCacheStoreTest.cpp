/*
 * Checks SessionsCacheStore between two ends that the tests control: an OrgCacheDatabase in a
 * temporary folder and a Remote whose answers the test sets. A refresh runs a fetch, hands the
 * answer to the caller and writes it to the database, while a cached call gives what is stored
 * there or nullopt. Time comes from a ManualClock, so a stamp can be compared exactly and a fetch
 * can be held in its wait until the test moves the clock. runTask drives a refresh to its result
 * or its exception.
 */
#include "OrvaneClient/Storage/SessionsCacheStore.h"
#include "OrvanePlatform/ManualClock.h"
#include "OrvanePlatform/Sleep.h"

#include "StorageTestSupport.h"
#include "support/RunTask.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <stdexcept>

using namespace Qt::StringLiterals;

using namespace orvane;
using namespace orvane::test;
using namespace std::chrono_literals;

namespace {

// The store template needs no more of a scope than cacheKey(). Remote::sessions is looked up by
// the same key.
struct Scope {
    QString key;
    QString cacheKey() const { return key; }
};

// Two scopes with different keys, to show that one list does not overwrite the other.
const Scope inbox{QStringLiteral("inbox:all:-:-")};
const Scope library{QStringLiteral("library:all:-:-")};

struct FetchFailed : std::runtime_error {
    FetchFailed() : std::runtime_error("offline") {}
};

// The back-end as the store sees it: answers that a test sets, or a failure.
// The fetches return copies: QCoro 0.8 moves from an lvalue named in co_return.
struct Remote {
    // A scope without an entry here answers with an empty list, since QHash::value gives a
    // default.
    QHash<QString, QList<QJsonObject>> sessions;
    QList<QJsonObject> folders;
    QHash<QString, QJsonObject> notes;
    // While this is set, the fetches made by store() throw FetchFailed and give no answer.
    bool failing = false;
    int calls = 0;
};

// A capture of a fetch that tells, when the fetch reads it after a wait,
// whether it is still alive: its destructor leaves "gone" behind.
struct Witness {
    QString id;
    explicit Witness(QString text) : id(std::move(text)) {}
    // With these and the destructor declared, the class gets no move operations. A closure that is
    // moved therefore copies its witness, and each copy says "gone" only when it is itself
    // destroyed.
    Witness(const Witness&) = default;
    Witness& operator=(const Witness&) = default;
    ~Witness() { id = QStringLiteral("gone"); }
};

// Gives the single note the list form of the other two refreshes, so that one table of cases can
// hold all three. The task is taken by value so that this coroutine's frame owns it while it
// waits.
QCoro::Task<QList<QJsonObject>> listOf(QCoro::Task<QJsonObject> task)
{
    const QJsonObject object = co_await std::move(task);
    co_return QList<QJsonObject>{object};
}

class SessionsCacheStoreTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    ManualClock clock{std::chrono::seconds(1'765'000'000)};
    Remote remote;
    // Its path comes from dir, so dir must be declared earlier. The pointer is shared with the
    // stores, which lets a test look at or close the same database that a store writes to.
    std::shared_ptr<OrgCacheDatabase> database =
        std::make_shared<OrgCacheDatabase>(dir.filePath(QStringLiteral("org.db")), randomKey());

    // Makes a store whose fetches answer at once from remote. A null db gives a store without a
    // cache.
    SessionsCacheStore<Scope> store(std::shared_ptr<OrgCacheDatabase> db)
    {
        // The fetches hold a pointer to the fixture's remote and not a copy, so a test can change
        // the answers after the store is made.
        Remote* r = &remote;
        return SessionsCacheStore<Scope>(
            std::move(db),
            [r](Scope scope) -> QCoro::Task<QList<QJsonObject>> {
                ++r->calls;
                if (r->failing)
                    throw FetchFailed();
                co_return r->sessions.value(scope.cacheKey());
            },
            [r]() -> QCoro::Task<QList<QJsonObject>> {
                ++r->calls;
                if (r->failing)
                    throw FetchFailed();
                co_return QList<QJsonObject>(r->folders);
            },
            [r](QString id) -> QCoro::Task<QJsonObject> {
                ++r->calls;
                if (r->failing)
                    throw FetchFailed();
                co_return r->notes.value(id);
            },
            clock);
    }

    // Fetches that wait a second on the manual clock and then answer with
    // one row named by their witness. The witness comes after the clock,
    // where the allocator leaves a freed closure as its destructor left it.
    std::unique_ptr<SessionsCacheStore<Scope>> waitingStore(const Witness& witness)
    {
        // The clock belongs to the fixture and is still there when the store is gone. The witness
        // is captured by value and lives only as long as its closure.
        ManualClock* c = &clock;
        return std::make_unique<SessionsCacheStore<Scope>>(
            database,
            [c, witness](Scope) -> QCoro::Task<QList<QJsonObject>> {
                QCoro::Task<void> waiting = sleep(*c, 1s);
                co_await std::move(waiting);
                // The id is read after the wait and through the closure, because a coroutine
                // lambda does not copy its captures into its own frame. The row thus shows whether
                // the closure was kept alive until then.
                co_return QList<QJsonObject>{QJsonObject{{u"id"_s, witness.id}}};
            },
            [c, witness]() -> QCoro::Task<QList<QJsonObject>> {
                QCoro::Task<void> waiting = sleep(*c, 1s);
                co_await std::move(waiting);
                co_return QList<QJsonObject>{QJsonObject{{u"id"_s, witness.id}}};
            },
            [c, witness](QString) -> QCoro::Task<QJsonObject> {
                QCoro::Task<void> waiting = sleep(*c, 1s);
                co_await std::move(waiting);
                co_return QJsonObject{{u"id"_s, witness.id}};
            },
            clock);
    }

    // The manual time in the form of a stamp: UTC and whole milliseconds, the finest step
    // QDateTime has.
    QDateTime now() const
    {
        return QDateTime::fromMSecsSinceEpoch(std::chrono::duration_cast<std::chrono::milliseconds>(clock.now()).count(),
                                              Qt::UTC);
    }
};

} // namespace

TEST_F(SessionsCacheStoreTest, WithoutADatabaseItPassesStraightThrough)
{
    auto plain = store(nullptr);
    remote.sessions[inbox.key] = {QJsonObject{{u"id"_s, u"s1"_s}}};
    remote.folders = {QJsonObject{{u"id"_s, u"f1"_s}}};
    remote.notes[QStringLiteral("n1")] = QJsonObject{{u"markdown"_s, u"# Hei"_s}};

    EXPECT_EQ(plain.cachedSessions(inbox), std::nullopt);
    EXPECT_EQ(plain.cachedFolders(), std::nullopt);
    EXPECT_EQ(plain.cachedNoteContent(QStringLiteral("n1")), std::nullopt);
    EXPECT_EQ(runTask(plain.refreshSessions(inbox)), remote.sessions[inbox.key]);
    EXPECT_EQ(runTask(plain.refreshFolders()), remote.folders);
    EXPECT_EQ(runTask(plain.refreshNoteContent(QStringLiteral("n1"))), remote.notes[QStringLiteral("n1")]);
    // Still nothing after a refresh that succeeded, so the store does not hold the answer in
    // memory in place of the database.
    EXPECT_EQ(plain.cachedSessions(inbox), std::nullopt);
}

TEST_F(SessionsCacheStoreTest, RefreshesFillTheCacheAndStampTheSessions)
{
    auto cached = store(database);
    remote.sessions[inbox.key] = {QJsonObject{{u"id"_s, u"s1"_s}, {u"created_at"_s, u"2025-01-01T00:00:00Z"_s}}};
    remote.sessions[library.key] = {};
    remote.folders = {QJsonObject{{u"id"_s, u"f1"_s}, {u"name"_s, u"Kunder"_s}}};
    remote.notes[QStringLiteral("n1")] = QJsonObject{{u"markdown"_s, u"# Hei"_s}};

    runTask(cached.refreshSessions(inbox));
    EXPECT_EQ(database->refreshedAt(QStringLiteral("sessions")), now());
    // Sets the two refreshes 90 seconds apart, so the second stamp cannot be mistaken for the
    // first.
    clock.advance(90s);
    // An empty list is cached as such but reads as nothing cached; the stamp is shared by every scope.
    EXPECT_EQ(runTask(cached.refreshSessions(library)), QList<QJsonObject>{});
    EXPECT_EQ(database->refreshedAt(QStringLiteral("sessions")), now());
    EXPECT_EQ(cached.cachedSessions(library), std::nullopt);
    // The empty answer for the other scope has left this list as it was.
    EXPECT_EQ(cached.cachedSessions(inbox), remote.sessions[inbox.key]);

    runTask(cached.refreshFolders());
    EXPECT_EQ(cached.cachedFolders(), remote.folders);
    runTask(cached.refreshNoteContent(QStringLiteral("n1")));
    EXPECT_EQ(cached.cachedNoteContent(QStringLiteral("n1")), remote.notes[QStringLiteral("n1")]);
    EXPECT_EQ(cached.cachedNoteContent(QStringLiteral("n2")), std::nullopt);

    // A note whose payload no longer decodes reads as nothing cached.
    database->connection().execute(QStringLiteral("UPDATE note_contents SET payload = x'00'"));
    EXPECT_EQ(cached.cachedNoteContent(QStringLiteral("n1")), std::nullopt);
}

TEST_F(SessionsCacheStoreTest, FailedFetchLeavesTheCacheAndAnsweredFetchStampsItWhateverTheWrite)
{
    auto cached = store(database);
    remote.sessions[inbox.key] = {QJsonObject{{u"id"_s, u"s1"_s}}};
    runTask(cached.refreshSessions(inbox));
    const auto stamped = database->refreshedAt(QStringLiteral("sessions"));

    // Without this step, a stamp set by a failed refresh would equal the old one and go unnoticed.
    clock.advance(60s);
    remote.failing = true;
    EXPECT_THROW(runTask(cached.refreshSessions(inbox)), FetchFailed);
    EXPECT_THROW(runTask(cached.refreshFolders()), FetchFailed);
    EXPECT_THROW(runTask(cached.refreshNoteContent(QStringLiteral("n1"))), FetchFailed);
    EXPECT_EQ(cached.cachedSessions(inbox), remote.sessions[inbox.key]);
    EXPECT_EQ(database->refreshedAt(QStringLiteral("sessions")), stamped);

    // The answer still reaches the caller when the cache cannot take it, and
    // the refresh is stamped all the same.
    remote.failing = false;
    // The second row has no id, which is what the cache cannot take. The list is stored whole or
    // not at all: s2 does not get in either, and s1 stays.
    remote.sessions[inbox.key] = {QJsonObject{{u"id"_s, u"s2"_s}}, QJsonObject{{u"title"_s, u"no id"_s}}};
    EXPECT_EQ(runTask(cached.refreshSessions(inbox)), remote.sessions[inbox.key]);
    EXPECT_EQ(cached.cachedSessions(inbox), (QList<QJsonObject>{QJsonObject{{u"id"_s, u"s1"_s}}}));
    EXPECT_EQ(database->refreshedAt(QStringLiteral("sessions")), now());
    // Shows that the check above means something: the clock stands 60 seconds after the first
    // stamp, so the stamp must be new.
    EXPECT_NE(now(), stamped);

    // With the database closed, a cached call gives nullopt and does not throw, and a refresh
    // still hands on its answer.
    database->close();
    EXPECT_EQ(cached.cachedSessions(inbox), std::nullopt);
    EXPECT_EQ(runTask(cached.refreshFolders()), remote.folders);
}

TEST_F(SessionsCacheStoreTest, ARefreshThatOutlivesItsStoreStillAnswersAndFillsTheCache)
{
    using Store = SessionsCacheStore<Scope>;
    // One refresh in a common form: refresh starts it on a store, and cached reads back what it
    // left in the database.
    struct Case {
        const char* name;
        std::function<QCoro::Task<QList<QJsonObject>>(Store&)> refresh;
        std::function<std::optional<QList<QJsonObject>>(const Store&)> cached;
    };
    const QString noteID = QStringLiteral("n1");
    const std::array cases{
        Case{"sessions", [](Store& s) { return s.refreshSessions(inbox); },
             [](const Store& s) { return s.cachedSessions(inbox); }},
        Case{"folders", [](Store& s) { return s.refreshFolders(); }, [](const Store& s) { return s.cachedFolders(); }},
        Case{"note content", [noteID](Store& s) { return listOf(s.refreshNoteContent(noteID)); },
             [noteID](const Store& s) -> std::optional<QList<QJsonObject>> {
                 if (const auto note = s.cachedNoteContent(noteID))
                     return QList<QJsonObject>{*note};
                 return std::nullopt;
             }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Made at run time, so that its text lives on the heap with the closure.
        const Witness witness(u"row-"_s + QString::fromLatin1(c.name));
        std::unique_ptr<Store> owned = waitingStore(witness);
        // A QCoro task starts running when it is called, so the fetch has already reached its
        // sleep here. The one pending alarm confirms that it is waiting.
        QCoro::Task<QList<QJsonObject>> pending = c.refresh(*owned);
        ASSERT_EQ(clock.pendingAlarms(), 1u);
        // Destroys the store, and the closures it owns, while the fetch waits. From here the
        // refresh can use only what it keeps alive itself.
        owned.reset();
        // Makes the sleep due, so that the fetch can go on and read its witness.
        clock.advance(1s);

        const QList<QJsonObject> expected{QJsonObject{{u"id"_s, witness.id}}};
        EXPECT_EQ(runTask(std::move(pending)), expected);
        // A new store on the same database reads the row, so it can only have come from the write
        // of the refresh that outlived its store.
        EXPECT_EQ(c.cached(store(database)), expected);
    }
}

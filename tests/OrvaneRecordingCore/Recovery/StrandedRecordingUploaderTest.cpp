/*
 * Runs the recovery of recordings left in the local queue and compares what is left of them with
 * what the server said. Each case stores rows in a new queue, scripts the REST peer's answers,
 * runs `recover()` while a manual clock is turned, then reads the outcome counters, the queue, the
 * log and the traffic both peers recorded. The peers are shared by the whole suite, so `fresh()`
 * has to come before any storing or scripting. Deadlines and sleeps pass on the manual clock,
 * which lets hours-old rows and long time-outs be tested quickly.
 */
#include "OrvaneRecordingCore/Recovery/StrandedRecordingUploader.h"

#include "OrvaneClient/Api/DravikClient.h"
#include "OrvaneClient/Network/OfflineSimulation.h"
#include "OrvaneClient/Storage/ChunkQueueDatabase.h"
#include "OrvaneClient/Storage/QueuedChunk.h"
#include "OrvaneClient/Wire/OfflineSpanBody.h"
#include "OrvanePlatform/ManualClock.h"
#include "OrvanePlatform/SystemClock.h"
#include "OrvaneRecordingCore/Coordinator/ChunkQueueStoreHandle.h"
#include "OrvaneRecordingCore/Recovery/OrvaneRecoverySocket.h"

#include "support/DriveOnClock.h"
#include "support/NodePeer.h"
#include "support/RunTask.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

using namespace orvane;
using namespace orvane::test;
using namespace std::chrono_literals;

namespace {

using Outcome = StrandedRecordingUploader::Outcome;
using Status = QueuedRecordingStatus;

// One scripted REST answer: {method, path, status, body|drop, times, delayMs}.
struct Answer {
    int status = 200;
    QString body;
    // A value of zero or less is left out of the rule sent to the peer, which the tests use for an
    // answer that goes on repeating. A 1 makes room for the next scripted answer: `state("active",
    // 1)` followed by `state("completed")` answers one lookup with active and later ones with
    // completed.
    int times = -1;
    bool drop = false;
    int delayMs = 0;
};

// The argument is the input's state as carried in the JSON body, not the HTTP status, which is 200
// here.
Answer state(const char* status, int times = -1)
{
    return {200, QString::fromLatin1(status), times, false, 0};
}
Answer notFound(int times = -1)
{
    return {404, QString(), times, false, 0};
}
Answer dropped(int times = -1)
{
    return {200, QString(), times, true, 0};
}
// Held until the client's own request time-out has passed.
Answer unanswered()
{
    // The delay is ten minutes, far beyond what a test would sit through. The client's clock is
    // moved forward instead, and the table test recognises this answer by its positive delay.
    return {200, QStringLiteral("active"), -1, false, 600'000};
}

// The uploader against the scripted REST peer, the socket.io peer and a real
// encrypted queue, with one manual clock for its deadlines and its sleeps.
class StrandedRecordingUploaderTest : public ::testing::Test {
protected:
    // Starting the peers once per suite means that their scripts and recorded traffic outlive a
    // single test; the reset in `fresh()` is what separates the cases.
    static void SetUpTestSuite()
    {
        s_backend = new NodePeer(QStringLiteral("backend.mjs"));
        s_backend->start();
        s_realtime = new NodePeer(QStringLiteral("realtime.mjs"));
        s_realtime->start();
    }
    static void TearDownTestSuite()
    {
        delete s_backend;
        s_backend = nullptr;
        delete s_realtime;
        s_realtime = nullptr;
    }

    void SetUp() override
    {
        // The client is built once per test, while a table may call `fresh()` many times. It gets
        // `clientClock` rather than `clock`, so that turning the recovery's clock through its
        // deadlines does not also run out the client's request time-outs.
        Configuration api;
        api.apiBaseURL = s_backend->url(QStringLiteral("/"));
        client = std::make_unique<DravikClient>(
            api, []() -> QCoro::Task<QString> { co_return QStringLiteral("token-abc"); }, nam, std::nullopt, std::nullopt, [] {},
            offline, clientClock);
        fresh();
    }

    // A new queue file, quiet peers and a new uploader: one case of a table.
    void fresh()
    {
        // Both resets come first, so anything a test scripts must be posted after this call; a
        // rule posted earlier would be lost with the previous case's traffic.
        s_backend->controlPost(QStringLiteral("/__reset"), QJsonDocument(QJsonObject{}));
        s_realtime->controlPost(QStringLiteral("/__reset"), QJsonDocument(QJsonObject{}));
        // The counter gives each case its own file, `org-1.db`, then `org-2.db` and so on, within
        // one temporary directory. No row can carry over, even though many tests reuse the same
        // recording id.
        queue =
            std::make_shared<ChunkQueueDatabase>(dir.filePath(QStringLiteral("org-%1.db").arg(++queues)), QByteArray(32, '\x42'));
        logs.clear();
        socketsMade = 0;
        tokenFails = false;
        uploader = std::make_unique<StrandedRecordingUploader>(
            *client,
            [this]() -> std::shared_ptr<RecoverySocket> {
                // Counts the sockets requested, not the connections made: one socket may shake
                // hands more than once, as the last test shows with one socket and two handshakes.
                ++socketsMade;
                Configuration c;
                c.socketURL = s_realtime->url();
                c.frontendURL = QUrl(QStringLiteral("https://app.orvane.example"));
                return std::make_shared<OrvaneRecoverySocket>(c, std::nullopt, std::nullopt, offline);
            },
            [this]() -> QCoro::Task<QString> {
                // The flag is read when a token is asked for, so a test may set it after
                // `fresh()`, which clears it. The exception's text matters as well, since it is
                // expected at the end of the log line about the missing token.
                if (tokenFails)
                    throw std::runtime_error("signed out");
                co_return QStringLiteral("recovery-token");
            },
            clock, [this](const QString& line) { logs << line; }, reportSpan, clock);
        // Generous windows wherever a test waits for the peers rather than
        // for a deadline, so a slow machine never turns into a time-out.
        uploader->connectTimeout = 300;
        // Both limits are in seconds: the 15 and 30 that some tests set instead come back in the
        // log as "within 15 s" and "after 30 s".
        uploader->drainTimeoutOverride = 300;
    }

    // What the socket.io peer saw: events except chunks, handshakes, and the
    // chunks it holds once per recording, segment and chunk number.
    static QJsonArray events()
    {
        return s_realtime->controlGet(QStringLiteral("/__events")).object().value(u"events"_s).toArray();
    }
    static QJsonArray eventsNamed(const QString& name)
    {
        // Keeps the order in which the peer lists the events. Each call fetches a new snapshot, so
        // it can be polled inside `waitUntil` for an event that is still on its way.
        QJsonArray out;
        for (const auto& e : events())
            if (e.toObject().value(u"name"_s).toString() == name)
                out.append(e);
        return out;
    }
    static QJsonArray handshakes() { return s_realtime->controlGet(QStringLiteral("/__handshakes")).array(); }
    static QJsonArray held(const QString& id)
    {
        // Each entry is a pair of segment and chunk number, such as [0, 3]. An id the peer does
        // not list gives an empty array, because Qt turns a missing JSON value into an empty
        // object or array; a case that sends nothing can therefore compare the size with zero.
        return s_realtime->controlGet(QStringLiteral("/__held")).object().value(u"recordings"_s).toObject().value(id).toArray();
    }
    static void refuseHandshakes()
    {
        s_realtime->controlPost(QStringLiteral("/__auth"), QJsonDocument(QJsonObject{{u"mode"_s, u"refuse"_s}}));
    }

    static QString statePath(const QString& id) { return QStringLiteral("/api/notes/inputs/") + id + QStringLiteral("/state"); }
    static QString spanPath(const QString& id)
    {
        return QStringLiteral("/api/notes/inputs/") + id + QStringLiteral("/offline-span");
    }

    static void script(const QString& path, const Answer& answer)
    {
        QJsonObject rule{{u"method"_s, u"GET"_s}, {u"path"_s, path}, {u"status"_s, answer.status}};
        // The id is cut out of the path instead of being passed in. Splitting
        // "/api/notes/inputs/rec-1/state" at the slashes gives an empty field 0, then api, notes,
        // inputs, and "rec-1" as field 4. An id must therefore contain no slash. With an empty
        // body text, as for a 404 or a dropped answer, the rule carries no body at all.
        if (!answer.body.isEmpty())
            rule.insert(QStringLiteral("body"),
                        QJsonObject{{u"input_id"_s, path.section(u'/', 4, 4)}, {u"status"_s, answer.body}});
        if (answer.times > 0)
            rule.insert(QStringLiteral("times"), answer.times);
        if (answer.drop)
            rule.insert(QStringLiteral("drop"), true);
        if (answer.delayMs > 0)
            rule.insert(QStringLiteral("delayMs"), answer.delayMs);
        s_backend->controlPost(QStringLiteral("/__script"), QJsonDocument(rule));
    }
    static QString pausePath(const QString& id) { return QStringLiteral("/api/notes/inputs/") + id + QStringLiteral("/pause"); }
    static void scriptPause(const QString& id, int status)
    {
        // The rule has no `times`, so it holds for however many pauses the case sends. The tests
        // count the requests themselves to see whether there was exactly one.
        s_backend->controlPost(
            QStringLiteral("/__script"),
            QJsonDocument(QJsonObject{{u"method"_s, u"POST"_s}, {u"path"_s, pausePath(id)}, {u"status"_s, status}}));
    }
    static void scriptSpans(const QString& id)
    {
        s_backend->controlPost(
            QStringLiteral("/__script"),
            QJsonDocument(QJsonObject{{u"method"_s, u"POST"_s}, {u"path"_s, spanPath(id)}, {u"status"_s, 204}}));
    }
    static QJsonArray requestsTo(const QString& path)
    {
        // Matches on the path alone and ignores the method, which works because the state, pause
        // and span paths differ. The peer's list starts at the last reset, so a count covers one
        // case.
        QJsonArray out;
        for (const auto& r : s_backend->controlGet(QStringLiteral("/__requests")).array())
            if (r.toObject().value(u"path"_s).toString() == path)
                out.append(r);
        return out;
    }
    static QJsonObject spanBody(const QString& id)
    {
        const QJsonArray posted = requestsTo(spanPath(id));
        // `ASSERT_*` cannot be used in a function that returns a value, so a wrong count is
        // recorded with `ADD_FAILURE` and an empty object is returned; the caller's field checks
        // then fail as well. The peer keeps the body as text, hence the second JSON parse.
        if (posted.size() != 1) {
            ADD_FAILURE() << "offline-span posts for " << id.toStdString() << ": " << posted.size();
            return {};
        }
        return QJsonDocument::fromJson(posted.first().toObject().value(u"body"_s).toString().toUtf8()).object();
    }

    // Counts back from the clock's present reading, so the same argument gives a later time once a
    // run has turned the clock. Tests that need a row's creation time take it before the run.
    QDateTime at(std::chrono::seconds ago) const { return SystemClock::toDateTime(clock.now() - ago); }

    // Stores a row of `pending` chunks (segment 0, numbered from firstChunk) and
    // `stranded` stranded ones after them, created `ago` before now.
    void store(const QString& id, Status status, int pending, int stranded = 0, std::chrono::seconds ago = 300s,
               std::optional<QString> notes = std::nullopt, bool resumePending = false, int firstChunk = 0)
    {
        // A row comes into being through its first chunk, so at least one is inserted even when
        // none is wanted. With 0 pending and 0 stranded, chunk `firstChunk` is stored and then
        // deleted below, leaving an empty row. With 2 pending and 1 stranded, three are stored and
        // the third is marked stranded.
        const int total = std::max(1, pending + stranded);
        for (int n = 0; n < total; ++n) {
            const QByteArray audio = QByteArray("chunk-") + id.toUtf8() + '-' + QByteArray::number(n);
            // Chunk n is dated n seconds after the first: for 600 s the ages are 600, 599, 598 and
            // so on. Chunk 0 is thus the oldest and gives the time at which the offline span is
            // expected to begin.
            queue->insertChunk(QueuedChunk{id, 0, firstChunk + n, 1000, QStringLiteral("audio/mp4"), audio},
                               at(ago - std::chrono::seconds(n)));
        }
        for (int n = pending; n < pending + stranded; ++n)
            queue->strandChunk(id, 0, firstChunk + n);
        if (pending + stranded == 0)
            queue->deleteChunk(id, 0, firstChunk);
        // A newly inserted row is already active, so the call is needed only for another status or
        // for notes. It is dated `ago` like the first chunk, so that the status change does not
        // make an old row look recent.
        if (status != Status::active || notes)
            queue->setStatus(id, status, notes, at(ago));
        if (resumePending)
            queue->setResumePending(id, true);
    }

    std::optional<QueuedRecordingRow> row(const QString& id)
    {
        // Reads the queue again at each call and returns a copy, so the result is the state at
        // that moment. An empty result is how the tests recognise a removed row.
        for (const auto& r : queue->recordings())
            if (r.recordingID == id)
                return r;
        return std::nullopt;
    }

    // A bare wait would hang on the uploader's sleeps, because the manual clock does not move by
    // itself. `eachTurn` lets a test act while the run is in progress, and `hold` keeps the clock
    // still for as long as it returns true.
    template <typename T>
    T drive(QCoro::Task<T> task, std::function<void()> eachTurn = {}, std::function<bool()> hold = {})
    {
        return driveOnClock(clock, std::move(task), {std::move(eachTurn), std::move(hold)});
    }

    // By default no recording is live and the validity check holds throughout, so the run goes
    // through every row. Tests that need `eachTurn` or `hold` call `drive()` themselves.
    Outcome run(
        std::optional<QString> active = std::nullopt, std::function<bool()> valid = [] { return true; })
    {
        return drive(uploader->recover(queue, std::move(active), std::move(valid)));
    }

    // Compares whole lines. Where a line ends in something the test does not fix, such as a byte
    // count or an error text, `loggedStart()` is used instead.
    bool logged(const QString& line) const { return logs.contains(line); }
    bool loggedStart(const QString& start) const
    {
        for (const auto& l : logs)
            if (l.startsWith(start))
                return true;
        return false;
    }
    void captureSpans()
    {
        // The uploader is handed the callback in its constructor, so the callback is set first and
        // `fresh()` then builds an uploader that has it. As this also replaces the queue and
        // resets the peers, it takes the place of `fresh()` at the start of a case. The list of
        // spans is not cleared here.
        reportSpan = [this](const QString& id, const OfflineSpanBody& span) { spans.append({id, span}); };
        fresh();
    }
    // Adds both kinds, because a stranded chunk is still audio on disk. For a removed row the sum
    // is expected to be 0, which shows that its chunks went with it.
    std::int64_t chunksLeft(const QString& id) { return queue->pendingChunkCount(id) + queue->strandedChunkCount(id); }

    static inline NodePeer* s_backend = nullptr;
    static inline NodePeer* s_realtime = nullptr;

    // Members are destroyed from last to first: the uploader goes before the queue, the client and
    // the clocks it works with, and the directory goes after the queue whose file it holds. Keep
    // that order when adding members.
    QTemporaryDir dir;
    int queues = 0;
    // A fixed start keeps the ages and deadlines independent of the machine's time.
    ManualClock clock{std::chrono::seconds(1'780'000'000)};
    ManualClock clientClock;
    QNetworkAccessManager nam;
    OfflineSimulation offline;
    std::unique_ptr<DravikClient> client;
    std::shared_ptr<ChunkQueueDatabase> queue;
    std::unique_ptr<StrandedRecordingUploader> uploader;
    QStringList logs;
    int socketsMade = 0;
    bool tokenFails = false;
    // Set before fresh() to take the spans here instead of at the REST peer.
    StrandedRecordingUploader::ReportSpan reportSpan;
    QList<std::pair<QString, OfflineSpanBody>> spans;
};

// Several tests and table cases share this id; the new queue and the peer reset in `fresh()` keep
// them apart.
const QString rec = QStringLiteral("rec-stranded-1");

} // namespace

namespace orvane {
// GoogleTest finds this function by argument-dependent lookup, so it has to be in the namespace of
// the type, outside the unnamed one. The fields are printed in the order of the braces in the
// tables: `{1, 0, 0, 2}` is one replayed and two deleted.
void PrintTo(const StrandedRecordingUploader::Outcome& o, std::ostream* out)
{
    *out << "{replayed=" << o.replayed << " finalized=" << o.finalized << " preserved=" << o.preserved << " deleted=" << o.deleted
         << "}";
}
} // namespace orvane

namespace {

TEST_F(StrandedRecordingUploaderTest, ReplaysTheBacklogDeliversTheStopAndRemovesTheConfirmedRow)
{
    store(rec, Status::pendingFinalize, 5, 0, 600s, QStringLiteral("agenda: budget"));
    const QDateTime oldest = at(600s);
    // The first lookup finds the input open, which starts the replay; the answers after it confirm
    // the stop. If the first rule had no limit, the stop would go unconfirmed and the row would
    // stay.
    script(statePath(rec), state("active", 1));
    script(statePath(rec), state("completed"));
    scriptSpans(rec);

    // The clock stands still from the replay's start until the peer has
    // acked the whole backlog, so the probe's verdict always comes before
    // the probe's fallback would send the backlog a second time.
    const QString replaying = QStringLiteral("recovery: rec=") + rec + QStringLiteral(" replaying 5 pending chunk(s)");
    // `hold` becomes true once the replay line is logged and false again when no chunk is pending,
    // so it covers just the stretch in between. Before and after it the clock turns, which the
    // lookups, the connection and the wait for confirmation may need.
    const Outcome outcome = drive(uploader->recover(queue, std::nullopt, [] { return true; }), {},
                                  [&] { return logged(replaying) && queue->pendingChunkCount(rec) > 0; });

    // The row counts three times over: its backlog was replayed, its stop was confirmed and the
    // row was then deleted.
    EXPECT_EQ(outcome, (Outcome{1, 1, 0, 1}));
    EXPECT_TRUE(queue->recordings().isEmpty());
    EXPECT_EQ(queue->pendingChunkCount(rec), 0);

    // The server holds every stored chunk, joined first and stopped last.
    EXPECT_EQ(held(rec), (QJsonArray{QJsonArray{0, 0}, QJsonArray{0, 1}, QJsonArray{0, 2}, QJsonArray{0, 3}, QJsonArray{0, 4}}));
    QStringList order;
    for (const auto& e : events())
        order << e.toObject().value(u"name"_s).toString();
    ASSERT_FALSE(order.isEmpty());
    EXPECT_EQ(order.first(), QStringLiteral("join"));
    EXPECT_EQ(order.last(), QStringLiteral("stop"));
    const QJsonObject join = eventsNamed(QStringLiteral("join")).first().toObject();
    EXPECT_EQ(join.value(u"args"_s).toArray().at(0).toObject(), (QJsonObject{{u"recording_id"_s, rec}}));
    const QJsonObject stop = eventsNamed(QStringLiteral("stop")).first().toObject();
    EXPECT_EQ(stop.value(u"args"_s).toArray().at(0).toObject(),
              (QJsonObject{{u"recording_id"_s, rec}, {u"user_notes"_s, u"agenda: budget"_s}}));
    const QJsonArray shakes = handshakes();
    // One handshake carries the join, the whole backlog and the stop, and it uses the token from
    // the recovery's own provider rather than the REST client's "token-abc".
    ASSERT_EQ(shakes.size(), 1);
    EXPECT_EQ(shakes.first().toObject().value(u"auth"_s).toObject().value(u"token"_s).toString(),
              QStringLiteral("recovery-token"));

    // The replayed span, key by key as the REST peer received it.
    ASSERT_TRUE(waitUntil([&] { return requestsTo(spanPath(rec)).size() == 1; }));
    const QJsonObject span = spanBody(rec);
    const QStringList keys = span.keys();
    // Compares the complete set of keys, so an added key fails as surely as a missing one. The
    // last two belong to a replay and are absent from the span of a preserved row.
    EXPECT_EQ(QSet<QString>(keys.begin(), keys.end()),
              (QSet<QString>{u"offline_started_at"_s, u"offline_ended_at"_s, u"offline_duration_ms"_s, u"outcome"_s, u"trigger"_s,
                             u"chunks_buffered"_s, u"chunks_replayed"_s, u"replay_duration_ms"_s}));
    EXPECT_EQ(span.value(u"offline_started_at"_s).toString(), OfflineSpanBody::formatTimestamp(oldest));
    const auto ended = OfflineSpanBody::parseTimestamp(span.value(u"offline_ended_at"_s).toString());
    ASSERT_TRUE(ended);
    // The end depends on how far the clock was turned, so it is taken from the span itself, and
    // the duration must agree with it to the millisecond.
    EXPECT_EQ(span.value(u"offline_duration_ms"_s).toInteger(), oldest.msecsTo(*ended));
    EXPECT_EQ(span.value(u"outcome"_s).toString(), QStringLiteral("replayed"));
    EXPECT_EQ(span.value(u"trigger"_s).toString(), QStringLiteral("socket_disconnect"));
    EXPECT_EQ(span.value(u"chunks_buffered"_s).toInteger(), 5);
    // The probe, then after its verdict the other four: each chunk once.
    EXPECT_EQ(span.value(u"chunks_replayed"_s).toInteger(), 5);
    EXPECT_TRUE(span.value(u"replay_duration_ms"_s).isDouble());
    // The replay ends at the drain's first look after the last ack: one turn
    // of the held clock at most.
    EXPECT_LE(span.value(u"replay_duration_ms"_s).toInteger(), 100);

    EXPECT_TRUE(logged(u"recovery: 1 queued recording(s) to consider"_s));
    EXPECT_TRUE(logged(replaying));
    EXPECT_TRUE(logged(u"recovery: rec="_s + rec + u" finalize confirmed (server status=completed)"_s));
    EXPECT_TRUE(logged(u"recovery: done — replayed=1 finalized=1 preserved=0 deleted=1"_s));
}

TEST_F(StrandedRecordingUploaderTest, ServerAnswerDecidesWhatBecomesOfTheRow)
{
    // Each case holds the row as stored, the server's successive answers and the state expected
    // afterwards. `chunksAfter` counts pending and stranded chunks together, and `usesSocket`
    // tells whether the run had to connect at all.
    struct Case {
        const char* name;
        Status status;
        int pending;
        int stranded;
        std::chrono::seconds ago;
        std::vector<Answer> answers;
        std::optional<Status> after; // none: the row is gone
        std::int64_t chunksAfter;
        Outcome outcome;
        const char* spanOutcome; // none: no span
        bool usesSocket;
        const char* line; // the start of a line the run writes; %1 is the id
    };
    // Ages choose the branch: 300 s lies inside the recoverable deadline and 9 h beyond it. The
    // same dropped lookup therefore leaves the younger row untouched and turns the older one into
    // a preserved row. The last two cases sit on either side of the retention limit: at 8 h + 168
    // h = 176 h the row stays, and one second more removes it. Neither scripts an answer, since
    // the row's age alone decides. For a stop to count as confirmed the server must report it
    // finished or the input gone; processing or silence keeps the row.
    const std::array cases{
        Case{"deleted server-side",
             Status::active,
             3,
             0,
             300s,
             {notFound()},
             std::nullopt,
             0,
             {0, 0, 0, 1},
             nullptr,
             false,
             "recovery: rec=%1 deleted server-side — dropping chunks=3 "},
        Case{"stop received, processing",
             Status::active,
             3,
             0,
             300s,
             {state("processing")},
             Status::active,
             3,
             {},
             nullptr,
             false,
             "recovery: rec=%1 server status=processing — stop received, transcription in flight; keeping the row "
             "until the server reaches a verdict"},
        Case{"lookup dropped inside the deadline",
             Status::active,
             3,
             0,
             300s,
             {dropped()},
             Status::active,
             3,
             {},
             nullptr,
             false,
             "recovery: rec=%1 left in place — server state unknown, still inside the deadline"},
        Case{"lookup unanswered inside the deadline",
             Status::pendingFinalize,
             3,
             0,
             300s,
             {unanswered()},
             Status::pendingFinalize,
             3,
             {},
             nullptr,
             false,
             "recovery: rec=%1 left in place — server state unknown, still inside the deadline"},
        Case{"lookup dropped past the deadline",
             Status::active,
             2,
             1,
             9h,
             {dropped()},
             Status::stoppedPreserved,
             3,
             {0, 0, 1, 0},
             "stopped_preserved",
             false,
             "recovery: rec=%1 past its recoverable deadline — chunks=3 "},
        Case{"ingest closed with audio left",
             Status::active,
             2,
             0,
             300s,
             {state("transcribed")},
             Status::stoppedPreserved,
             2,
             {0, 0, 1, 0},
             "stopped_preserved",
             false,
             "recovery: rec=%1 server status=transcribed — ingest closed, chunks=2 "},
        Case{"ingest closed with nothing left",
             Status::pendingFinalize,
             0,
             0,
             300s,
             {state("completed")},
             std::nullopt,
             0,
             {0, 0, 0, 1},
             nullptr,
             false,
             "recovery: rec=%1 server status=completed — ingest closed, chunks=0 bytes=0 stranded=0"},
        Case{"open but past the deadline",
             Status::active,
             1,
             0,
             9h,
             {state("active")},
             Status::stoppedPreserved,
             1,
             {0, 0, 1, 0},
             "stopped_preserved",
             false,
             "recovery: rec=%1 past its recoverable deadline — chunks=1 "},
        Case{"only stranded audio left",
             Status::active,
             0,
             2,
             300s,
             {state("active")},
             Status::stoppedPreserved,
             2,
             {0, 0, 1, 0},
             "stopped_preserved",
             false,
             "recovery: rec=%1 keeping 2 stranded chunk(s) for salvage"},
        Case{"stop never confirmed",
             Status::pendingFinalize,
             0,
             0,
             300s,
             {state("active", 1), state("processing")},
             Status::pendingFinalize,
             0,
             {},
             nullptr,
             true,
             "recovery: rec=%1 finalize not confirmed within 2 s — keeping the row so the next launch retries the stop"},
        Case{"stop answered by silence",
             Status::pendingFinalize,
             0,
             0,
             300s,
             {state("active", 1), dropped()},
             Status::pendingFinalize,
             0,
             {},
             nullptr,
             true,
             "recovery: rec=%1 finalize not confirmed within 2 s — keeping the row so the next launch retries the stop"},
        Case{"input gone while finalizing",
             Status::pendingFinalize,
             0,
             0,
             300s,
             {state("active", 1), notFound()},
             std::nullopt,
             0,
             {0, 1, 0, 1},
             nullptr,
             true,
             "recovery: rec=%1 disappeared while finalizing — treating it as done"},
        Case{"preserved row inside its retention",
             Status::stoppedPreserved,
             2,
             0,
             8h + 168h,
             {},
             Status::stoppedPreserved,
             2,
             {},
             nullptr,
             false,
             "recovery: done — replayed=0 finalized=0 preserved=0 deleted=0"},
        Case{"preserved row past its retention",
             Status::stoppedPreserved,
             2,
             0,
             8h + 168h + 1s,
             {},
             std::nullopt,
             0,
             {0, 0, 0, 1},
             "stopped_preserved",
             false,
             "queue discard: rec=%1 chunks=2 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        captureSpans();
        spans.clear();
        // Gives each case a readable id: "stop received, processing" becomes
        // "rec-stop-received-processing". The id ends up in a URL path, so a case name should hold
        // no slash.
        const QString id = QStringLiteral("rec-") + QString::fromLatin1(c.name).replace(u' ', u'-').remove(u',');
        store(id, c.status, c.pending, c.stranded, c.ago);
        // The order of posting is the order of the answers, so one limited by `times` must come
        // before the one that takes over from it.
        for (const Answer& answer : c.answers)
            script(statePath(id), answer);
        bool timedOut = false;
        const bool waitsForTimeOut = !c.answers.empty() && c.answers.front().delayMs > 0;
        const Outcome outcome = drive(uploader->recover(queue, std::nullopt, [] { return true; }), [&] {
            // The client's request time-out runs on its own clock.
            if (waitsForTimeOut && !timedOut && !requestsTo(statePath(id)).isEmpty()) {
                // The clock is moved only after the peer has seen the request, because time that
                // passes before the request starts cannot make it time out. The flag limits this
                // to one jump per case, so a later request is not cut short as well.
                clientClock.advance(61s);
                timedOut = true;
            }
        });

        EXPECT_EQ(outcome, c.outcome);
        const auto left = row(id);
        // Presence is compared before the status, so a row that should be gone is reported as a
        // plain mismatch and an empty optional is never dereferenced.
        EXPECT_EQ(left.has_value(), c.after.has_value());
        if (left && c.after) {
            EXPECT_EQ(left->status, *c.after);
        }
        EXPECT_EQ(chunksLeft(id), c.chunksAfter);
        EXPECT_TRUE(loggedStart(QString::fromUtf8(c.line).replace(QStringLiteral("%1"), id))) << logs.join(u'\n').toStdString();
        if (c.spanOutcome) {
            ASSERT_EQ(spans.size(), 1);
            EXPECT_EQ(spans.first().first, id);
            EXPECT_EQ(spans.first().second.outcome, QString::fromLatin1(c.spanOutcome));
            // Stranded chunks count as buffered too: the case with 2 pending and 1 stranded
            // reports 3.
            EXPECT_EQ(spans.first().second.chunksBuffered, c.pending + c.stranded);
        } else {
            EXPECT_TRUE(spans.isEmpty());
        }
        EXPECT_EQ(socketsMade, c.usesSocket ? 1 : 0);
        if (c.usesSocket) {
            ASSERT_TRUE(waitUntil([&] { return eventsNamed(QStringLiteral("stop")).size() == 1; }));
            // The payload holds the id alone: these rows have no notes, and the key `user_notes`
            // is then left out rather than sent empty.
            EXPECT_EQ(eventsNamed(QStringLiteral("stop")).first().toObject().value(u"args"_s).toArray().at(0).toObject(),
                      (QJsonObject{{u"recording_id"_s, id}}));
        }
    }
}

TEST_F(StrandedRecordingUploaderTest, PreservedSpanReachesTheServerWithItsFields)
{
    // Two pending chunks from 9 h ago and a stranded one; the server no
    // longer takes audio.
    store(rec, Status::active, 2, 1, 9h, QStringLiteral("notes kept"));
    const QDateTime created = at(9h);
    // Taken before the run as a lower bound for the span's end. The clock may turn during the run,
    // so the end is compared with "not earlier" instead of an exact time.
    const QDateTime started = at(0s);
    script(statePath(rec), state("transcribed"));
    scriptSpans(rec);

    EXPECT_EQ(run(), (Outcome{0, 0, 1, 0}));

    const auto kept = row(rec);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->status, Status::stoppedPreserved);
    EXPECT_EQ(kept->userNotes, QStringLiteral("notes kept"));
    ASSERT_TRUE(waitUntil([&] { return requestsTo(spanPath(rec)).size() == 1; }));
    const QJsonObject span = spanBody(rec);
    const QStringList keys = span.keys();
    // Nothing was replayed, so `chunks_replayed` and `replay_duration_ms` must be missing
    // altogether, not present with a zero.
    EXPECT_EQ(QSet<QString>(keys.begin(), keys.end()),
              (QSet<QString>{u"offline_started_at"_s, u"offline_ended_at"_s, u"offline_duration_ms"_s, u"outcome"_s, u"trigger"_s,
                             u"chunks_buffered"_s}));
    EXPECT_EQ(span.value(u"offline_started_at"_s).toString(), OfflineSpanBody::formatTimestamp(created));
    const auto ended = OfflineSpanBody::parseTimestamp(span.value(u"offline_ended_at"_s).toString());
    ASSERT_TRUE(ended);
    EXPECT_GE(*ended, started);
    EXPECT_EQ(span.value(u"offline_duration_ms"_s).toInteger(), created.msecsTo(*ended));
    EXPECT_EQ(span.value(u"outcome"_s).toString(), QStringLiteral("stopped_preserved"));
    EXPECT_EQ(span.value(u"trigger"_s).toString(), QStringLiteral("socket_disconnect"));
    EXPECT_EQ(span.value(u"chunks_buffered"_s).toInteger(), 3);
    // A row that is only being preserved needs no connection, so the socket factory is not called.
    EXPECT_EQ(socketsMade, 0);
}

TEST_F(StrandedRecordingUploaderTest, FailedConnectionIsNotRetriedWithinTheRun)
{
    // The last two numbers show how far the attempt got. Without a token no socket is even
    // created; with a refused handshake there is one socket and one handshake, although two rows
    // wanted a connection.
    struct Case {
        const char* name;
        bool tokenFails;
        bool refuse;
        const char* line;
        int sockets;
        int handshakes;
    };
    const std::array cases{
        Case{"no access token", true, false,
             "recovery: no access token — every replay is deferred to the next launch: signed out", 0, 0},
        Case{"handshake refused", false, true,
             "recovery: socket did not connect within 15 s — replays deferred to the next launch", 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        // Replaces the 300 s from `fresh()`, so it has to follow that call. The clock is manual,
        // so the 15 s cost no real waiting, and the number appears in the expected line.
        uploader->connectTimeout = 15;
        tokenFails = c.tokenFails;
        if (c.refuse)
            refuseHandshakes();
        const QStringList ids{QStringLiteral("rec-first"), QStringLiteral("rec-second")};
        for (const QString& id : ids) {
            store(id, Status::pendingFinalize, 2);
            // The server reports both inputs open, so each row gets as far as needing the socket.
            // With any verdict that settles a row by itself, the second one would not show whether
            // the connection was tried again.
            script(statePath(id), state("active"));
        }

        EXPECT_EQ(run(), Outcome{});

        // Exactly one such line for two rows is the proof that the failure was remembered; the
        // second row logs only that it was left in place.
        EXPECT_EQ(logs.count(QString::fromUtf8(c.line)), 1) << logs.join(u'\n').toStdString();
        for (const QString& id : ids) {
            EXPECT_TRUE(logged(u"recovery: rec="_s + id + u" left in place — no recovery socket this launch"_s));
            ASSERT_TRUE(row(id));
            EXPECT_EQ(row(id)->status, Status::pendingFinalize);
            EXPECT_EQ(chunksLeft(id), 2);
        }
        EXPECT_EQ(socketsMade, c.sockets);
        EXPECT_EQ(handshakes().size(), c.handshakes);
        EXPECT_TRUE(eventsNamed(QStringLiteral("stop")).isEmpty());
    }
}

TEST_F(StrandedRecordingUploaderTest, LiveRecordingIsLeftAloneAndASecondCallIsANoOp)
{
    const QString before = QStringLiteral("rec-before");
    const QString live = QStringLiteral("rec-live");
    const QString after = QStringLiteral("rec-after");
    store(before, Status::active, 1, 0, 900s);
    store(live, Status::active, 4, 0, 600s);
    store(after, Status::active, 1, 0, 300s);
    script(statePath(before), notFound());
    script(statePath(after), notFound());
    // If the live recording were looked up by mistake, this answer would have its row and 4 chunks
    // deleted. The row's survival is therefore evidence in itself, besides the missing request.
    script(statePath(live), notFound());

    // The queue handle's recovery run, wired to this uploader.
    auto first = ChunkQueueStoreHandle::recoveryBy(*uploader)(queue, live, [] { return true; });
    // A QCoro task starts running when it is called and returns at its first suspension, so the
    // uploader is already busy before anything drives the task.
    EXPECT_TRUE(uploader->isRunning());
    // Needs no turning of the clock, since the second call ends at once. It must come before the
    // first task is driven to its end, or there would be no run to collide with.
    EXPECT_EQ(runTask(uploader->recover(queue, std::nullopt, [] { return true; })), Outcome{});
    EXPECT_TRUE(logged(u"recovery: already running — this call is a no-op"_s));
    drive(std::move(first));

    EXPECT_FALSE(uploader->isRunning());
    EXPECT_FALSE(row(before));
    EXPECT_FALSE(row(after));
    ASSERT_TRUE(row(live));
    EXPECT_EQ(row(live)->status, Status::active);
    EXPECT_EQ(chunksLeft(live), 4);
    EXPECT_TRUE(requestsTo(statePath(live)).isEmpty());
    EXPECT_TRUE(logged(u"recovery: rec="_s + live + u" skipped — the coordinator is recording it"_s));
    EXPECT_TRUE(logged(u"recovery: done — replayed=0 finalized=0 preserved=0 deleted=2"_s));
    EXPECT_EQ(logs.count(u"recovery: already running — this call is a no-op"_s), 1);
}

TEST_F(StrandedRecordingUploaderTest, ValidityTurningFalseStopsTheRunAfterTheCurrentRow)
{
    // Both rows start without any chunk, so nothing but the validity check stands between the
    // first answer and the removal or the stop.
    struct Case {
        const char* name;
        Status status;
        std::vector<Answer> answers;
    };
    // The check holds for the first state lookup and fails at the next
    // consultation: the removal, or the first poll after the stop.
    const std::array cases{
        Case{"before the removal", Status::active, {notFound()}},
        Case{"while awaiting the stop's confirmation", Status::pendingFinalize, {state("active", 1), notFound()}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        const QString first = QStringLiteral("rec-org-a-1");
        const QString second = QStringLiteral("rec-org-a-2");
        store(first, c.status, 0, 0, 600s);
        store(second, Status::active, 1, 0, 300s);
        for (const Answer& answer : c.answers)
            script(statePath(first), answer);
        script(statePath(second), notFound());
        int checks = 0;

        // The counter makes the first consultation true and all later ones false. In the first
        // case the 404 has arrived by then but the row is not removed; in the second the stop has
        // been sent but its confirmation is not acted on. Neither outcome is counted, so the
        // result is all zeros.
        EXPECT_EQ(run(std::nullopt, [&] { return ++checks <= 1; }), Outcome{});

        EXPECT_TRUE(logged(u"recovery aborted: active org changed mid-run (rec="_s + first + u" left in place)"_s));
        EXPECT_TRUE(logged(u"recovery: run stopped early — 1 recording(s) wait for the next launch"_s));
        ASSERT_TRUE(row(first));
        EXPECT_EQ(row(first)->status, c.status);
        ASSERT_TRUE(row(second));
        EXPECT_EQ(chunksLeft(second), 1);
        // The second row would be deleted if it were looked up, so the absence of a request shows
        // that the run ended instead of merely skipping the first row.
        EXPECT_TRUE(requestsTo(statePath(second)).isEmpty());
        EXPECT_FALSE(uploader->isRunning());
    }
}

TEST_F(StrandedRecordingUploaderTest, UnreadableQueueKeepsRowsAndTheirAudio)
{
    // The faults separate what can still be read. Renaming `stranded` breaks the counting,
    // renaming `mime_type` leaves the counts working but not the reading of the audio, and an
    // unknown status breaks the reading of the rows. In each case the data stays in the table, so
    // the repair can bring it back.
    struct Case {
        const char* name;
        const char* serverStatus;
        // Breaks the counts while leaving deletion possible, or the rows.
        const char* fault;
        const char* repair;
        const char* line;
    };
    const std::array cases{
        Case{"counts unreadable, server still takes audio", "active",
             "ALTER TABLE queued_chunks RENAME COLUMN stranded TO stranded_hidden",
             "ALTER TABLE queued_chunks RENAME COLUMN stranded_hidden TO stranded",
             "recovery: rec=%1 could not count its chunks — left in place for the next launch: "},
        Case{"counts unreadable, ingest closed", "transcribed",
             "ALTER TABLE queued_chunks RENAME COLUMN stranded TO stranded_hidden",
             "ALTER TABLE queued_chunks RENAME COLUMN stranded_hidden TO stranded",
             "recovery: rec=%1 could not count its chunks — left in place for the next launch: "},
        Case{"rows unreadable", "transcribed", "UPDATE queued_recordings SET status = 'archived'",
             "UPDATE queued_recordings SET status = 'active'",
             "recovery: could not read the queue — nothing recovered this launch: "},
        // Counted but never sent: nothing waits for their acks.
        Case{"audio unreadable, server still takes audio", "active",
             "ALTER TABLE queued_chunks RENAME COLUMN mime_type TO mime_hidden",
             "ALTER TABLE queued_chunks RENAME COLUMN mime_hidden TO mime_type",
             "recovery: rec=%1 3 chunk(s) could not be read from the queue — not waiting for them; they stay on disk"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        store(rec, Status::active, 3, 0, 600s);
        script(statePath(rec), state(c.serverStatus));
        // Comes after `store()`, which needs the intact columns, and goes straight to the
        // database, since the queue's own methods would not produce such a state.
        queue->connection().execute(QString::fromLatin1(c.fault));

        const auto started = clock.now();
        EXPECT_EQ(run(), Outcome{});
        // The 300 s are the drain limit set in `fresh()`. A run that waited for acks of chunks it
        // could not send would use up all of it, so a shorter one shows that it did not wait.
        EXPECT_LT(clock.now() - started, 300s) << "the run waited out the drain";

        EXPECT_TRUE(loggedStart(QString::fromUtf8(c.line).replace(QStringLiteral("%1"), rec))) << logs.join(u'\n').toStdString();
        // The checks below read the same columns, so the table is repaired first. They then fetch
        // the chunks as well as count them, to show that the audio is still readable.
        queue->connection().execute(QString::fromLatin1(c.repair));
        ASSERT_TRUE(row(rec));
        EXPECT_EQ(row(rec)->status, Status::active);
        EXPECT_EQ(queue->pendingChunkCount(rec), 3);
        EXPECT_EQ(queue->pendingChunks(rec).size(), 3);
    }
}

// A paused input still takes audio, and the server keeps one copy per chunk
// address: its backlog is sent whether or not the resume gets through, and a
// stop it owes follows the backlog.
TEST_F(StrandedRecordingUploaderTest, APausedInputGetsItsBacklogWhetherOrNotAResumeWasOwed)
{
    struct Case {
        const char* name;
        Status status;
        bool resumeOwed;
        std::vector<Answer> answers;
        Outcome outcome;
        bool pauses;
        const char* line;
    };
    const std::array cases{
        // Resumed but recorded by nobody: paused again to be finished or resumed.
        Case{"resume owed and taken",
             Status::active,
             true,
             {state("paused", 1), state("active")},
             {1, 0, 0, 1},
             true,
             "recovery: rec=%1 pushing the undelivered resume before replaying"},
        Case{"no resume owed",
             Status::active,
             false,
             {state("paused")},
             {1, 0, 0, 1},
             false,
             "recovery: rec=%1 server holds it paused and no resume is owed — replaying chunks=2 "},
        Case{"resume refused, the stop follows the backlog",
             Status::pendingFinalize,
             true,
             {state("paused", 1), state("processing", 1), state("completed")},
             {1, 1, 0, 1},
             false,
             "recovery: rec=%1 still paused after the resume — replaying into the paused input"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        captureSpans();
        spans.clear();
        // The resume flag is stored with the row, as it would be if the resume had not reached the
        // server before the recording was cut off.
        store(rec, c.status, 2, 0, 300s, std::nullopt, c.resumeOwed);
        for (const Answer& answer : c.answers)
            script(statePath(rec), answer);
        // Scripted for each case, including those that expect no pause: an unwanted one would then
        // succeed and be caught by the request count below.
        scriptPause(rec, 204);

        EXPECT_EQ(run(), c.outcome);

        EXPECT_FALSE(row(rec).has_value());
        EXPECT_EQ(held(rec), (QJsonArray{QJsonArray{0, 0}, QJsonArray{0, 1}}));
        EXPECT_TRUE(loggedStart(QString::fromUtf8(c.line).replace(QStringLiteral("%1"), rec))) << logs.join(u'\n').toStdString();
        // Only the first case pauses: its resume was taken, so the input is recording again with
        // nobody behind it. An input that stayed paused needs no second pause, and one that is
        // stopped needs none either.
        EXPECT_EQ(requestsTo(pausePath(rec)).size(), c.pauses ? 1 : 0);
        // The stop depends on the stored status, not on the resume. The pending-finalize row sends
        // it; the two active rows do not, since nobody asked to end those recordings.
        EXPECT_EQ(eventsNamed(QStringLiteral("stop")).size(), c.status == Status::pendingFinalize ? 1 : 0);
        if (c.resumeOwed) {
            ASSERT_TRUE(waitUntil([&] { return eventsNamed(QStringLiteral("resume")).size() == 1; }));
            EXPECT_EQ(eventsNamed(QStringLiteral("resume")).first().toObject().value(u"args"_s).toArray().at(0).toObject(),
                      (QJsonObject{{u"recording_id"_s, rec}}));
        }
    }
}

// A recording that ended without a stop or a pause (a crash, a kill) leaves
// an `active` row whose input the server still has recording: its audio is
// delivered and the input paused, so that the user is offered to finish or
// resume it instead of seeing it record for ever.
TEST_F(StrandedRecordingUploaderTest, ARecordingLeftRecordingIsDeliveredAndPaused)
{
    struct Case {
        const char* name;
        int pending;
        int pauseStatus;
        Outcome outcome;
        bool rowKept;
        const char* line;
    };
    // A 404 to the pause counts as settled like a 204, because an input that is gone cannot go on
    // recording. A 500 leaves the question open, so the row stays and `deleted` is 0, although the
    // same run has counted the replay: {1, 0, 0, 0}.
    const std::array cases{
        Case{"backlog delivered, then paused", 3, 204, {1, 0, 0, 1}, false,
             "recovery: rec=%1 is still recording on the server but nothing records it here — pausing it"},
        Case{"nothing left to send, paused", 0, 204, {0, 0, 0, 1}, false,
             "recovery: rec=%1 is still recording on the server but nothing records it here — pausing it"},
        Case{"input gone before the pause", 0, 404, {0, 0, 0, 1}, false,
             "recovery: rec=%1 is still recording on the server but nothing records it here — pausing it"},
        // The row is what brings the next run back to the input.
        Case{"pause refused: the row waits for the next run", 3, 500, {1, 0, 0, 0}, true,
             "recovery: rec=%1 could not be paused — left in place for the next run: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        captureSpans();
        spans.clear();
        store(rec, Status::active, c.pending);
        script(statePath(rec), state("active"));
        scriptPause(rec, c.pauseStatus);

        EXPECT_EQ(run(), c.outcome);

        EXPECT_EQ(row(rec).has_value(), c.rowKept);
        // One request even when it fails with 500: the next attempt is left to a later run.
        EXPECT_EQ(requestsTo(pausePath(rec)).size(), 1);
        // Holds for the row that is kept as well. Its chunks were acknowledged and removed, so the
        // next run finds an empty row and has just the pause left to do.
        EXPECT_EQ(chunksLeft(rec), 0);
        EXPECT_EQ(held(rec).size(), c.pending);
        EXPECT_TRUE(eventsNamed(QStringLiteral("stop")).isEmpty());
        EXPECT_TRUE(loggedStart(QString::fromUtf8(c.line).replace(QStringLiteral("%1"), rec))) << logs.join(u'\n').toStdString();
    }
}

TEST_F(StrandedRecordingUploaderTest, AcksAreAttributedByRecordingID)
{
    const QString other = QStringLiteral("rec-processing");
    const QString replayed = QStringLiteral("rec-replayed");
    const QString last = QStringLiteral("rec-last");
    // Three rows take part: `other` waits at processing with chunk 0 on disk, `replayed` sends
    // chunks 100 and 101, and `last` is deleted if the run gets that far. The policy replaces the
    // acks for those two chunks, which lets an ack for one recording arrive while another is being
    // replayed.
    struct Case {
        const char* name;
        // What the server answers to the replayed recording's chunks 100 and 101.
        QJsonObject policy;
        std::int64_t otherChunksAfter;
        // Pending chunks of the replayed recording afterwards; -1: removed.
        std::int64_t replayedChunksAfter;
        // How the drain's time-out line ends; none: the replay drained.
        const char* drainEnd;
        bool droppedUnattributed;
        Outcome outcome;
    };
    // The three variants differ only in `stored`. True and absent both clear the other recording's
    // chunk, leaving 0; false leaves it on disk, so 1 remains.
    const QJsonObject lateAck{{u"recording_id"_s, other}, {u"chunk_num"_s, 0}, {u"segment_number"_s, 0}};
    QJsonObject kept = lateAck;
    kept.insert(u"stored"_s, false);
    QJsonObject stored = lateAck;
    stored.insert(u"stored"_s, true);
    const QJsonObject bare100{{u"chunk_num"_s, 100}, {u"segment_number"_s, 0}};
    const QJsonObject bare101{{u"chunk_num"_s, 101}, {u"segment_number"_s, 0}};
    const char* continuing = "continuing (acks carry recording_id)";
    // In the first case the answer to chunk 100 names the other recording, so 100 stays unacked
    // while 101 is acked normally: 1 chunk left and a drain that times out. Acks without an id are
    // credited to the replay as long as no id has been seen, so two of them drain it. Once an id
    // has been seen they are dropped, leaving both chunks. With no acks at all the run cannot tell
    // later ones apart and ends there.
    const std::array cases{
        Case{"late ack, stored",
             QJsonObject{{u"payloads"_s, QJsonObject{{u"100"_s, stored}}}},
             0,
             1,
             continuing,
             false,
             {0, 0, 0, 1}},
        Case{"late ack, stored absent",
             QJsonObject{{u"payloads"_s, QJsonObject{{u"100"_s, lateAck}}}},
             0,
             1,
             continuing,
             false,
             {0, 0, 0, 1}},
        Case{"late ack, not stored",
             QJsonObject{{u"payloads"_s, QJsonObject{{u"100"_s, kept}}}},
             1,
             1,
             continuing,
             false,
             {0, 0, 0, 1}},
        Case{"unattributed acks before any recording id",
             QJsonObject{{u"payloads"_s, QJsonObject{{u"100"_s, bare100}, {u"101"_s, bare101}}}},
             1,
             -1,
             nullptr,
             false,
             {1, 0, 0, 2}},
        Case{"unattributed ack after a recording id",
             QJsonObject{{u"payloads"_s, QJsonObject{{u"100"_s, stored}, {u"101"_s, bare101}}}},
             0,
             2,
             continuing,
             true,
             {0, 0, 0, 1}},
        Case{"no acks at all",
             QJsonObject{{u"mode"_s, u"none"_s}},
             1,
             2,
             "run ends (acks carry no recording_id, late acks are unattributable)",
             false,
             {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        uploader->drainTimeoutOverride = 30;
        s_realtime->controlPost(QStringLiteral("/__ack"), QJsonDocument(c.policy));
        store(other, Status::active, 1, 0, 900s);
        // Numbering from 100 keeps the two recordings' chunks distinct: the policy's keys "100"
        // and "101" match this row's chunks, and a late ack for chunk 0 cannot match any of them.
        store(replayed, Status::active, 2, 0, 600s, std::nullopt, false, 100);
        store(last, Status::active, 1, 0, 300s);
        script(statePath(other), state("processing"));
        script(statePath(replayed), state("active"));
        script(statePath(last), notFound());

        EXPECT_EQ(run(), c.outcome);

        EXPECT_EQ(chunksLeft(other), c.otherChunksAfter);
        // The -1 stands for a removed row, which is why the pending count is compared only from 0
        // upwards.
        EXPECT_EQ(row(replayed).has_value(), c.replayedChunksAfter >= 0);
        if (c.replayedChunksAfter >= 0) {
            EXPECT_EQ(queue->pendingChunkCount(replayed), c.replayedChunksAfter);
        }
        // Derived from the wording of the expected line. The null check has to come first, because
        // a case that drains has no such line.
        const bool runEnds = c.drainEnd && QByteArray(c.drainEnd).startsWith("run ends");
        if (c.drainEnd) {
            EXPECT_TRUE(logged(u"recovery: rec="_s + replayed + u" drain timed out after 30 s with "_s +
                               QString::number(c.replayedChunksAfter) + u" chunk(s) unacked — tail kept on disk; "_s +
                               QString::fromUtf8(c.drainEnd)))
                << logs.join(u'\n').toStdString();
        }
        EXPECT_EQ(logged(u"recovery: dropping an unattributed ack — this run relies on recording_id attribution"_s),
                  c.droppedUnattributed);
        // The last row shows whether the run went on: its 404 has it removed when it is reached,
        // and it survives when the run ended at the time-out.
        EXPECT_EQ(row(last).has_value(), runEnds);
        EXPECT_EQ(logged(u"recovery: run stopped early — 1 recording(s) wait for the next launch"_s), runEnds);
    }
}

TEST_F(StrandedRecordingUploaderTest, DroppedConnectionIsConnectedAgainForTheNextRow)
{
    const QString first = QStringLiteral("rec-cut-off");
    const QString second = QStringLiteral("rec-after-the-cut");
    // Chunks lost with the connection get no ack, so the first row has to wait out its drain; the
    // shorter limit keeps that wait to 30 s on the manual clock.
    uploader->drainTimeoutOverride = 30;
    // The server acknowledges the first chunk and then loses the network.
    s_realtime->controlPost(QStringLiteral("/__ack"), QJsonDocument(QJsonObject{{u"dropAfterChunks"_s, 1}}));
    store(first, Status::active, 3, 0, 600s);
    store(second, Status::active, 2, 0, 300s);
    script(statePath(first), state("active"));
    script(statePath(second), state("active"));

    // The counts belong to the second row, which was replayed and deleted. The first adds nothing,
    // because part of its backlog is still unacked.
    EXPECT_EQ(run(), (Outcome{1, 0, 0, 1}));

    EXPECT_EQ(handshakes().size(), 2);
    // With two handshakes this shows that the same socket object was connected again instead of a
    // new one being made.
    EXPECT_EQ(socketsMade, 1);
    EXPECT_TRUE(loggedStart(QStringLiteral("recovery: socket disconnected (")));
    ASSERT_TRUE(row(first));
    // Of 3 chunks the one that was acked is gone; the other 2 stay on disk for a later run.
    EXPECT_EQ(queue->pendingChunkCount(first), 2);
    EXPECT_FALSE(row(second));
    EXPECT_EQ(held(second), (QJsonArray{QJsonArray{0, 0}, QJsonArray{0, 1}}));
}

} // namespace

/*
 * Runs a recording coordinator against scripted HTTP and realtime servers and checks three places
 * afterwards: what the servers received, what is left in the chunk queue, and which status and log
 * lines came out. A typical test sets the server's replies and acknowledgement policy, starts a
 * recording, feeds seconds of audio and then drives a stop, cancel or release to its end.
 * Withholding acknowledgements or dropping connections keeps chunks in the queue, which decides
 * whether a stop finalizes at once or is left to recovery. The rig's queue, logs, spans and clocks
 * last for a whole test, so tests that loop over cases clear or separate them between rounds.
 */
#include "OrvaneRecordingCore/CoordinatorRig.h"

#include "OrvaneClient/Storage/QueuedChunk.h"
#include "OrvaneClient/Storage/QueuedRecordingStatus.h"
#include "OrvaneRecordingCore/Coordinator/RecordingOperationBusy.h"
#include "OrvaneRecordingCore/Recovery/OrvaneRecoverySocket.h"
#include "OrvaneRecordingCore/Recovery/StrandedRecordingUploader.h"
#include "OrvaneRecordingCore/Starters/QuickRecordingStarter.h"
#include "OrvaneRecordingCore/Status/PostStopProcessingTracker.h"

#include <QProcess>

#include <array>

using namespace Qt::StringLiterals;

using namespace orvane;
using namespace orvane::test;

namespace {

// The first eight characters reappear as the tag of the correlation log lines, "[rec 01234567] ",
// so changing this id means changing that expectation too.
const QString kInput = QStringLiteral("0123456789abcdef");

struct RecordingCoordinatorTest : CoordinatorRig {};

// Reassembles the received chunks into one fMP4 file: the initialization
// segment once, then every chunk's media in chunk order.
QByteArray reassemble(const std::vector<CoordinatorRig::ReceivedChunk>& chunks, const QByteArray& init)
{
    // Chunks [init+A, B, init+C] become init+A+B+C: the header is cut from every chunk that begins
    // with it, because a later segment repeats it and the file may hold it only once.
    QByteArray file = init;
    for (const auto& c : chunks)
        file += c.audio.startsWith(init) ? c.audio.mid(init.size()) : c.audio;
    return file;
}

// Returns the container's duration in seconds as ffprobe reads it. The result is -1 when the file
// cannot be opened or ffprobe does not finish within 30 s, which includes not starting at all;
// output that is not a number gives 0.
double probedDuration(const QByteArray& file, const QString& folder)
{
    const QString path = folder + QStringLiteral("/reassembled.mp4");
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return -1;
    out.write(file);
    // Closing writes out what QFile still buffers; ffprobe opens the file by path and would
    // otherwise see a truncated one.
    out.close();
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"),
                {u"-v"_s, u"error"_s, u"-show_entries"_s, u"format=duration"_s, u"-of"_s, u"csv=p=0"_s, path});
    if (!probe.waitForFinished(30000))
        return -1;
    return probe.readAllStandardOutput().trimmed().toDouble();
}

// Follows one recording from the quick start through a pause and a resume to the stop, so the
// order of events and the numbering of chunks can be checked over two segments.
TEST_F(RecordingCoordinatorTest, QuickStartJoinsAndStreamsChunksWithTheHeaderInFrontOfEverySegment)
{
    // The language comes from the session's reply and not from the caller: the "no" given here
    // must turn up in the body of the input request below.
    script(u"POST"_s, u"/api/sessions"_s, 201, QJsonObject{{u"id"_s, u"ses-1"_s}, {u"language"_s, u"no"_s}});
    script(
        u"POST"_s, u"/api/notes/inputs"_s, 201,
        QJsonObject{
            {u"id"_s, kInput}, {u"session_id"_s, u"ses-1"_s}, {u"content_type"_s, u"audio/mp4"_s}, {u"status"_s, u"active"_s}});
    QStringList started;
    coordinator->onStarted = [&](const QString& s, const QString& i) { started << s + u"/"_s + i; };

    QuickRecordingStarter starter(*client, *coordinator, InputOrigin::macApp);
    const StartedQuickRecording result = drive(starter.start());
    EXPECT_EQ(result, (StartedQuickRecording{u"ses-1"_s, kInput}));
    EXPECT_EQ(started, QStringList{u"ses-1/"_s + kInput});

    // Creating the session and creating the input are the two requests left once state checks are
    // filtered out, in that order, since the second needs the id returned by the first.
    const QJsonArray rest = requestsBesidesStateChecks();
    ASSERT_EQ(rest.size(), 2);
    EXPECT_EQ(QJsonDocument::fromJson(rest[0].toObject().value(u"body"_s).toString().toUtf8()).object(),
              (QJsonObject{{u"language"_s, u"no"_s}}));
    EXPECT_EQ(QJsonDocument::fromJson(rest[1].toObject().value(u"body"_s).toString().toUtf8()).object(),
              (QJsonObject{{u"session_id"_s, u"ses-1"_s},
                           {u"language"_s, u"no"_s},
                           {u"label"_s, u"transcript"_s},
                           {u"content_type"_s, u"audio/mp4"_s},
                           {u"origin"_s, u"mac_app"_s}}));

    ASSERT_TRUE(waitUntil([&] { return coordinator->socketConnected(); }));
    feed(2.5);
    // Waiting until nothing is pending matters as much as the two chunks: with an unacknowledged
    // chunk the pause below would have to drain before it is sent.
    ASSERT_TRUE(waitUntil([&] { return coordinator->chunkCount() >= 2 && !chunksPending(); }));

    // Pause: the drain finds nothing pending and the pause goes out.
    EXPECT_EQ(coordinator->setPaused(true),
              RecordingActionOutcome::ok(
                  {{u"isPaused"_s, u"true"_s}, {u"pauseEmitPending"_s, u"true"_s}, {u"resumeEmitPending"_s, u"false"_s}}));
    // The outcome above was taken before the event went out, hence its pauseEmitPending of true;
    // the flag drops once the server has received the pause.
    ASSERT_TRUE(waitUntil([&] { return !realtime().eventsNamed(u"pause"_s).isEmpty(); }));
    EXPECT_FALSE(coordinator->pauseEmitPending());
    const qint64 chunksBeforePause = coordinator->chunkCount();
    feed(1.2);
    // The pause has already reached the server, so the resume has nothing to wait for and neither
    // emit flag is set.
    EXPECT_EQ(coordinator->setPaused(false),
              RecordingActionOutcome::ok(
                  {{u"isPaused"_s, u"false"_s}, {u"pauseEmitPending"_s, u"false"_s}, {u"resumeEmitPending"_s, u"false"_s}}));
    feed(2.0);
    ASSERT_TRUE(waitUntil([&] { return coordinator->chunkCount() > chunksBeforePause && !chunksPending(); }));
    // A pause that was delivered closes segment 0, and the audio after the resume goes into
    // segment 1.
    EXPECT_EQ(segmentPump()->currentSegment(), 1);

    drive(coordinator->stop(), [&] { return chunksPending(); });

    const QStringList names = eventNames();
    ASSERT_FALSE(names.isEmpty());
    EXPECT_EQ(names.first(), u"join"_s);
    EXPECT_EQ(names.count(u"join"_s), 1);
    EXPECT_LT(names.indexOf(u"pause"_s), names.indexOf(u"resume"_s));
    EXPECT_EQ(names.last(), u"stop"_s);

    const QByteArray init = capture().initialization()->data;
    const auto chunks = receivedChunks();
    ASSERT_GE(chunks.size(), 4u);
    // Starting at -1 makes chunk 0 count as the first of its segment. With segments 0, 0, 1, 1 the
    // header is expected on chunks 0 and 2 only.
    qint64 previousSegment = -1;
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "chunk " << i);
        // Chunk numbers run on across the segment change; they do not restart at 0 when segment 1
        // begins.
        EXPECT_EQ(chunks[i].chunk, qint64(i));
        const bool firstOfSegment = chunks[i].segment != previousSegment;
        EXPECT_EQ(chunks[i].audio.startsWith(init), firstOfSegment);
        previousSegment = chunks[i].segment;
    }
    EXPECT_EQ(chunks.front().segment, 0);
    EXPECT_EQ(chunks.back().segment, 1);

    // Every chunk was acknowledged, so the finalize removed the recording.
    EXPECT_EQ(queue->pendingChunkCount(kInput), 0);
    EXPECT_FALSE(queuedRecording());
    EXPECT_EQ(coordinator->lastStatus(), u"opptak ferdig — fortsett i webappen"_s);
    EXPECT_FALSE(coordinator->hasActiveRecording());
    EXPECT_FALSE(coordinator->operationInFlight());
    for (const QString& line : logsContaining(u"recording correlation"_s))
        EXPECT_TRUE(line.startsWith(u"[rec 01234567] "_s)) << line.toStdString();
}

// Compares what the server received with what the capture produced, first byte by byte and then by
// playing time, so a fragment lost at the end shows up in both.
TEST_F(RecordingCoordinatorTest, EveryStopDeliversTheEndOfTheAudio)
{
    startRecording();
    // 3.4 s: the last fragment exists only once the stop has flushed the
    // encoder.
    feed(3.4);
    drive(coordinator->stop(), [&] { return chunksPending(); });

    const auto media = capture().mediaSegments();
    const auto chunks = receivedChunks();
    // One chunk carries one media segment, so a missing tail already fails here, before the bytes
    // are compared.
    ASSERT_EQ(chunks.size(), media.size());
    const QByteArray init = capture().initialization()->data;
    const QByteArray file = reassemble(chunks, init);
    QByteArray expected = init;
    for (const auto& m : media)
        expected += m;
    EXPECT_EQ(file, expected);
    const double duration = probedDuration(file, dir.path());
    // The duration is read from the finished file and held against the seconds fed, with 0.2 s
    // allowed for the difference between encoded and fed audio.
    EXPECT_NEAR(duration, capture().fedSeconds, 0.2);
    EXPECT_EQ(coordinator->lastStatus(), u"opptak ferdig — fortsett i webappen"_s);
}

// The same stop is run against three kinds of peer. It is sent and the recording leaves the queue
// only if the chunks are acknowledged; otherwise the row stays as pendingFinalize together with
// its audio.
TEST_F(RecordingCoordinatorTest, TheTailOfAStopFollowsThePeersBehaviour)
{
    enum class Peer { acks, silence, disconnect };
    struct Case {
        const char* name;
        Peer peer;
        bool stopEmitted;
        // Empty means that the queue must hold no row for the recording after the stop.
        std::optional<QueuedRecordingStatus> row;
        QString status;
    };
    const std::array cases{
        Case{"acks: finalize", Peer::acks, true, std::nullopt, u"opptak ferdig — fortsett i webappen"_s},
        // A server that takes nothing may only be stalled: the stop waits
        // in the queue behind the tail, for recovery to deliver both.
        Case{"silence: keep the tail and owe the stop", Peer::silence, false, QueuedRecordingStatus::pendingFinalize,
             u"opptak stoppet — noe lyd ble bevart lokalt"_s},
        Case{"disconnect: defer", Peer::disconnect, false, QueuedRecordingStatus::pendingFinalize,
             u"opptaket fullføres når nettet er tilbake"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One coordinator and one queue serve all three rounds, so the server's record, the logs
        // and the spans are cleared here; otherwise a stop or log line from an earlier round would
        // count in this one.
        realtime().post(u"/__reset"_s);
        logs.clear();
        spans.clear();
        // Gives input-0, input-1 and input-2, which keeps the row and chunks that a deferred stop
        // leaves behind apart from those of the next round.
        const QString input = QStringLiteral("input-%1").arg(int(c.peer));
        if (c.peer == Peer::silence)
            realtime().setAckPolicy({{u"mode"_s, u"none"_s}});
        // This value is part of the log text expected below, "after 3 s with the socket up"; the
        // two have to change together.
        coordinator->stopDrainTimeout = 3;
        startRecording(input);
        feed(2.2);
        if (c.peer == Peer::disconnect) {
            realtime().setAckPolicy({{u"mode"_s, u"none"_s}});
            realtime().dropConnections();
            // The stop has to begin after the client has noticed the loss. With the socket still
            // believed to be up, it could take the path of the silent peer and end with another
            // status.
            ASSERT_TRUE(waitUntil([&] { return !coordinator->socket()->isConnected(); }));
        }
        drive(coordinator->stop(), [&] { return c.peer == Peer::acks && chunksPending(); });

        EXPECT_EQ(eventNames().contains(u"stop"_s), c.stopEmitted);
        const auto row = queuedRecording(input);
        EXPECT_EQ(row.has_value(), c.row.has_value());
        if (row && c.row) {
            EXPECT_EQ(row->status, *c.row);
        }
        if (c.peer != Peer::acks) {
            EXPECT_GT(queue->pendingChunkCount(input), 0);
        }
        EXPECT_EQ(coordinator->lastStatus(), c.status);
        // No ending reports an offline span: the tail's span is recovery's
        // to report once it knows whether the tail got through.
        EXPECT_TRUE(spans.empty());
        // The drain timeout line belongs to a socket that is up but delivers nothing, so the
        // disconnected peer must not produce it although its audio stays queued as well.
        EXPECT_EQ(logsContaining(u"after 3 s with the socket up and nothing delivered"_s).size(),
                  c.peer == Peer::silence ? 1 : 0);
        EXPECT_FALSE(coordinator->hasActiveRecording());
        EXPECT_FALSE(coordinator->processingTracker().armed());
    }
}

// A recording continued after a crash numbers its chunks from 0 again while
// the queue may still hold the audio of before, undelivered: the continued
// chunks go into a segment after it, and no queued chunk is written over.
TEST_F(RecordingCoordinatorTest, AContinuedRecordingStartsAfterEverySegmentItsQueuedAudioHolds)
{
    // Without acknowledgements the continued chunks stay in the queue, where their segment and
    // chunk numbers can be read back.
    realtime().setAckPolicy({{u"mode"_s, u"none"_s}});
    QList<QueuedChunk> before;
    for (int n = 0; n < 3; ++n) {
        before.append(QueuedChunk{kInput, 0, n, 1000, u"audio/mp4"_s, QByteArray("before the crash ") + QByteArray::number(n)});
        queue->insertChunk(before.back(), QDateTime::currentDateTimeUtc());
    }
    // Chunk 0 moves from pending to stranded, leaving 1 and 2 pending. The segment it belongs to
    // has to count as used even so.
    queue->strandChunk(kInput, 0, 0);
    startRecording();
    feed(3.2);
    ASSERT_TRUE(waitUntil([&] { return coordinator->chunkCount() >= 3; }));
    EXPECT_EQ(logsContaining(u"chunk queue: input=%1 has queued audio up to segment 0 — continuing in segment 1"_s.arg(kInput))
                  .size(),
              1);

    QList<std::pair<std::int64_t, std::int64_t>> continued;
    for (const QueuedChunk& chunk : queue->pendingChunks(kInput)) {
        // Whole chunks are compared, not just their numbers, so a queued chunk whose audio had
        // been replaced would be listed as a continued one.
        if (!before.contains(chunk))
            continued.append({chunk.segmentNumber, chunk.chunkNumber});
    }
    // The chunk numbers 0 to 2 are the same as before the crash; the segment number, 1 instead of
    // 0, is what keeps the two sets apart.
    EXPECT_EQ(continued, (QList<std::pair<std::int64_t, std::int64_t>>{{1, 0}, {1, 1}, {1, 2}}));
    // The audio of before, pending and stranded, is as it was.
    EXPECT_TRUE(queue->pendingChunks(kInput).contains(before[1]));
    EXPECT_TRUE(queue->pendingChunks(kInput).contains(before[2]));
    EXPECT_EQ(queue->strandedChunkCount(kInput), 1);
    EXPECT_EQ(logsContaining(u"could not persist chunk"_s).size(), 0);
}

// Covers the case between full delivery and silence: the socket is back and one chunk is
// acknowledged, yet the rest is not, so the stop must be held back although a connection exists.
TEST_F(RecordingCoordinatorTest, AConnectedStopThatGotOnlySomeChunksThroughDefersTheFinalize)
{
    realtime().setAckPolicy({{u"mode"_s, u"none"_s}});
    coordinator->stopDrainTimeout = 3;
    startRecording();
    feed(2.2);
    // The server has received these chunks without confirming them, so they are still owed after
    // the reconnect and belong to the backlog that is replayed.
    ASSERT_TRUE(waitUntil([&] { return realtime().chunkCount() >= 2; }));
    realtime().dropConnections();
    ASSERT_TRUE(waitUntil([&] { return !coordinator->socket()->isConnected(); }));
    feed(2.0);
    // After the reconnect the server takes only the replay's probe.
    realtime().setAckPolicy({{u"mode"_s, u"none"_s},
                             {u"payloads"_s, QJsonObject{{u"0"_s, QJsonObject{{u"recording_id"_s, kInput},
                                                                              {u"chunk_num"_s, 0},
                                                                              {u"segment_number"_s, 0},
                                                                              {u"stored"_s, true}}}}}});

    bool reconnected = false;
    drive(coordinator->stop(), [&] {
        // The connection comes back once the drain has begun.
        if (!reconnected && !segmentPump() && socketClock.pendingAlarms() > 0) {
            // The missing segment pump shows that the stop has got as far as the drain, and a
            // pending alarm shows that a reconnect is scheduled. Moving the clock before both hold
            // would bring the connection back too early or fire nothing.
            socketClock.advance(std::chrono::seconds(30));
            reconnected = true;
        }
        return reconnected && coordinator->ackCount() < 1;
    });
    ASSERT_TRUE(reconnected);
    // Each connection is joined before anything else reaches it, the
    // replayed backlog included.
    QMap<QString, QStringList> perConnection;
    for (const auto& e : realtime().events())
        perConnection[e.toObject().value(u"socket"_s).toString()] << e.toObject().value(u"name"_s).toString();
    // One connection from before the drop and one from after it; a third would mean another
    // reconnect during the drain.
    ASSERT_EQ(perConnection.size(), 2);
    for (const QStringList& names : perConnection) {
        EXPECT_EQ(names.value(0), u"join"_s);
        EXPECT_EQ(names.count(u"join"_s), 1);
        EXPECT_TRUE(names.contains(u"audio_chunk"_s));
    }
    EXPECT_FALSE(eventNames().contains(u"stop"_s));
    ASSERT_TRUE(queuedRecording());
    EXPECT_EQ(queuedRecording()->status, QueuedRecordingStatus::pendingFinalize);
    EXPECT_GT(queue->pendingChunkCount(kInput), 0);
    // The text socketConnected=true sets this apart from a stop deferred for want of a connection,
    // which ends with the same status.
    EXPECT_EQ(logsContaining(u"chunk(s) still unacked, socketConnected=true; queued pending_finalize"_s).size(), 1)
        << logs.join(u"\n"_s).toStdString();
    EXPECT_EQ(coordinator->lastStatus(), u"opptaket fullføres når nettet er tilbake"_s);
}

// After a network cut the recording's socket used to come back with the
// token it had (expired by then), was refused six times and gave up for the
// rest of the recording. Now every attempt asks for a token, naming the one
// the server refused, and the socket keeps trying for as long as the
// recording lives; the stream then resumes with what was held meanwhile.
TEST_F(RecordingCoordinatorTest, ALiveRecordingsSocketAsksForATokenAtEveryAttemptAndNeverGivesUp)
{
    // Records the refused token passed with each request. The start fetches its own token
    // elsewhere, so the list stays empty until the first reconnect.
    QList<std::optional<QString>> asked;
    bool renewed = false;
    coordinator->socketTokenSource = [&](std::optional<QString> refused) -> QCoro::Task<QString> {
        asked << refused;
        co_return renewed ? u"rec-token-2"_s : u"rec-token"_s;
    };
    startRecording();
    feed(1.2);
    ASSERT_TRUE(waitUntil([&] { return coordinator->ackCount() >= 1; }));

    // The token expires while the socket is up; then the network blips.
    realtime().refuseHandshakes(
        QJsonObject{{u"mode"_s, u"refuse"_s}, {u"message"_s, u"unauthorized"_s}, {u"tokens"_s, QJsonArray{u"rec-token"_s}}});
    realtime().dropConnections();
    // The alarm must be set before the clock is advanced below, or the advance would pass without
    // starting the reconnect.
    ASSERT_TRUE(waitUntil([&] { return !coordinator->socketConnected() && socketClock.pendingAlarms() > 0; }));
    feed(2.0);
    socketClock.advance(std::chrono::seconds(10));
    // Refused more often than the six retries after which the socket used to
    // fall silent; every retry asked again, naming the refused token.
    for (size_t refusal = 1; refusal <= 9; ++refusal) {
        SCOPED_TRACE(refusal);
        ASSERT_TRUE(waitUntil([&] { return scheduledRetries.size() == refusal; })) << logs.join(u"\n"_s).toStdString();
        ASSERT_EQ(asked.size(), qsizetype(refusal));
        // At the first attempt no token has been refused yet, so none is named. After refusal 2
        // the list reads empty, rec-token, and from then on each new entry names rec-token.
        EXPECT_EQ(asked.last(), refusal == 1 ? std::nullopt : std::optional<QString>(u"rec-token"_s));
        EXPECT_FALSE(coordinator->socketConnected());
        // Runs the newest scheduled retry by hand instead of waiting for its delay; it is refused
        // again and schedules the next, which is what the following round waits for.
        scheduledRetries.back()();
    }
    ASSERT_TRUE(waitUntil([&] { return scheduledRetries.size() == 10; }));
    EXPECT_EQ(logsContaining(u"retrying authenticated in 30s (attempt 10)"_s).size(), 1) << logs.join(u"\n"_s).toStdString();

    // The identity provider hands out a new token: the next attempt connects,
    // joins and delivers what was held meanwhile.
    renewed = true;
    const qint64 acked = coordinator->ackCount();
    scheduledRetries.back()();
    ASSERT_TRUE(waitUntil([&] { return coordinator->socketConnected(); })) << logs.join(u"\n"_s).toStdString();
    // The request still names the old token as refused; the new one is only in the answer and
    // shows up in the handshake checked next.
    EXPECT_EQ(asked.last(), std::optional<QString>(u"rec-token"_s));
    EXPECT_EQ(realtime().handshakes().last().toObject().value(u"auth"_s).toObject().value(u"token"_s).toString(),
              u"rec-token-2"_s);
    // The 2 s fed while the socket was down account for at least two more acknowledgements on top
    // of those counted before the reconnect.
    ASSERT_TRUE(waitUntil([&] { return coordinator->ackCount() >= acked + 2; })) << logs.join(u"\n"_s).toStdString();
    EXPECT_EQ(tokenRequests, 1) << "the start's own token";
}

// Pins the order of a stop: the pause is lifted, onFinishing runs before the capture is stopped,
// and onCompleted runs when the recording is gone but the operation is still held.
TEST_F(RecordingCoordinatorTest, AStopRunsItsCallbacksInOrderAndAVerdictEndsItsWait)
{
    startRecording();
    feed(1.2);
    EXPECT_EQ(coordinator->setPaused(true).kind, RecordingActionOutcome::Kind::ok);

    QStringList order;
    coordinator->onFinishing = [&] {
        order << QStringLiteral("finishing paused=%1 captureStops=%2").arg(coordinator->isPaused()).arg(capture().stopCalls);
        // The server's verdict arrives once the stop has begun; before it,
        // "processing" would be a stop from elsewhere.
        realtime().emitToAll(u"status"_s, QJsonArray{QJsonObject{{u"input_id"_s, kInput}, {u"input_status"_s, u"processing"_s}}});
        EXPECT_TRUE(waitUntil([&] { return coordinator->latestServerStatus() == InputStatus(InputStatus::processing); }));
        // A second stop while this one runs is refused with one log line.
        coordinator->stop();
    };
    coordinator->onCompleted = [&]() -> QCoro::Task<void> {
        // The operation still reads "stop" here, so the coordinator counts as busy until the
        // completion callback has returned.
        order << QStringLiteral("completed active=%1 operation=%2")
                     .arg(coordinator->hasActiveRecording())
                     .arg(coordinator->operationInFlightText());
        co_return;
    };
    const auto before = clock.now();
    drive(coordinator->stop(), [&] { return chunksPending(); });
    // The verdict was in before the stop: no 2 s wait.
    EXPECT_LT(clock.now() - before, std::chrono::seconds(2));
    EXPECT_EQ(order, (QStringList{u"finishing paused=0 captureStops=0"_s, u"completed active=0 operation=stop"_s}));
    EXPECT_EQ(logsContaining(u"stop ignored — stop is already in flight"_s).size(), 1);
    EXPECT_FALSE(coordinator->operationInFlight());
    EXPECT_FALSE(coordinator->isPaused());
}

// A pause first waits for the queued chunks, but for a limited time. The test shows both ends: a
// resume that comes early cancels the pause, and a pause left alone is sent once the limit has
// passed.
TEST_F(RecordingCoordinatorTest, APauseReachesAConnectedServerWithinTheDrainTimeEvenWithoutAcks)
{
    realtime().setAckPolicy({{u"mode"_s, u"none"_s}});
    startRecording();
    feed(2.2);
    // Two chunks have reached the server and stay unacknowledged, so the pause finds something to
    // drain and cannot go out at once.
    ASSERT_TRUE(waitUntil([&] { return coordinator->chunkCount() >= 2 && realtime().chunkCount() >= 2; }));

    // A resume inside the pause window: the server never hears of either.
    coordinator->setPaused(true);
    // Lets the drain begin and set its timer before the clock moves; time advanced earlier would
    // not count towards its limit.
    QCoreApplication::processEvents();
    clock.advance(std::chrono::seconds(1));
    coordinator->setPaused(false);
    clock.advance(std::chrono::seconds(6));
    QCoreApplication::processEvents();
    EXPECT_FALSE(eventNames().contains(u"pause"_s));
    EXPECT_FALSE(eventNames().contains(u"resume"_s));
    // A pause the server never heard of opens no new segment, unlike the delivered one in the
    // first test, which moved the recording to segment 1.
    EXPECT_EQ(segmentPump()->currentSegment(), 0);
    EXPECT_EQ(logsContaining(u"resume inside the pause window"_s).size(), 1);

    coordinator->setPaused(true);
    QCoreApplication::processEvents();
    // 4900 ms is still inside the drain and the further 200 ms make 5100, so the limit is pinned
    // between those two values.
    clock.advance(std::chrono::milliseconds(4900));
    QCoreApplication::processEvents();
    EXPECT_FALSE(eventNames().contains(u"pause"_s)) << "still draining";
    clock.advance(std::chrono::milliseconds(200));
    ASSERT_TRUE(waitUntil([&] { return eventNames().contains(u"pause"_s); }));
    EXPECT_FALSE(coordinator->pauseEmitPending());
}

TEST_F(RecordingCoordinatorTest, ARecordingWithoutAQueueStreamsStraightToTheSocket)
{
    // Has to be set before startRecording, since the recording gets its chunk sender, or none,
    // when it starts.
    durable = false;
    startRecording();
    EXPECT_EQ(logsContaining(u"⚠ durability off — no chunk queue for this recording"_s).size(), 1);
    EXPECT_FALSE(chunkSender());
    feed(2.2);
    ASSERT_TRUE(waitUntil([&] { return realtime().chunkCount() >= 2; }));
    // Without a sender the pause is emitted at once, whatever the connection.
    EXPECT_EQ(coordinator->setPaused(true).kind, RecordingActionOutcome::Kind::ok);
    ASSERT_TRUE(waitUntil([&] { return !realtime().eventsNamed(u"pause"_s).isEmpty(); }));
    drive(coordinator->stop());
    EXPECT_TRUE(eventNames().contains(u"stop"_s));
    EXPECT_TRUE(queue->recordings().isEmpty());
    EXPECT_EQ(coordinator->lastStatus(), u"opptak ferdig — fortsett i webappen"_s);
}

// With the queue off there is no row in which an undelivered stop could wait, so it cannot be
// deferred as in the durable case; the status has to tell the user to finish the recording in the
// web app.
TEST_F(RecordingCoordinatorTest, AStopThatNoSocketTookIsNotReportedAsDone)
{
    durable = false;
    startRecording();
    feed(1.2);
    realtime().dropConnections();
    ASSERT_TRUE(waitUntil([&] { return !coordinator->socket()->isConnected(); })) << logs.join(u"\n"_s).toStdString();
    drive(coordinator->stop());
    EXPECT_FALSE(eventNames().contains(u"stop"_s));
    EXPECT_EQ(coordinator->lastStatus(), u"opptaket ble ikke avsluttet — fullfør det i webappen"_s);
    EXPECT_EQ(logsContaining(u"⚠ stop not delivered"_s).size(), 1);
}

// The work is split: the coordinator releases its capture, socket and sender and passes the error
// on, and the starter removes the session it had created on the server.
TEST_F(RecordingCoordinatorTest, AFailedCaptureStartTearsDownAndTheStarterDeletesTheSession)
{
    script(u"POST"_s, u"/api/sessions"_s, 201, QJsonObject{{u"id"_s, u"ses-9"_s}});
    script(u"POST"_s, u"/api/notes/inputs"_s, 201, QJsonObject{{u"id"_s, kInput}});
    script(u"DELETE"_s, u"/api/sessions/ses-9"_s, 204);
    provider->micName = u"USB Mic"_s;
    // Runs on the capture before it is started. The two buffered diagnostics must not be lost with
    // the failed start; each becomes one "capture(start-failure)" line, hence the count of 2
    // below.
    provider->prepare = [](ToneCapture& c) {
        c.startFailure = std::make_exception_ptr(std::runtime_error("device busy"));
        c.buffered = {{CaptureDiagnosticEvent::Kind::error, u"mic: open failed"_s},
                      {CaptureDiagnosticEvent::Kind::warning, u"no frames"_s}};
    };
    QuickRecordingStarter starter(*client, *coordinator, InputOrigin::macApp);
    try {
        drive(starter.start());
        ADD_FAILURE() << "the start succeeded";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "device busy");
    }
    const QJsonArray rest = requestsBesidesStateChecks();
    // Session created, input created, session deleted: the failure comes after both creations, so
    // the deletion is the third request.
    ASSERT_EQ(rest.size(), 3);
    EXPECT_EQ(rest[2].toObject().value(u"method"_s).toString(), u"DELETE"_s);
    EXPECT_EQ(rest[2].toObject().value(u"path"_s).toString(), u"/api/sessions/ses-9"_s);

    EXPECT_EQ(logsContaining(u"capture start failed for mic=USB Mic (deviceID=default): device busy"_s).size(), 1);
    EXPECT_EQ(logsContaining(u"capture(start-failure): "_s).size(), 2);
    EXPECT_FALSE(coordinator->activeInputID());
    EXPECT_FALSE(coordinator->capture());
    EXPECT_FALSE(coordinator->socket());
    EXPECT_FALSE(chunkSender());
    EXPECT_FALSE(coordinator->operationInFlight());
}

// The refusal takes three forms: setPaused returns an outcome, stop and cancel only write a log
// line, and startCapture and releaseForLater throw RecordingOperationBusy.
TEST_F(RecordingCoordinatorTest, ASecondCommandWhileAStartRunsIsRefusedWithItsName)
{
    // The start waits at this gate for its token, which keeps the operation in flight for as long
    // as the refusals are being tried.
    tokenGate = Channel<bool>();
    auto start = coordinator->startCapture(u"ses-1"_s, kInput);
    ASSERT_EQ(coordinator->operationInFlight(), QStringLiteral("start"));

    EXPECT_EQ(coordinator->setPaused(true), RecordingActionOutcome::refused(u"busy:start"_s));
    EXPECT_EQ(coordinator->setPaused(false), RecordingActionOutcome::refused(u"busy:start"_s));
    runTask(coordinator->stop());
    runTask(coordinator->cancel());
    EXPECT_EQ(logsContaining(u"stop ignored — start is already in flight"_s).size(), 1);
    EXPECT_EQ(logsContaining(u"cancel ignored — start is already in flight"_s).size(), 1);
    for (auto attempt : {0, 1}) {
        try {
            if (attempt == 0)
                runTask(coordinator->startCapture(u"ses-2"_s, u"other"_s));
            else
                runTask(coordinator->releaseForLater());
            ADD_FAILURE() << "not refused";
        } catch (const RecordingOperationBusy& busy) {
            EXPECT_EQ(busy, RecordingOperationBusy(u"start"_s));
        }
    }
    // The refused start for "other" must not have replaced the ids of the one that is still
    // running.
    EXPECT_EQ(coordinator->activeInputID(), kInput);

    // Set before the gate opens, because the waiting start goes on as soon as the channel finishes
    // and has to meet the failure then.
    tokenFails = true;
    tokenGate->finish();
    EXPECT_THROW(drive(std::move(start)), std::runtime_error);
    // A start that failed before its capture existed leaves the ids for the
    // caller's teardown.
    EXPECT_TRUE(coordinator->hasActiveRecording());
    EXPECT_FALSE(coordinator->operationInFlight());
    drive(coordinator->teardown());
    EXPECT_FALSE(coordinator->hasActiveRecording());
}

// The local audio goes whether or not the server deletes the session; the reply, 204 or 500,
// changes only the status shown to the user.
TEST_F(RecordingCoordinatorTest, CancelDeletesTheSessionAndItsQueuedAudioBeforeTheRecordingCompletes)
{
    struct Case {
        int deleteStatus;
        QString status;
    };
    const std::array cases{Case{204, u"opptak forkastet"_s}, Case{500, u"forkasting feilet — sesjonen kan ligge igjen"_s}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.deleteStatus);
        s_backend->controlPost(u"/__reset"_s, QJsonDocument(QJsonObject{}));
        script(u"DELETE"_s, u"/api/sessions/ses-1"_s, c.deleteStatus);
        // Keeps the fed audio in the queue, so there is something for the cancel to discard.
        realtime().setAckPolicy({{u"mode"_s, u"none"_s}});
        startRecording();
        feed(1.2);
        ASSERT_TRUE(waitUntil([&] { return chunksPending(); }));
        int finishing = 0, completed = 0;
        coordinator->onFinishing = [&] { ++finishing; };
        coordinator->onCompleted = [&]() -> QCoro::Task<void> {
            ++completed;
            EXPECT_FALSE(coordinator->hasActiveRecording());
            EXPECT_EQ(coordinator->operationInFlight(), QStringLiteral("cancel"));
            // The completion reloads the queue and runs recovery: the
            // discarded audio must be gone by then.
            EXPECT_EQ(queue->pendingChunkCount(kInput), 0);
            co_return;
        };
        drive(coordinator->cancel());
        EXPECT_EQ(coordinator->lastStatus(), c.status);
        EXPECT_EQ(finishing, 1);
        EXPECT_EQ(completed, 1);
        EXPECT_FALSE(coordinator->operationInFlight());
        EXPECT_EQ(queue->pendingChunkCount(kInput), 0) << "the discarded audio left the queue";
        EXPECT_FALSE(queuedRecording(kInput)) << "the discarded recording left the queue";
        EXPECT_FALSE(eventNames().contains(u"stop"_s));
        // Both callbacks refer to counters that live for one round, so they are removed before
        // those go out of scope.
        coordinator->onFinishing = nullptr;
        coordinator->onCompleted = nullptr;
    }
}

// A release needs the server to have the input paused, either by accepting the pause or by already
// reporting that state. In the other cases the call throws and the recording stays with the
// coordinator.
TEST_F(RecordingCoordinatorTest, ReleaseForLaterParksOnlyWhenTheServerHasTheInputPaused)
{
    struct Case {
        const char* name;
        int pauseStatus;
        // Left empty where no state reply is scripted: after a 204 the state is not needed, and
        // after the 500 its absence is what leads to the "unreachable" log line.
        std::optional<QString> serverState;
        bool parked;
        const char* logText;
    };
    const std::array cases{
        Case{"pause confirmed", 204, std::nullopt, true, "parked — paused server-side, released locally"},
        Case{"pause refused, server already paused", 409, QStringLiteral("paused"), true,
             "park: pause refused but server already reports paused — proceeding"},
        Case{"pause refused, server active", 409, QStringLiteral("active"), false,
             "park refused — server says active, not paused: "},
        Case{"pause and state both fail", 500, std::nullopt, false, "park refused — server says unreachable"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s_backend->controlPost(u"/__reset"_s, QJsonDocument(QJsonObject{}));
        logs.clear();
        script(u"POST"_s, u"/api/notes/inputs/"_s + kInput + u"/pause"_s, c.pauseStatus);
        if (c.serverState)
            script(u"GET"_s, u"/api/notes/inputs/"_s + kInput + u"/state"_s, 200,
                   QJsonObject{{u"input_id"_s, kInput}, {u"status"_s, *c.serverState}});
        startRecording();
        bool threw = false;
        try {
            drive(coordinator->releaseForLater());
        } catch (const DravikClient::APIError&) {
            threw = true;
        }
        EXPECT_EQ(threw, !c.parked);
        // A refused release both throws and keeps the recording active, so the caller can still
        // act on it.
        EXPECT_EQ(coordinator->hasActiveRecording(), !c.parked);
        EXPECT_FALSE(coordinator->operationInFlight());
        // The capture has ended in all four cases, so a refused release leaves a recording that is
        // active but no longer records.
        EXPECT_TRUE(capture().stopFinished);
        EXPECT_EQ(logsContaining(QString::fromUtf8(c.logText)).size(), 1);
        EXPECT_FALSE(eventNames().contains(u"stop"_s));
        // A refused release still holds its ids and socket; they are torn down so the next round
        // starts from an idle coordinator.
        if (!c.parked)
            drive(coordinator->teardown());
    }
}

// Two halves: the backstop ends the recording without sending a stop, and a recovery run over the
// same queue then delivers the audio and the stop.
TEST_F(RecordingCoordinatorTest, TheStorageBackstopStopsAndLeavesTheQueuedAudioAndTheStopToRecovery)
{
    realtime().setAckPolicy({{u"mode"_s, u"none"_s}});
    startRecording();
    feed(2.2);
    ASSERT_TRUE(waitUntil([&] { return chunksPending(); }));
    drive(coordinator->handleStorageBackstop());
    EXPECT_EQ(queuedRecording()->status, QueuedRecordingStatus::pendingFinalize);
    ASSERT_EQ(spans.size(), 1);
    // Unlike an ordinary stop, the backstop reports a span itself. It has no length, start and end
    // being the same moment, and serves to carry the number of chunks left in the queue.
    EXPECT_EQ(spans[0].second.offlineDurationMs, 0);
    EXPECT_EQ(spans[0].second.offlineStartedAt, spans[0].second.offlineEndedAt);
    EXPECT_EQ(spans[0].second.chunksBuffered, queue->pendingChunkCount(kInput));
    EXPECT_EQ(coordinator->lastStatus(), u"opptak stoppet — lagringsgrense nådd"_s);
    EXPECT_FALSE(coordinator->hasActiveRecording());
    EXPECT_FALSE(eventNames().contains(u"stop"_s));

    // The next recovery run delivers every kept chunk and then the stop.
    QSet<qint64> kept;
    for (const QueuedChunk& c : queue->pendingChunks(kInput))
        kept.insert(c.chunkNumber);
    // An empty set is contained in any other, so without this check the comparison of kept and
    // delivered chunks would hold for nothing.
    ASSERT_FALSE(kept.isEmpty());
    realtime().setAckPolicy({{u"mode"_s, u"auto"_s}});
    const QString state = u"/api/notes/inputs/"_s + kInput + u"/state"_s;
    // The state reads active for a single request and completed from then on, so the recovery
    // first finds a recording to finish and later sees it finished. The one-time reply has to be
    // scripted ahead of the lasting one.
    s_backend->controlPost(u"/__script"_s, QJsonDocument(QJsonObject{
                                               {u"method"_s, u"GET"_s},
                                               {u"path"_s, state},
                                               {u"status"_s, 200},
                                               {u"times"_s, 1},
                                               {u"body"_s, QJsonObject{{u"input_id"_s, kInput}, {u"status"_s, u"active"_s}}}}));
    script(u"GET"_s, state, 200, QJsonObject{{u"input_id"_s, kInput}, {u"status"_s, u"completed"_s}});
    script(u"POST"_s, u"/api/notes/inputs/"_s + kInput + u"/offline-span"_s, 204);
    StrandedRecordingUploader uploader(
        *client,
        [this] {
            Configuration c;
            c.socketURL = s_realtime->url();
            return std::make_shared<OrvaneRecoverySocket>(c, std::nullopt, std::nullopt, offline);
        },
        []() -> QCoro::Task<QString> { co_return u"recovery-token"_s; }, clock, [this](const QString& line) { logs << line; }, {},
        clock);
    uploader.connectTimeout = 300;
    uploader.drainTimeoutOverride = 300;
    const auto outcome = drive(uploader.recover(queue, std::nullopt, [] { return true; }));
    EXPECT_EQ(outcome.replayed, 1);
    EXPECT_EQ(outcome.finalized, 1);
    // A set counts a chunk once however often it was sent, so a replayed chunk does not disturb
    // the comparison.
    QSet<qint64> delivered;
    for (const auto& c : receivedChunks())
        delivered.insert(c.chunk);
    EXPECT_TRUE(delivered.contains(kept)) << "every kept chunk reached the server";
    // The stop has to follow the replayed audio; the last event received shows that no chunk came
    // after it.
    EXPECT_EQ(eventNames().last(), u"stop"_s);
    EXPECT_FALSE(queuedRecording()) << "the finalised recording left the queue";
}

} // namespace

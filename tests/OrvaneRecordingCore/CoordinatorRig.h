/*
 * Surrounds a recording coordinator with peers, clocks and switches that a test controls. The two
 * peers are shared by a whole suite and reset before each test; the client, the queue and then the
 * coordinator are built afresh on top of them. A test starts a recording, feeds tone through the
 * capture, and reads the outcome from the peers' logged requests and events or from the queue. The
 * callbacks given to the coordinator read the fixture's members when they are called, so switches
 * such as tokenFails can change after it is built.
 */
#pragma once

#include "OrvaneClient/Api/DravikClient.h"
#include "OrvaneClient/Network/OfflineSimulation.h"
#include "OrvaneClient/Realtime/DurableChunkSender.h"
#include "OrvaneClient/Realtime/SegmentPump.h"
#include "OrvaneClient/Storage/ChunkQueueDatabase.h"
#include "OrvanePlatform/ManualClock.h"
#include "OrvanePlatform/SystemClock.h"
#include "OrvaneRecordingCore/Coordinator/RecordingCoordinator.h"

#include "OrvaneClient/Realtime/RealtimePeer.h"
#include "OrvaneRecordingCore/RecordingCoordinatorTestPeer.h"
#include "OrvaneRecordingCore/ToneCapture.h"
#include "support/DriveOnClock.h"
#include "support/NodePeer.h"
#include "support/RunTask.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace orvane::test {

using namespace std::chrono_literals;

// A coordinator wired to the REST peer, the socket.io peer, a real encrypted
// chunk queue and tone captures, with a manual clock for every wait of the
// coordinator and its sender.
class CoordinatorRig : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_backend = new NodePeer(QStringLiteral("backend.mjs"));
        s_backend->start();
        s_realtime = new RealtimePeer();
    }
    // The pointers are shared by all suites in the program that use this fixture, so they are
    // cleared here and filled again by the next suite's setup.
    static void TearDownTestSuite()
    {
        delete s_backend;
        s_backend = nullptr;
        delete s_realtime;
        s_realtime = nullptr;
    }

    void SetUp() override
    {
        // Both peers outlive the single test, so what the previous one left in them has to go
        // before anything new connects.
        s_backend->controlPost(QStringLiteral("/__reset"), QJsonDocument(QJsonObject{}));
        realtime().post(QStringLiteral("/__reset"));
        Configuration api;
        api.apiBaseURL = s_backend->url(QStringLiteral("/"));
        client = std::make_unique<DravikClient>(
            api, []() -> QCoro::Task<QString> { co_return QStringLiteral("token-abc"); }, nam, std::nullopt, std::nullopt, [] {},
            offline, clientClock);
        // The file lies in this fixture's own temporary directory, so queued rows cannot pass from
        // one test to the next.
        queue = std::make_shared<ChunkQueueDatabase>(dir.filePath(QStringLiteral("org.db")), QByteArray(32, '\x42'));
        makeCoordinator();
    }

    void TearDown() override
    {
        // A live recording is ended first, while the clock, queue and client it works with still
        // exist.
        if (coordinator && coordinator->hasActiveRecording())
            drive(coordinator->teardown());
        // Destroyed explicitly because logs, spans and tokenGate are declared after the
        // coordinator and would otherwise be gone before it, while its callbacks still refer to
        // them.
        coordinator.reset();
    }

    // May be called again to put a new coordinator over the same client and queue. The old one is
    // destroyed only after the new one is built; reset it first if the two must not overlap.
    void makeCoordinator()
    {
        RecordingCoordinator::Platform platform;
        // Wall time and monotonic time share one clock, so one advance moves both by the same
        // amount. The socket has its own, which drive() leaves alone.
        platform.wallClock = &clock;
        platform.monotonicClock = &clock;
        platform.socketClock = &socketClock;
        platform.offlineSimulation = &offline;
        // Kept for a test to run by hand; none runs by itself.
        platform.scheduleRetry = [this](double, std::function<void()> work) { scheduledRetries.push_back(std::move(work)); };
        platform.configuration = [this](OrvaneEnvironment environment) {
            configuredEnvironments << environment;
            Configuration c;
            c.socketURL = s_realtime->url();
            c.frontendURL = QUrl(QStringLiteral("https://app.orvane.example"));
            return c;
        };
        coordinator = std::make_unique<RecordingCoordinator>(
            client.get(), provider, [this](const QString& line) { logs << line; }, OrvaneEnvironment::local,
            [this]() -> QCoro::Task<QString> {
                // Counted before the gate, so a test can see that a request was made while it is
                // still held.
                ++tokenRequests;
                if (tokenGate)
                    co_await tokenGate->next();
                // Read after the gate, so a test can decide on failure while the request is
                // waiting.
                if (tokenFails)
                    throw std::runtime_error("no token");
                co_return QStringLiteral("rec-token");
            },
            [] { return false; }, [] { return true; },
            [this]() -> std::shared_ptr<ChunkQueueDatabase> { return durable ? queue : nullptr; }, platform);
        coordinator->reportOfflineSpanOverride = [this](const QString& id, const OfflineSpanBody& body) {
            spans.append({id, body});
        };
    }

    static RealtimePeer& realtime() { return *s_realtime; }

    static void script(const QString& method, const QString& path, int status, std::optional<QJsonValue> body = {})
    {
        QJsonObject rule{{u"method"_s, method}, {u"path"_s, path}, {u"status"_s, status}};
        // Without a body the key is left out altogether, which is different from sending a JSON
        // null.
        if (body)
            rule.insert(QStringLiteral("body"), *body);
        s_backend->controlPost(QStringLiteral("/__script"), QJsonDocument(rule));
    }
    static QJsonArray requests() { return s_backend->controlGet(QStringLiteral("/__requests")).array(); }
    // Every connect of a recording asks for its input's state; tests of
    // other calls leave those requests out.
    static QJsonArray requestsBesidesStateChecks()
    {
        QJsonArray out;
        for (const auto& r : requests())
            if (!r.toObject().value(u"path"_s).toString().endsWith(QStringLiteral("/state")))
                out.append(r);
        return out;
    }
    // Method and path must match exactly; the matches keep the order in which the backend lists
    // them.
    static QJsonArray requestsTo(const QString& method, const QString& path)
    {
        QJsonArray out;
        for (const auto& r : requests())
            if (r.toObject().value(u"method"_s).toString() == method && r.toObject().value(u"path"_s).toString() == path)
                out.append(r);
        return out;
    }

    // Runs the task to its end on the rig's clock; while hold() is true the
    // clock waits for the event it stands for (an ack, a connection).
    template <typename T>
    T drive(QCoro::Task<T> task, std::function<bool()> hold = {})
    {
        // The usual hold is chunksPending(): real acks take real time, and the manual clock could
        // otherwise run past a wait before they arrive.
        return driveOnClock(clock, std::move(task), {{}, std::move(hold)});
    }

    // Starts a recording of input `inputID` and waits until its socket is
    // connected and joined.
    void startRecording(const QString& inputID = QStringLiteral("0123456789abcdef"),
                        const QString& sessionID = QStringLiteral("ses-1"))
    {
        drive(coordinator->startCapture(sessionID, inputID));
        // A failed ASSERT leaves only this helper, not the test that called it. The join is
        // awaited separately because it is the peer's record, not the coordinator's state, that
        // shows it arrived.
        ASSERT_TRUE(waitUntil([&] { return coordinator->socketConnected(); }));
        ASSERT_TRUE(waitUntil([&] { return !realtime().eventsNamed(QStringLiteral("join")).isEmpty(); }));
    }

    // Call only after a start has made a capture, since the provider's latest one is dereferenced.
    ToneCapture& capture() { return *provider->last; }
    const std::shared_ptr<SegmentPump>& segmentPump() const { return RecordingCoordinatorTestPeer::segmentPump(*coordinator); }
    const std::shared_ptr<DurableChunkSender>& chunkSender() const
    {
        return RecordingCoordinatorTestPeer::chunkSender(*coordinator);
    }

    // Takes no clock, unlike drive(), so feeding audio does not by itself advance the
    // coordinator's time.
    void feed(double seconds) { runTask(capture().feed(seconds), 30s); }

    // Pending chunks in the queue; every chunk handed out waits for its ack.
    bool chunksPending() const
    {
        const auto& sender = chunkSender();
        // No sender counts as nothing pending, so a hold built on this lets the clock run when
        // there is no durable queue.
        return sender && sender->queuedChunkCount() > 0;
    }

    std::optional<QueuedRecordingRow> queuedRecording(const QString& id = QStringLiteral("0123456789abcdef"))
    {
        for (const auto& row : queue->recordings())
            if (row.recordingID == id)
                return row;
        return std::nullopt;
    }

    QStringList eventNames() const
    {
        QStringList names;
        for (const auto& e : realtime().events())
            names << e.toObject().value(u"name"_s).toString();
        return names;
    }

public:
    struct ReceivedChunk {
        qint64 chunk;
        qint64 segment;
        QByteArray audio;
    };

protected:
    // JSON cannot carry raw bytes, so the peer gives the audio as base64 under its own key.
    // Missing fields do not fail here: they read as chunk 0, segment 0 and empty audio, so check
    // the contents as well as the count.
    std::vector<ReceivedChunk> receivedChunks() const
    {
        std::vector<ReceivedChunk> out;
        for (const auto& e : realtime().eventsNamed(QStringLiteral("audio_chunk"))) {
            const QJsonObject item = e.toObject().value(u"args"_s).toArray().at(0).toObject();
            out.push_back(
                {item.value(u"chunk_num"_s).toInteger(), item.value(u"segment_number"_s).toInteger(),
                 QByteArray::fromBase64(item.value(u"audio"_s).toObject().value(u"_binaryBase64"_s).toString().toLatin1())});
        }
        return out;
    }

    QStringList logsContaining(const QString& text) const
    {
        QStringList out;
        for (const auto& l : logs)
            if (l.contains(text))
                out << l;
        return out;
    }

    static inline NodePeer* s_backend = nullptr;
    static inline RealtimePeer* s_realtime = nullptr;

    QTemporaryDir dir;
    // A fixed start makes times derived from this clock the same on every run.
    ManualClock clock{std::chrono::seconds(1'780'000'000)};
    ManualClock socketClock;
    ManualClock clientClock;
    QNetworkAccessManager nam;
    OfflineSimulation offline;
    std::unique_ptr<DravikClient> client;
    std::shared_ptr<ChunkQueueDatabase> queue;
    std::shared_ptr<ToneCaptureProvider> provider = std::make_shared<ToneCaptureProvider>();
    // Holds the client as a plain pointer, so the client must outlive it.
    std::unique_ptr<RecordingCoordinator> coordinator;
    QStringList logs;
    QList<std::pair<QString, OfflineSpanBody>> spans;
    // The requested delay is not kept; a test runs these in whatever order it likes.
    std::vector<std::function<void()>> scheduledRetries;
    // Every environment a start built its configuration for.
    QList<OrvaneEnvironment> configuredEnvironments;
    // When false, the coordinator is handed a null queue.
    bool durable = true;
    bool tokenFails = false;
    // Empty means tokens come at once. When set, each request takes one value from the channel
    // before it goes on; the value itself is ignored.
    std::optional<Channel<bool>> tokenGate;
    int tokenRequests = 0;
};

} // namespace orvane::test

#pragma once

#include "OrvaneClient/Config/Configuration.h"
#include "OrvaneClient/Realtime/AudioChunkEmitting.h"
#include "OrvaneClient/Realtime/AudioChunkTransport.h"
#include "OrvaneClient/Realtime/OrvaneSocketEvent.h"
#include "OrvaneClient/Realtime/OrvaneSocketProtocol.h"
#include "OrvaneClient/Realtime/SocketConnectPolicy.h"
#include "OrvaneClient/Realtime/SocketIoClient.h"
#include "OrvaneClient/Realtime/SocketServerEvents.h"
#include "OrvaneClient/Realtime/SocketTokenSupply.h"
#include "OrvanePlatform/Channel.h"
#include "OrvanePlatform/Clock.h"
#include "OrvanePlatform/OrvaneError.h"

#include <QCoro/QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace orvane {

class OfflineSimulation;

// The client's realtime connection to the back-end: Socket.IO over WebSocket
// on the environment's socket URL, authenticated by the access token. Carries
// the audio and the recording commands up and turns everything that comes
// back into one stream of events. When to connect, drop and retry is decided
// by SocketConnectPolicy; this class feeds it and runs its commands.
// Lives on the main thread; releasing it ends the event stream.
class OrvaneSocket final : public OrvaneSocketProtocol, public AudioChunkTransport, public AudioChunkEmitting {
public:
    using Event = OrvaneSocketEvent;
    using Logger = std::function<void(const QString&)>;
    // Runs the work once after the delay in seconds.
    using ScheduleRetry = std::function<void(double delaySeconds, std::function<void()> work)>;
    // A valid access token for the next connection attempt; given the token
    // the server refused last (if it refused one since the last connect), so
    // that a token the server no longer takes is replaced, not sent again.
    using TokenSource = SocketTokenSupply::TokenSource;

    class OrvaneSocketError : public OrvaneError {
    public:
        enum class Case { notConnected };
        explicit OrvaneSocketError(Case c = Case::notConnected) : m_case(c) {}
        Case kind() const { return m_case; }
        QString description() const override;

    private:
        Case m_case;
    };

    // The clock paces the client's own reconnection and heartbeat.
    OrvaneSocket(const Configuration& configuration, bool verboseLogging, bool reconnects, std::optional<QString> clientVersion,
                 std::optional<QString> clientPlatform, OfflineSimulation& offlineSimulation,
                 ScheduleRetry scheduleRetry = defaultScheduleRetry(), Clock& clock = defaultClock());
    // Verbose logging off, client reconnection off, the default scheduler.
    OrvaneSocket(const Configuration& configuration, std::optional<QString> clientVersion, std::optional<QString> clientPlatform,
                 OfflineSimulation& offlineSimulation);
    ~OrvaneSocket() override;
    OrvaneSocket(const OrvaneSocket&) = delete;
    OrvaneSocket& operator=(const OrvaneSocket&) = delete;

    static ScheduleRetry defaultScheduleRetry();
    static Clock& defaultClock();

    void setLogger(Logger logger) { m_logger = std::move(logger); }
    const Logger& logger() const { return m_logger; }
    // With a token source every connection attempt after the first (each of
    // the client's own reconnections and each retry after a refusal) asks it
    // for a token first; the first sends the token its connect(token:) was
    // just given. When the source fails, the attempt goes ahead with the
    // last token. Without one the token of connect(token:) is sent every time.
    void setTokenSource(TokenSource source);

    Channel<Event> events() const override { return m_events; }
    void connect(const QString& token) override;
    void disconnect() override;

    void join(const QString& recordingID);
    void pause(const QString& recordingID);
    void resume(const QString& recordingID);
    void stop(const QString& recordingID, const std::optional<QString>& userNotes);

    bool isConnected() const override;
    void emitChunk(const QString& recordingID, std::int64_t chunkNumber, std::int64_t segmentNumber, std::int64_t durationMs,
                   const QString& mimeType, const QByteArray& audio) override;
    void emitChunk(const QString& recordingID, std::int64_t chunkNumber, std::int64_t segmentNumber, std::int64_t durationMs,
                   const QByteArray& audio) override;

    void simulatedOfflineChanged(bool offline);
    void retryAfterRefusal(std::int64_t attempt);

    // The texts of event data in log lines.
    static QString describe(const QJsonArray& items);
    static QString describe(const QJsonObject& payload);
    static QString describe(const QJsonValue& value);
    // "recording_updated" / "input_updated" to their event, or nothing.
    static std::optional<Event> makeInputEvent(const QString& name, const QJsonObject& payload);
    // The topics of a well-formed envelope, or the shape of a malformed one.
    using EnvelopeParse = SocketServerEvents::EnvelopeParse;
    static EnvelopeParse parseUserDataEnvelope(const QJsonArray& items);

private:
    struct Life {
        OrvaneSocket* socket;
    };

    void installHandlers();
    void installLifecycleHandlers();
    void run(const SocketConnectPolicy::Commands& commands, const QString& reason);
    void publish(Event::Value value);
    void log(const QString& text) const;
    void handleServerError(const QJsonArray& items, bool handshakeRefused);
    bool socketActive() const;

    Logger m_logger;
    std::unique_ptr<SocketIoClient> m_client;
    Channel<Event> m_events;
    OfflineSimulation& m_offlineSimulation;
    std::mutex m_policyLock;
    SocketConnectPolicy m_policy;
    ScheduleRetry m_scheduleRetry;
    std::shared_ptr<Life> m_life;
    bool m_releasing = false;
    SocketTokenSupply m_tokens;
    SocketServerEvents m_serverEvents;
};

} // namespace orvane

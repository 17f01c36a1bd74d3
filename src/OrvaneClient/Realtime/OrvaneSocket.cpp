/*
 * Joins a Socket.IO client to a channel of events: the policy answers each change with a list of
 * commands, run carries them out on the client, and the client's handlers report the outcome to
 * the policy and the token supply and publish it. An owner's connect, a flip of the offline
 * switch, a due retry and a refused handshake take the same path: ask the policy under its lock,
 * let the lock go, then run the commands. Deferred work reaches the socket through a weak
 * reference to Life, so it does nothing once the socket is gone.
 */
#include "OrvaneClient/Realtime/OrvaneSocket.h"

#include "OrvaneClient/Network/OfflineSimulation.h"
#include "OrvaneClient/Realtime/SocketEventText.h"
#include "OrvanePlatform/SystemClock.h"
#include "OrvanePlatform/ThreadContext.h"

#include <QJsonDocument>
#include <QMetaObject>
#include <QThread>
#include <QTimer>

#include <cmath>
#include <utility>

namespace orvane {

namespace {
const QString kRecordingID = QStringLiteral("recording_id");

// An empty list, or a first item that is not a string, gives the fallback; an empty string counts
// as text and is returned as it is.
QString firstText(const QJsonArray& items, const QString& fallback)
{
    return !items.isEmpty() && items.first().isString() ? items.first().toString() : fallback;
}
} // namespace

QString OrvaneSocket::OrvaneSocketError::description() const
{
    return QStringLiteral("Socket is not connected");
}

OrvaneSocket::ScheduleRetry OrvaneSocket::defaultScheduleRetry()
{
    // The retry comes back to the thread that scheduled it, where the client lives.
    return [](double delaySeconds, std::function<void()> work) {
        // Scaled before rounding so that fractions of a second survive: a delay of 2.5 waits 2500
        // ms.
        QTimer::singleShot(std::chrono::milliseconds(qint64(std::llround(delaySeconds * 1000.0))), threadContext(),
                           std::move(work));
    };
}

Clock& OrvaneSocket::defaultClock()
{
    return SystemClock::uptime();
}

// The callbacks given to m_tokens and m_serverEvents use this but are not run by the code here.
// The client is made in the body, so handlers can be installed only after it, and the offline
// observer is registered last, when everything it may reach exists.
OrvaneSocket::OrvaneSocket(const Configuration& configuration, bool verboseLogging, bool reconnects,
                           std::optional<QString> clientVersion, std::optional<QString> clientPlatform,
                           OfflineSimulation& offlineSimulation, ScheduleRetry scheduleRetry, Clock& clock)
    : m_events(ChannelPolicy::keepNewest(256)),
      m_offlineSimulation(offlineSimulation),
      m_scheduleRetry(std::move(scheduleRetry)),
      m_life(std::make_shared<Life>(Life{this})),
      m_tokens(
          m_life, [this](const QString& line) { log(line); },
          [this](const QString& token) {
              // Takes the lock that guards the policy's decisions, so a command list is not built
              // while the token is being replaced. Code that holds m_policyLock must therefore not
              // call into m_tokens.
              std::lock_guard lock(m_policyLock);
              m_policy.token = token;
          }),
      m_serverEvents([this](Event::Value value) { publish(std::move(value)); }, [this](const QString& line) { log(line); })
{
    SocketIoClient::Options options;
    options.log = verboseLogging;
    options.reconnects = reconnects;
    // The fully encoded form is plain ASCII, as a header value needs.
    options.extraHeaders.append({"Origin", configuration.frontendURL.toString(QUrl::FullyEncoded).toUtf8()});
    if (clientVersion)
        options.extraHeaders.append({"X-Client-Version", clientVersion->toUtf8()});
    if (clientPlatform)
        options.extraHeaders.append({"X-Client-Platform", clientPlatform->toUtf8()});
    m_client = std::make_unique<SocketIoClient>(configuration.socketURL, options, clock);
    // log looks up m_logger for each line, so a logger set after construction receives the
    // client's lines too.
    m_client->setLogSink([this](const QString& line) { log(line); });

    // Set without the lock, because no handler or observer is registered yet that could reach the
    // policy.
    m_policy.ownsReconnect = reconnects;
    m_policy.offline = offlineSimulation.isOffline();

    installHandlers();

    // home is looked up on the constructing thread. The observer captures weak instead of this,
    // because a notice may still be on its way when the socket is destroyed.
    std::weak_ptr<Life> weak = m_life;
    QObject* home = threadContext();
    m_offlineSimulation.addObserver(this, [weak, home](bool offline) {
        // The switch may flip on another thread; the socket lives on its own.
        if (QThread::currentThread() == home->thread()) {
            if (const auto life = weak.lock())
                life->socket->simulatedOfflineChanged(offline);
            return;
        }
        // Queued, so weak is locked when the notice is delivered on the home thread, not when the
        // switch flips; a socket destroyed in between is skipped.
        QMetaObject::invokeMethod(
            home,
            [weak, offline] {
                if (const auto life = weak.lock())
                    life->socket->simulatedOfflineChanged(offline);
            },
            Qt::QueuedConnection);
    });
}

OrvaneSocket::OrvaneSocket(const Configuration& configuration, std::optional<QString> clientVersion,
                           std::optional<QString> clientPlatform, OfflineSimulation& offlineSimulation)
    : OrvaneSocket(configuration, false, false, std::move(clientVersion), std::move(clientPlatform), offlineSimulation)
{
}

OrvaneSocket::~OrvaneSocket()
{
    // The order matters. The observer and the Life reference go first, so later notices and
    // retries find no socket. m_releasing is set before the client closes, so a disconnect raised
    // by the closing is neither logged nor published. The channel ends last.
    m_offlineSimulation.removeObserver(this);
    m_life.reset();
    // The handlers stay quiet from here: the owner is letting go.
    m_releasing = true;
    m_client->leaveNamespace();
    m_client->closeTransport();
    m_events.finish();
}

void OrvaneSocket::log(const QString& text) const
{
    if (m_logger && !m_releasing)
        m_logger(text);
}

void OrvaneSocket::publish(Event::Value value)
{
    if (!m_releasing)
        m_events.send(Event{std::move(value)});
}

bool OrvaneSocket::socketActive() const
{
    // An attempt still under way counts as active, so the policy is told the same for it as for an
    // open connection when the offline switch flips.
    const auto status = m_client->status();
    return status == SocketIoClient::Status::connected || status == SocketIoClient::Status::connecting;
}

bool OrvaneSocket::isConnected() const
{
    return m_client->status() == SocketIoClient::Status::connected;
}

void OrvaneSocket::setTokenSource(TokenSource source)
{
    m_tokens.setSource(std::move(source));
    // With no source left, the client's payload source is taken away as well, so its own
    // reconnections stop asking m_tokens.
    if (!m_tokens.hasSource()) {
        m_client->setPayloadSource({});
        return;
    }
    // The client belongs to this socket and asks only while it lives.
    m_client->setPayloadSource([this](SocketIoClient::PayloadAnswer answer) { m_tokens.supply(std::move(answer)); });
}

void OrvaneSocket::connect(const QString& token)
{
    // The supply gets the owner's token before the policy decides, so it is in place by the time
    // run starts the attempt.
    m_tokens.ownerConnects(token);
    SocketConnectPolicy::Commands commands;
    {
        std::lock_guard lock(m_policyLock);
        commands = m_policy.connect(token);
    }
    // This reason is more than log text: run compares it with "app" to tell the owner's connect
    // from other attempts, so the two literals must stay the same.
    run(commands, QStringLiteral("app"));
}

void OrvaneSocket::disconnect()
{
    log(QStringLiteral("socket emit: disconnect"));
    // The namespace is left before the transport closes, because leaving is a Socket.IO message
    // and needs an open transport to travel over.
    m_client->leaveNamespace();
    m_client->closeTransport();
}

void OrvaneSocket::simulatedOfflineChanged(bool offline)
{
    // Read before the lock is taken, so the client is not called while the policy is locked.
    const bool active = socketActive();
    SocketConnectPolicy::Commands commands;
    {
        std::lock_guard lock(m_policyLock);
        commands = m_policy.simulatedOfflineChanged(offline, active);
    }
    run(commands, offline ? QStringLiteral("simulated-offline") : QStringLiteral("simulated-offline-ended"));
}

// attempt is the number the policy put in its scheduleRetry command, handed back unchanged so that
// the policy can match the retry to its present state. Whether anything happens depends on the
// commands it returns; an empty list does nothing.
void OrvaneSocket::retryAfterRefusal(std::int64_t attempt)
{
    SocketConnectPolicy::Commands commands;
    {
        std::lock_guard lock(m_policyLock);
        commands = m_policy.retry(attempt);
    }
    run(commands, QStringLiteral("auth-refusal-retry-%1").arg(attempt));
}

// Carries out the commands in the order the policy listed them. Call it without m_policyLock: the
// connect handler and the token callback take that lock, and a std::mutex cannot be locked twice
// by one thread.
void OrvaneSocket::run(const SocketConnectPolicy::Commands& commands, const QString& reason)
{
    using Kind = SocketConnectPolicy::Command::Kind;
    for (const auto& command : commands) {
        switch (command.kind) {
        case Kind::connect:
            // Only the owner's own connect carries a token it has just asked for.
            log(QStringLiteral("socket emit: connect url=%1 (with token) reason=%2 status=%3")
                    .arg(m_client->url().toString(), reason, SocketIoClient::statusText(m_client->status())));
            // The supply hears of the attempt before the client starts it, so it is ready if the
            // client asks for a payload. The flag is true for the owner's connect; a retry such as
            // "auth-refusal-retry-2" or the end of simulated offline passes false.
            m_tokens.attemptStarts(command.text, reason == QLatin1String("app"));
            m_client->connectWithPayload(QJsonObject{{QStringLiteral("token"), command.text}});
            break;
        case Kind::report:
            log(QStringLiteral("socket connect refused: ") + command.text);
            // The consumer sees the same kind of event as for a lost connection. After a refused
            // handshake it follows the ServerError that handleServerError has already published.
            publish(Event::Disconnected{command.text});
            break;
        case Kind::scheduleRetry: {
            // The log shows whole seconds, cut off rather than rounded, so 2.5 appears as 2s; the
            // scheduler still gets the exact delay.
            log(QStringLiteral("socket: handshake refused — retrying authenticated in %1s (attempt %2)")
                    .arg(QString::number(qint64(command.delaySeconds)), QString::number(command.attempt)));
            std::weak_ptr<Life> weak = m_life;
            // Copied out of the command, because the list that command refers to is gone by the
            // time the retry runs.
            const std::int64_t attempt = command.attempt;
            m_scheduleRetry(command.delaySeconds, [weak, attempt] {
                if (const auto life = weak.lock())
                    life->socket->retryAfterRefusal(attempt);
            });
            break;
        }
        case Kind::leaveNamespace:
            log(QStringLiteral("socket: leaving namespace (%1)").arg(reason));
            m_client->leaveNamespace();
            break;
        case Kind::closeTransport:
            log(QStringLiteral("socket: closing transport (%1)").arg(reason));
            m_client->closeTransport();
            break;
        }
    }
}

void OrvaneSocket::join(const QString& recordingID)
{
    // Like pause, resume and stop, this does not look at the connection status before handing the
    // event to the client; a caller that cares asks isConnected first.
    log(QStringLiteral("socket emit: join recording=") + recordingID);
    m_client->emitEvent(QStringLiteral("join"), QJsonObject{{kRecordingID, recordingID}});
}

void OrvaneSocket::pause(const QString& recordingID)
{
    log(QStringLiteral("socket emit: pause recording=") + recordingID);
    m_client->emitEvent(QStringLiteral("pause"), QJsonObject{{kRecordingID, recordingID}});
}

void OrvaneSocket::resume(const QString& recordingID)
{
    log(QStringLiteral("socket emit: resume recording=") + recordingID);
    m_client->emitEvent(QStringLiteral("resume"), QJsonObject{{kRecordingID, recordingID}});
}

void OrvaneSocket::stop(const QString& recordingID, const std::optional<QString>& userNotes)
{
    // The log tells that notes are present but leaves out their text.
    log(QStringLiteral("socket emit: stop recording=") + recordingID + (userNotes ? QStringLiteral(" (with notes)") : QString()));
    QJsonObject item{{kRecordingID, recordingID}};
    // Without notes the key is missing altogether, whereas an empty note is still sent as an empty
    // string.
    if (userNotes)
        item.insert(QStringLiteral("user_notes"), *userNotes);
    m_client->emitEvent(QStringLiteral("stop"), item);
}

void OrvaneSocket::emitChunk(const QString& recordingID, std::int64_t chunkNumber, std::int64_t segmentNumber,
                             std::int64_t durationMs, const QString& mimeType, const QByteArray& audio)
{
    // The audio travels beside the JSON object, since QJsonObject cannot hold raw bytes. The casts
    // matter where std::int64_t is long: QJsonValue takes qint64, which is long long, and a plain
    // long would be ambiguous between its constructors. Chunks are not logged here, unlike the
    // recording commands.
    m_client->emitEvent(QStringLiteral("audio_chunk"),
                        QJsonObject{{kRecordingID, recordingID},
                                    {QStringLiteral("chunk_num"), qint64(chunkNumber)},
                                    {QStringLiteral("segment_number"), qint64(segmentNumber)},
                                    {QStringLiteral("duration_ms"), qint64(durationMs)},
                                    {QStringLiteral("mime_type"), mimeType}},
                        {{QStringLiteral("audio"), audio}});
}

void OrvaneSocket::emitChunk(const QString& recordingID, std::int64_t chunkNumber, std::int64_t segmentNumber,
                             std::int64_t durationMs, const QByteArray& audio)
{
    // Audio given without a type is declared as audio/mp4, so bytes in another format must go
    // through the longer overload.
    emitChunk(recordingID, chunkNumber, segmentNumber, durationMs, QStringLiteral("audio/mp4"), audio);
}

QString OrvaneSocket::describe(const QJsonArray& items)
{
    return SocketEventText::describe(items);
}

QString OrvaneSocket::describe(const QJsonObject& payload)
{
    return SocketEventText::describe(payload);
}

QString OrvaneSocket::describe(const QJsonValue& value)
{
    return SocketEventText::describe(value);
}

std::optional<OrvaneSocket::Event> OrvaneSocket::makeInputEvent(const QString& name, const QJsonObject& payload)
{
    return SocketServerEvents::makeInputEvent(name, payload);
}

OrvaneSocket::EnvelopeParse OrvaneSocket::parseUserDataEnvelope(const QJsonArray& items)
{
    return SocketServerEvents::parseUserDataEnvelope(items);
}

void OrvaneSocket::handleServerError(const QJsonArray& items, bool handshakeRefused)
{
    // Only an object in first place counts as the payload. For an empty list or a bare string such
    // as "denied", the message becomes "unknown server error", the code is absent and this log
    // line shows {}; the lifecycle handler's line still describes the items as they came.
    const std::optional<QJsonObject> payload =
        !items.isEmpty() && items.first().isObject() ? std::optional<QJsonObject>(items.first().toObject()) : std::nullopt;
    const QString message = payload ? SocketServerEvents::stringField(*payload, "message").value_or(QStringLiteral("unknown server error"))
                                    : QStringLiteral("unknown server error");
    log(QStringLiteral("socket recv error") + (handshakeRefused ? QStringLiteral(" (handshake refused)") : QString()) +
        QStringLiteral(": ") + message + QStringLiteral("; rawData=") + (payload ? describe(*payload) : QStringLiteral("{}")));
    // Sent for refusals and other errors alike, and before any command runs, so the consumer
    // learns of the error ahead of what the policy does about it. The lifecycle handler has
    // already published a ClientError for the same occurrence.
    publish(Event::ServerError{message, payload ? SocketServerEvents::stringField(*payload, "code") : std::nullopt,
                               handshakeRefused});
    if (!handshakeRefused)
        return;
    // The supply must know that the token was refused before the policy's commands can start
    // another attempt; otherwise the source could not be told which token to replace.
    m_tokens.refused();
    SocketConnectPolicy::Commands commands;
    {
        std::lock_guard lock(m_policyLock);
        commands = m_policy.handshakeRefused();
    }
    run(commands, QStringLiteral("handshake-refused"));
}

void OrvaneSocket::installHandlers()
{
    // The client is owned by this socket and runs its handlers only while it
    // lives, so the handlers may use this; m_releasing silences them at the end.
    // Both groups listen to "error": the lifecycle log runs before the server's refusal.
    installLifecycleHandlers();
    m_client->on(QStringLiteral("error"), [this](const SocketIoClient::EventData& d) {
        if (m_releasing)
            return;
        // Only the server's refusal of the handshake counts toward the retry
        // limit. A transport that failed while connecting is the network's
        // doing: a socket that reconnects by itself keeps trying for as long
        // as it lives, and one that does not reports the disconnect.
        handleServerError(d.items, d.handshakeRefusal);
    });
    m_serverEvents.install(*m_client);
}

void OrvaneSocket::installLifecycleHandlers()
{
    using Data = SocketIoClient::EventData;
    SocketIoClient& client = *m_client;
    client.on(QStringLiteral("connect"), [this](const Data&) {
        if (m_releasing)
            return;
        // The policy and the supply are brought up to date before Connected is published, so a
        // consumer that reacts to the event finds both settled. The inner block frees the lock
        // before m_tokens is called, since the supply's token callback takes the same lock.
        log(QStringLiteral("socket lifecycle: connect (status=%1)").arg(SocketIoClient::statusText(m_client->status())));
        {
            std::lock_guard lock(m_policyLock);
            m_policy.didConnect();
        }
        m_tokens.connected();
        publish(Event::Connected{});
    });
    // There is no early return on m_releasing here: the attempt is ended during teardown too,
    // while log and publish drop their output by themselves.
    client.on(QStringLiteral("disconnect"), [this](const Data& d) {
        const QString reason = firstText(d.items, QStringLiteral("unknown"));
        // An attempt that ended serves no longer: the next one asks anew.
        m_tokens.attemptEnded();
        log(QStringLiteral("socket lifecycle: disconnect reason=") + reason);
        publish(Event::Disconnected{reason});
    });
    // From here on, the reconnect, status and heartbeat notices are written to the log and publish
    // no event.
    client.on(QStringLiteral("reconnect"),
              [this](const Data& d) { log(QStringLiteral("socket lifecycle: reconnect data=") + describe(d.items)); });
    client.on(QStringLiteral("reconnectAttempt"),
              [this](const Data& d) { log(QStringLiteral("socket lifecycle: reconnectAttempt data=") + describe(d.items)); });
    client.on(QStringLiteral("statusChange"),
              [this](const Data& d) { log(QStringLiteral("socket lifecycle: statusChange data=") + describe(d.items)); });
    client.on(QStringLiteral("error"), [this](const Data& d) {
        const QString message = firstText(d.items, QStringLiteral("transport error"));
        // Two errors leave the attempt alone: a refusal, which handleServerError passes to
        // m_tokens.refused() next, and an error on a live connection, where the attempt has
        // already succeeded.
        if (!d.handshakeRefusal && m_client->status() != SocketIoClient::Status::connected)
            m_tokens.attemptEnded();
        log(QStringLiteral("socket lifecycle: error ") + message + QStringLiteral("; rawData=") + describe(d.items));
        publish(Event::ClientError{message});
    });
    client.on(QStringLiteral("ping"), [this](const Data&) { log(QStringLiteral("socket lifecycle: ping")); });
    client.on(QStringLiteral("pong"), [this](const Data&) { log(QStringLiteral("socket lifecycle: pong")); });
}

} // namespace orvane

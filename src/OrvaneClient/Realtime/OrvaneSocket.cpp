#include "OrvaneClient/Realtime/OrvaneSocket.h"

#include "OrvaneClient/Network/OfflineSimulation.h"
#include "OrvaneClient/Realtime/AckPayload.h"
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

std::optional<QString> optionalString(const QJsonObject& object, const char* key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

QString kindName(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Null:
        return QStringLiteral("null");
    case QJsonValue::Bool:
        return QStringLiteral("bool");
    case QJsonValue::Double:
        return QStringLiteral("number");
    case QJsonValue::String:
        return QStringLiteral("string");
    case QJsonValue::Array:
        return QStringLiteral("array");
    case QJsonValue::Object:
        return QStringLiteral("object");
    case QJsonValue::Undefined:
        break;
    }
    return QStringLiteral("none");
}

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
        QTimer::singleShot(std::chrono::milliseconds(qint64(std::llround(delaySeconds * 1000.0))), threadContext(),
                           std::move(work));
    };
}

Clock& OrvaneSocket::defaultClock()
{
    return SystemClock::uptime();
}

OrvaneSocket::OrvaneSocket(const Configuration& configuration, bool verboseLogging, bool reconnects,
                           std::optional<QString> clientVersion, std::optional<QString> clientPlatform,
                           OfflineSimulation& offlineSimulation, ScheduleRetry scheduleRetry, Clock& clock)
    : m_events(ChannelPolicy::keepNewest(256)),
      m_offlineSimulation(offlineSimulation),
      m_scheduleRetry(std::move(scheduleRetry)),
      m_life(std::make_shared<Life>(Life{this}))
{
    SocketIoClient::Options options;
    options.log = verboseLogging;
    options.reconnects = reconnects;
    options.extraHeaders.append({"Origin", configuration.frontendURL.toString(QUrl::FullyEncoded).toUtf8()});
    if (clientVersion)
        options.extraHeaders.append({"X-Client-Version", clientVersion->toUtf8()});
    if (clientPlatform)
        options.extraHeaders.append({"X-Client-Platform", clientPlatform->toUtf8()});
    m_client = std::make_unique<SocketIoClient>(configuration.socketURL, options, clock);
    m_client->setLogSink([this](const QString& line) { log(line); });

    m_policy.ownsReconnect = reconnects;
    m_policy.offline = offlineSimulation.isOffline();

    installHandlers();

    std::weak_ptr<Life> weak = m_life;
    QObject* home = threadContext();
    m_offlineSimulation.addObserver(this, [weak, home](bool offline) {
        // The switch may flip on another thread; the socket lives on its own.
        if (QThread::currentThread() == home->thread()) {
            if (const auto life = weak.lock())
                life->socket->simulatedOfflineChanged(offline);
            return;
        }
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
    const auto status = m_client->status();
    return status == SocketIoClient::Status::connected || status == SocketIoClient::Status::connecting;
}

bool OrvaneSocket::isConnected() const
{
    return m_client->status() == SocketIoClient::Status::connected;
}

void OrvaneSocket::setTokenSource(TokenSource source)
{
    m_tokenSource = std::move(source);
    if (!m_tokenSource) {
        m_client->setPayloadSource({});
        return;
    }
    // The client belongs to this socket and asks only while it lives.
    m_client->setPayloadSource([this](SocketIoClient::PayloadAnswer answer) { supplyToken(std::move(answer)); });
}

void OrvaneSocket::supplyToken(SocketIoClient::PayloadAnswer answer)
{
    // The token the owner has just asked for and connected with serves the
    // attempt it started; every later attempt asks anew.
    if (const std::optional<QString> fresh = std::exchange(m_freshToken, std::nullopt); fresh && !m_refusedToken) {
        m_attemptToken = fresh;
        answer(std::nullopt);
        return;
    }
    fetchToken(m_life, m_tokenSource, m_refusedToken, std::move(answer));
}

QCoro::Task<void> OrvaneSocket::fetchToken(std::weak_ptr<Life> weak, TokenSource source, std::optional<QString> refused,
                                           SocketIoClient::PayloadAnswer answer)
{
    QString token;
    QString failure;
    try {
        token = co_await source(std::move(refused));
    } catch (const std::exception& error) {
        failure = describeError(error);
    } catch (...) {
        failure = QStringLiteral("unknown error");
    }
    const std::shared_ptr<Life> life = weak.lock();
    if (!life)
        co_return;
    OrvaneSocket& socket = *life->socket;
    if (token.isEmpty()) {
        if (failure.isEmpty())
            failure = QStringLiteral("empty token");
        socket.log(QStringLiteral("socket: no valid token for this attempt — ") + failure +
                   QStringLiteral("; trying the last one"));
        answer(std::nullopt);
        co_return;
    }
    {
        std::lock_guard lock(socket.m_policyLock);
        socket.m_policy.token = token;
    }
    socket.m_attemptToken = token;
    answer(QJsonObject{{QStringLiteral("token"), token}});
}

void OrvaneSocket::connect(const QString& token)
{
    m_freshToken = token;
    m_refusedToken.reset();
    SocketConnectPolicy::Commands commands;
    {
        std::lock_guard lock(m_policyLock);
        commands = m_policy.connect(token);
    }
    run(commands, QStringLiteral("app"));
}

void OrvaneSocket::disconnect()
{
    log(QStringLiteral("socket emit: disconnect"));
    m_client->leaveNamespace();
    m_client->closeTransport();
}

void OrvaneSocket::simulatedOfflineChanged(bool offline)
{
    const bool active = socketActive();
    SocketConnectPolicy::Commands commands;
    {
        std::lock_guard lock(m_policyLock);
        commands = m_policy.simulatedOfflineChanged(offline, active);
    }
    run(commands, offline ? QStringLiteral("simulated-offline") : QStringLiteral("simulated-offline-ended"));
}

void OrvaneSocket::retryAfterRefusal(std::int64_t attempt)
{
    SocketConnectPolicy::Commands commands;
    {
        std::lock_guard lock(m_policyLock);
        commands = m_policy.retry(attempt);
    }
    run(commands, QStringLiteral("auth-refusal-retry-%1").arg(attempt));
}

void OrvaneSocket::run(const SocketConnectPolicy::Commands& commands, const QString& reason)
{
    using Kind = SocketConnectPolicy::Command::Kind;
    for (const auto& command : commands) {
        switch (command.kind) {
        case Kind::connect:
            // Only the owner's own connect carries a token it has just asked for.
            if (reason != QLatin1String("app"))
                m_freshToken.reset();
            log(QStringLiteral("socket emit: connect url=%1 (with token) reason=%2 status=%3")
                    .arg(m_client->url().toString(), reason, SocketIoClient::statusText(m_client->status())));
            m_attemptToken = command.text;
            m_client->connectWithPayload(QJsonObject{{QStringLiteral("token"), command.text}});
            break;
        case Kind::report:
            log(QStringLiteral("socket connect refused: ") + command.text);
            publish(Event::Disconnected{command.text});
            break;
        case Kind::scheduleRetry: {
            log(QStringLiteral("socket: handshake refused — retrying authenticated in %1s (attempt %2)")
                    .arg(QString::number(qint64(command.delaySeconds)), QString::number(command.attempt)));
            std::weak_ptr<Life> weak = m_life;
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
    log(QStringLiteral("socket emit: stop recording=") + recordingID + (userNotes ? QStringLiteral(" (with notes)") : QString()));
    QJsonObject item{{kRecordingID, recordingID}};
    if (userNotes)
        item.insert(QStringLiteral("user_notes"), *userNotes);
    m_client->emitEvent(QStringLiteral("stop"), item);
}

void OrvaneSocket::emitChunk(const QString& recordingID, std::int64_t chunkNumber, std::int64_t segmentNumber,
                             std::int64_t durationMs, const QString& mimeType, const QByteArray& audio)
{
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
    emitChunk(recordingID, chunkNumber, segmentNumber, durationMs, QStringLiteral("audio/mp4"), audio);
}

QString OrvaneSocket::describe(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        return QStringLiteral("null");
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double: {
        const qint64 sentinel = std::numeric_limits<qint64>::min();
        const qint64 integer = value.toInteger(sentinel);
        return integer != sentinel ? QString::number(integer) : QString::number(value.toDouble(), 'g', 17);
    }
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Array: {
        QStringList parts;
        for (const QJsonValue& item : value.toArray())
            parts << describe(item);
        return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
    }
    case QJsonValue::Object:
        return describe(value.toObject());
    }
    return QString();
}

QString OrvaneSocket::describe(const QJsonArray& items)
{
    if (items.isEmpty())
        return QStringLiteral("[]");
    if (items.size() == 1)
        return describe(items.first());
    return describe(QJsonValue(items));
}

QString OrvaneSocket::describe(const QJsonObject& payload)
{
    // QJsonObject keeps its keys in ascending order.
    QStringList parts;
    for (auto it = payload.constBegin(); it != payload.constEnd(); ++it)
        parts << it.key() + QLatin1Char('=') + describe(it.value());
    return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
}

std::optional<OrvaneSocket::Event> OrvaneSocket::makeInputEvent(const QString& name, const QJsonObject& payload)
{
    const QJsonValue statusValue = payload.value(QLatin1String("status"));
    const std::optional<InputStatus> status =
        statusValue.isString() ? std::optional<InputStatus>(InputStatus::fromRawValue(statusValue.toString())) : std::nullopt;
    if (name == QLatin1String("recording_updated")) {
        if (const auto id = optionalString(payload, "recording_id"))
            return Event{Event::RecordingUpdated{*id, status}};
        return std::nullopt;
    }
    if (name == QLatin1String("input_updated")) {
        if (const auto id = optionalString(payload, "input_id"))
            return Event{Event::InputUpdated{*id, status}};
    }
    return std::nullopt;
}

OrvaneSocket::EnvelopeParse OrvaneSocket::parseUserDataEnvelope(const QJsonArray& items)
{
    if (items.isEmpty())
        return {std::nullopt, QStringLiteral("none")};
    const QJsonValue first = items.first();
    const QString shape = kindName(first);
    if (!first.isObject())
        return {std::nullopt, shape};
    const QJsonObject envelope = first.toObject();
    const QJsonValue version = envelope.value(QLatin1String("version"));
    if (!version.isDouble() || std::trunc(version.toDouble()) != 1.0)
        return {std::nullopt, shape};
    const QJsonValue topicsValue = envelope.value(QLatin1String("topics"));
    if (!topicsValue.isArray())
        return {std::nullopt, shape};
    QList<RealtimeTopic> topics;
    for (const QJsonValue& topic : topicsValue.toArray()) {
        if (!topic.isString())
            return {std::nullopt, shape};
        topics << RealtimeTopic::fromRawValue(topic.toString());
    }
    return {topics, QString()};
}

void OrvaneSocket::handleServerError(const QJsonArray& items, bool handshakeRefused)
{
    const std::optional<QJsonObject> payload =
        !items.isEmpty() && items.first().isObject() ? std::optional<QJsonObject>(items.first().toObject()) : std::nullopt;
    const QString message = payload ? optionalString(*payload, "message").value_or(QStringLiteral("unknown server error"))
                                    : QStringLiteral("unknown server error");
    log(QStringLiteral("socket recv error") + (handshakeRefused ? QStringLiteral(" (handshake refused)") : QString()) +
        QStringLiteral(": ") + message + QStringLiteral("; rawData=") + (payload ? describe(*payload) : QStringLiteral("{}")));
    publish(Event::ServerError{message, payload ? optionalString(*payload, "code") : std::nullopt});
    if (!handshakeRefused)
        return;
    // The server no longer takes this token: the next attempt asks for
    // another instead of sending it again.
    if (m_tokenSource && m_attemptToken)
        m_refusedToken = m_attemptToken;
    SocketConnectPolicy::Commands commands;
    {
        std::lock_guard lock(m_policyLock);
        commands = m_policy.handshakeRefused();
    }
    run(commands, QStringLiteral("handshake-refused"));
}

void OrvaneSocket::reportMalformedEnvelope(const QString& shape)
{
    std::optional<QString> warning;
    {
        std::lock_guard lock(m_reporterLock);
        warning = m_reporter.report(shape);
    }
    if (warning)
        log(*warning);
}

void OrvaneSocket::installHandlers()
{
    // The client is owned by this socket and runs its handlers only while it
    // lives, so the handlers may use this; m_releasing silences them at the end.
    // Both groups listen to "error": the lifecycle log runs before the server's refusal.
    installLifecycleHandlers();
    installRecordingHandlers();
    installChangeHandlers();
}

void OrvaneSocket::installLifecycleHandlers()
{
    using Data = SocketIoClient::EventData;
    SocketIoClient& client = *m_client;
    client.on(QStringLiteral("connect"), [this](const Data&) {
        if (m_releasing)
            return;
        log(QStringLiteral("socket lifecycle: connect (status=%1)").arg(SocketIoClient::statusText(m_client->status())));
        {
            std::lock_guard lock(m_policyLock);
            m_policy.didConnect();
        }
        m_refusedToken.reset();
        m_freshToken.reset();
        publish(Event::Connected{});
    });
    client.on(QStringLiteral("disconnect"), [this](const Data& d) {
        const QString reason = firstText(d.items, QStringLiteral("unknown"));
        // An attempt that ended serves no longer: the next one asks anew.
        m_freshToken.reset();
        log(QStringLiteral("socket lifecycle: disconnect reason=") + reason);
        publish(Event::Disconnected{reason});
    });
    client.on(QStringLiteral("reconnect"),
              [this](const Data& d) { log(QStringLiteral("socket lifecycle: reconnect data=") + describe(d.items)); });
    client.on(QStringLiteral("reconnectAttempt"),
              [this](const Data& d) { log(QStringLiteral("socket lifecycle: reconnectAttempt data=") + describe(d.items)); });
    client.on(QStringLiteral("statusChange"),
              [this](const Data& d) { log(QStringLiteral("socket lifecycle: statusChange data=") + describe(d.items)); });
    client.on(QStringLiteral("error"), [this](const Data& d) {
        const QString message = firstText(d.items, QStringLiteral("transport error"));
        if (!d.handshakeRefusal && m_client->status() != SocketIoClient::Status::connected)
            m_freshToken.reset();
        log(QStringLiteral("socket lifecycle: error ") + message + QStringLiteral("; rawData=") + describe(d.items));
        publish(Event::ClientError{message});
    });
    client.on(QStringLiteral("ping"), [this](const Data&) { log(QStringLiteral("socket lifecycle: ping")); });
    client.on(QStringLiteral("pong"), [this](const Data&) { log(QStringLiteral("socket lifecycle: pong")); });
}

void OrvaneSocket::installRecordingHandlers()
{
    using Data = SocketIoClient::EventData;
    SocketIoClient& client = *m_client;
    client.on(QStringLiteral("ack"), [this](const Data& d) {
        if (d.items.isEmpty() || !d.items.first().isObject())
            return;
        const AckParseResult result = AckPayload::parse(d.items.first().toObject());
        if (const auto* delivery = std::get_if<AckDelivery>(&result))
            publish(Event::Ack{*delivery});
        else
            publish(Event::SegmentMismatch{std::get<SegmentRejection>(result)});
    });
    client.on(QStringLiteral("error"), [this](const Data& d) {
        if (m_releasing)
            return;
        // Only the server's refusal of the handshake counts toward the retry
        // limit. A transport that failed while connecting is the network's
        // doing: a socket that reconnects by itself keeps trying for as long
        // as it lives, and one that does not reports the disconnect.
        handleServerError(d.items, d.handshakeRefusal);
    });
    client.on(QStringLiteral("status"), [this](const Data& d) {
        if (d.items.isEmpty() || !d.items.first().isObject())
            return;
        const QJsonObject payload = d.items.first().toObject();
        log(QStringLiteral("socket recv status: ") + describe(payload));
        publish(Event::Status{InputStatus::fromRawValue(optionalString(payload, "input_status").value_or(QString())),
                              optionalString(payload, "input_id").value_or(QString())});
    });
    client.on(QStringLiteral("job_update"), [this](const Data& d) {
        if (d.items.isEmpty() || !d.items.first().isObject())
            return;
        const QJsonObject payload = d.items.first().toObject();
        log(QStringLiteral("socket recv job_update: ") + describe(payload));
        const std::optional<QString> status = optionalString(payload, "status");
        publish(Event::JobUpdate{optionalString(payload, "note_id"), optionalString(payload, "processing_step"),
                                 status ? std::optional<JobStatus>(JobStatus::fromRawValue(*status)) : std::nullopt,
                                 optionalString(payload, "job_type"), optionalString(payload, "error"),
                                 optionalString(payload, "session_id")});
    });
}

void OrvaneSocket::installChangeHandlers()
{
    using Data = SocketIoClient::EventData;
    SocketIoClient& client = *m_client;
    for (const QString& name : {QStringLiteral("recording_updated"), QStringLiteral("input_updated")}) {
        client.on(name, [this, name](const Data& d) {
            const QJsonObject payload =
                !d.items.isEmpty() && d.items.first().isObject() ? d.items.first().toObject() : QJsonObject();
            log(QStringLiteral("socket recv ") + name + QStringLiteral(": ") + describe(payload));
            if (auto event = makeInputEvent(name, payload))
                publish(std::move(event->value));
        });
    }
    client.on(QStringLiteral("user_data_changed"), [this](const Data& d) {
        const EnvelopeParse parsed = parseUserDataEnvelope(d.items);
        if (!parsed.topics) {
            reportMalformedEnvelope(parsed.malformedShape);
            return;
        }
        QStringList texts;
        for (const RealtimeTopic& topic : *parsed.topics)
            texts << topic.rawValue();
        log(QStringLiteral("socket recv user_data_changed: topics=[") + texts.join(QStringLiteral(", ")) + QLatin1Char(']'));
        publish(Event::UserDataChanged{*parsed.topics});
    });
}

} // namespace orvane

/*
 * Registers handlers on a client for six server event names and turns the first item of each event
 * into a typed value for m_publish. Ack, status and job_update events are dropped when that item
 * is not an object, while the two "updated" events go on with an empty object and are published
 * only if an id is found. A user_data_changed event is either published with its topics or handed
 * to the malformed-envelope reporter. The handlers capture this object, so it must exist whenever
 * the client runs them.
 */
#include "OrvaneClient/Realtime/SocketServerEvents.h"

#include "OrvaneClient/Realtime/AckPayload.h"
#include "OrvaneClient/Realtime/SocketEventText.h"
#include "OrvaneClient/Realtime/SocketIoClient.h"

#include <QJsonValue>
#include <QStringList>

#include <cmath>
#include <utility>

namespace orvane {

namespace {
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
        // Undefined shares the word "none" with an empty item list in parseUserDataEnvelope().
        break;
    }
    return QStringLiteral("none");
}
} // namespace

void SocketServerEvents::install(SocketIoClient& client)
{
    installRecordingHandlers(client);
    installChangeHandlers(client);
}

// Only the type decides, so an empty string counts as present.
std::optional<QString> SocketServerEvents::stringField(const QJsonObject& object, const char* key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

// Only the id is required; a status that is missing or not a string is passed on as absent. For
// "input_updated", {"input_id":"i1"} gives an InputUpdated with id i1 and no status, while
// {"status":"x"} gives nothing.
std::optional<OrvaneSocketEvent> SocketServerEvents::makeInputEvent(const QString& name, const QJsonObject& payload)
{
    const QJsonValue statusValue = payload.value(QLatin1String("status"));
    const std::optional<InputStatus> status =
        statusValue.isString() ? std::optional<InputStatus>(InputStatus::fromRawValue(statusValue.toString())) : std::nullopt;
    if (name == QLatin1String("recording_updated")) {
        if (const auto id = stringField(payload, "recording_id"))
            return OrvaneSocketEvent{OrvaneSocketEvent::RecordingUpdated{*id, status}};
        return std::nullopt;
    }
    if (name == QLatin1String("input_updated")) {
        if (const auto id = stringField(payload, "input_id"))
            return OrvaneSocketEvent{OrvaneSocketEvent::InputUpdated{*id, status}};
    }
    return std::nullopt;
}

// The shape reported is the kind of the first item, not the check that failed: an object with a
// wrong version or without topics reports "object", and a bare 5 reports "number".
SocketServerEvents::EnvelopeParse SocketServerEvents::parseUserDataEnvelope(const QJsonArray& items)
{
    if (items.isEmpty())
        return {std::nullopt, QStringLiteral("none")};
    const QJsonValue first = items.first();
    const QString shape = kindName(first);
    if (!first.isObject())
        return {std::nullopt, shape};
    const QJsonObject envelope = first.toObject();
    const QJsonValue version = envelope.value(QLatin1String("version"));
    // Only the whole part of the version counts, so 1 and 1.5 pass while 0.9 and 2 fail. The
    // string "1" fails by its type.
    if (!version.isDouble() || std::trunc(version.toDouble()) != 1.0)
        return {std::nullopt, shape};
    const QJsonValue topicsValue = envelope.value(QLatin1String("topics"));
    if (!topicsValue.isArray())
        return {std::nullopt, shape};
    QList<RealtimeTopic> topics;
    for (const QJsonValue& topic : topicsValue.toArray()) {
        // One topic that is not a string rejects the whole envelope, with no partial list. An
        // empty array is well formed and gives an empty list.
        if (!topic.isString())
            return {std::nullopt, shape};
        topics << RealtimeTopic::fromRawValue(topic.toString());
    }
    return {topics, QString()};
}

void SocketServerEvents::reportMalformedEnvelope(const QString& shape)
{
    // The warning is carried out of the locked block so that m_log runs without the mutex; a log
    // sink that is slow or leads back here then cannot block on it. No warning from the reporter
    // means nothing is logged.
    std::optional<QString> warning;
    {
        std::lock_guard lock(m_reporterLock);
        warning = m_reporter.report(shape);
    }
    if (warning)
        m_log(*warning);
}

void SocketServerEvents::installRecordingHandlers(SocketIoClient& client)
{
    using Data = SocketIoClient::EventData;
    client.on(QStringLiteral("ack"), [this](const Data& d) {
        if (d.items.isEmpty() || !d.items.first().isObject())
            return;
        const AckParseResult result = AckPayload::parse(d.items.first().toObject());
        if (const auto* delivery = std::get_if<AckDelivery>(&result))
            m_publish(OrvaneSocketEvent::Ack{*delivery});
        else
            m_publish(OrvaneSocketEvent::SegmentMismatch{std::get<SegmentRejection>(result)});
    });
    client.on(QStringLiteral("status"), [this](const Data& d) {
        if (d.items.isEmpty() || !d.items.first().isObject())
            return;
        const QJsonObject payload = d.items.first().toObject();
        m_log(QStringLiteral("socket recv status: ") + SocketEventText::describe(payload));
        // Missing fields become empty strings here, so even an empty object is published as a
        // status.
        m_publish(OrvaneSocketEvent::Status{InputStatus::fromRawValue(stringField(payload, "input_status").value_or(QString())),
                              stringField(payload, "input_id").value_or(QString())});
    });
    client.on(QStringLiteral("job_update"), [this](const Data& d) {
        if (d.items.isEmpty() || !d.items.first().isObject())
            return;
        const QJsonObject payload = d.items.first().toObject();
        m_log(QStringLiteral("socket recv job_update: ") + SocketEventText::describe(payload));
        const std::optional<QString> status = stringField(payload, "status");
        // Unlike in the status event, missing fields stay absent here, so a listener can tell them
        // from empty strings.
        m_publish(OrvaneSocketEvent::JobUpdate{stringField(payload, "note_id"), stringField(payload, "processing_step"),
                                 status ? std::optional<JobStatus>(JobStatus::fromRawValue(*status)) : std::nullopt,
                                 stringField(payload, "job_type"), stringField(payload, "error"),
                                 stringField(payload, "session_id")});
    });
}

void SocketServerEvents::installChangeHandlers(SocketIoClient& client)
{
    using Data = SocketIoClient::EventData;
    for (const QString& name : {QStringLiteral("recording_updated"), QStringLiteral("input_updated")}) {
        // The name is copied into the handler because the list it refers to is gone once the loop
        // ends.
        client.on(name, [this, name](const Data& d) {
            // An empty object stands in for an unusable item, so the event is still logged before
            // makeInputEvent() turns it down for want of an id.
            const QJsonObject payload =
                !d.items.isEmpty() && d.items.first().isObject() ? d.items.first().toObject() : QJsonObject();
            m_log(QStringLiteral("socket recv ") + name + QStringLiteral(": ") + SocketEventText::describe(payload));
            if (auto event = makeInputEvent(name, payload))
                m_publish(std::move(event->value));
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
        m_log(QStringLiteral("socket recv user_data_changed: topics=[") + texts.join(QStringLiteral(", ")) + QLatin1Char(']'));
        m_publish(OrvaneSocketEvent::UserDataChanged{*parsed.topics});
    });
}

} // namespace orvane

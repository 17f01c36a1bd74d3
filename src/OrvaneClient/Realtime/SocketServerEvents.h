#pragma once

#include "OrvaneClient/Realtime/MalformedEnvelopeReporter.h"
#include "OrvaneClient/Realtime/OrvaneSocketEvent.h"
#include "OrvaneClient/Realtime/RealtimeTopic.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <functional>
#include <mutex>
#include <optional>

namespace orvane {

class SocketIoClient;

// Turns the back-end's recording and change events into socket events: the
// acknowledgements, input status, job updates, recording and input changes
// and the user-data envelopes.
class SocketServerEvents {
public:
    using Publish = std::function<void(OrvaneSocketEvent::Value)>;
    using Log = std::function<void(const QString&)>;

    SocketServerEvents(Publish publish, Log log) : m_publish(std::move(publish)), m_log(std::move(log)) {}

    // The handlers run only while client lives; its owner owns this as well.
    void install(SocketIoClient& client);

    // A string field of a payload, or nothing when absent or not a string.
    static std::optional<QString> stringField(const QJsonObject& object, const char* key);
    // "recording_updated" / "input_updated" to their event, or nothing.
    static std::optional<OrvaneSocketEvent> makeInputEvent(const QString& name, const QJsonObject& payload);
    // The topics of a well-formed envelope, or the shape of a malformed one.
    struct EnvelopeParse {
        std::optional<QList<RealtimeTopic>> topics;
        QString malformedShape;
    };
    static EnvelopeParse parseUserDataEnvelope(const QJsonArray& items);

private:
    void installRecordingHandlers(SocketIoClient& client);
    void installChangeHandlers(SocketIoClient& client);
    void reportMalformedEnvelope(const QString& shape);

    Publish m_publish;
    Log m_log;
    std::mutex m_reporterLock;
    MalformedEnvelopeReporter m_reporter;
};

} // namespace orvane

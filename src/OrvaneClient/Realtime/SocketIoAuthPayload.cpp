#include "OrvaneClient/Realtime/SocketIoAuthPayload.h"

#include <QPointer>

#include <utility>

namespace orvane {

void SocketIoAuthPayload::request(QObject* owner, std::function<bool()> stillWanted, std::function<void()> send)
{
    const quint64 request = ++m_request;
    if (!m_source) {
        send();
        return;
    }
    // This payload belongs to owner and lives exactly as long.
    QPointer<QObject> guard(owner);
    // The source may answer at once, from inside this call.
    m_source([this, guard, request, stillWanted = std::move(stillWanted),
              send = std::move(send)](std::optional<QJsonObject> payload) {
        if (!guard || request != m_request || !stillWanted())
            return;
        if (payload)
            m_payload = std::move(*payload);
        send();
    });
}

} // namespace orvane

#pragma once

#include "OrvaneClient/Realtime/SocketIoEventData.h"

#include <QHash>
#include <QJsonArray>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace orvane {

// The handlers of a Socket.IO client by event name, run in registration
// order. A handler may destroy the client that owns this table; the dispatch
// then stops at once and says so.
class SocketIoHandlerTable {
public:
    using Handler = std::function<void(const SocketIoEventData&)>;

    SocketIoHandlerTable() = default;
    ~SocketIoHandlerTable() { retire(); }
    SocketIoHandlerTable(const SocketIoHandlerTable&) = delete;
    SocketIoHandlerTable& operator=(const SocketIoHandlerTable&) = delete;

    void on(const QString& event, Handler handler);

    // Runs the handlers of a name in order; false when the owner was
    // destroyed by one of them.
    bool dispatch(const QString& event, const SocketIoEventData& data);
    bool dispatchItems(const QString& event, const QJsonArray& items);

    // The owner is going away: a dispatch under way stops after its handler.
    void retire() { *m_alive = false; }
    // False once the owner is gone; a loop that calls handlers keeps a copy.
    std::shared_ptr<const bool> lifeline() const { return m_alive; }

private:
    QHash<QString, std::vector<Handler>> m_handlers;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace orvane

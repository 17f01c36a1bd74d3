/*
 * Keeps handlers by event name and runs those of one name over a copied list, checking a shared
 * flag after each call.
 */
#include "OrvaneClient/Realtime/SocketIoHandlerTable.h"

namespace orvane {

void SocketIoHandlerTable::on(const QString& event, Handler handler)
{
    m_handlers[event].push_back(std::move(handler));
}

bool SocketIoHandlerTable::dispatch(const QString& event, const SocketIoEventData& data)
{
    const auto found = m_handlers.constFind(event);
    // True says that the owner still lives, not that a handler ran.
    if (found == m_handlers.constEnd())
        return true;
    // Handlers may register more handlers or destroy the client.
    const std::vector<Handler> handlers = *found;
    // Destroying the table inside a handler ends m_alive, so this copy keeps the flag readable.
    const std::shared_ptr<const bool> alive = m_alive;
    for (const Handler& handler : handlers) {
        handler(data);
        if (!*alive)
            return false;
    }
    return true;
}

bool SocketIoHandlerTable::dispatchItems(const QString& event, const QJsonArray& items)
{
    SocketIoEventData data;
    data.items = items;
    return dispatch(event, data);
}

} // namespace orvane

#pragma once

#include "OrvaneClient/Wire/SessionListItem.h"

#include <QHash>
#include <QString>

#include <optional>

namespace orvane {

// The last known list record of each session opened in a window of its own,
// so that a new window shows its session at once. In memory only, one per
// process, owned by the application; nothing observes it.
class SessionViewerRegistry {
public:
    std::optional<SessionListItem> record(const QString& sessionID) const
    {
        const auto it = m_sessions.constFind(sessionID);
        return it == m_sessions.cend() ? std::nullopt : std::optional(*it);
    }
    void store(const SessionListItem& session) { m_sessions.insert(session.id, session); }
    void remove(const QString& sessionID) { m_sessions.remove(sessionID); }

private:
    QHash<QString, SessionListItem> m_sessions;
};

} // namespace orvane

#pragma once

#include "OrvaneClient/Delivery/NoteSaveReporting.h"
#include "OrvaneClient/Storage/OrgScopedStore.h"
#include "OrvaneClient/Wire/SessionListItem.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QUrl>

#include <functional>

namespace orvane {

class NoteReadyAnnouncing;

// Tells the user when the back-end has finished notes while the application
// is in the background. It listens to no realtime event: it compares each
// session's ready-note count with the count seen at the previous list load,
// and announces a count that grew. A first sighting is never announced, and
// a growth seen while the application is active (or the setting is off) is
// used up: it is not announced later either.
//
// Main thread only. Every session list page the application loads goes
// through observe(); local delivery reports the files it writes through
// noteSaved().
class NoteReadyWatcher final : public OrgScopedStore, public NoteSaveReporting {
public:
    using IsEnabled = std::function<bool()>;
    using Log = std::function<void(const QString&)>;

    // The announcer must outlive the watcher. isEnabled is asked at the
    // moment of announcing, never before.
    NoteReadyWatcher(NoteReadyAnnouncing& announcer, IsEnabled isEnabled, Log log);

    // One page of the session list in the order it was delivered.
    void observe(const QList<SessionListItem>& rows, bool appIsFocused);

    void noteSaved(const QString& sessionID, const QUrl& fileURL) override;

    // Forgets every count, saved file and announcement: each session's next
    // sighting is a first sighting again.
    void reset() override;
    // Nothing to load: the counts fill again from the next lists observed.
    QCoro::Task<void> refreshForActiveOrg() override;

private:
    NoteReadyAnnouncing& m_announcer;
    IsEnabled m_isEnabled;
    Log m_log;
    QHash<QString, qint64> m_readyBySession;
    QHash<QString, QUrl> m_savedFileBySession;
    QSet<QString> m_announcedSessions;
};

} // namespace orvane

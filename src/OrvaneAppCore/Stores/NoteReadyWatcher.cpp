/*
 * Turns successive session list pages into notifications. observe() compares each row with the
 * count stored at its last sighting, then stores the new one. A saved file reaches the announcer
 * in either order: inside the announcement if it was saved first, through rememberSavedFile() if
 * it was saved afterwards.
 */
#include "OrvaneAppCore/Stores/NoteReadyWatcher.h"

#include "OrvaneAppCore/Stores/NoteReadyAnnouncing.h"

namespace orvane {

using namespace Qt::StringLiterals;

NoteReadyWatcher::NoteReadyWatcher(NoteReadyAnnouncing& announcer, IsEnabled isEnabled, Log log)
    : m_announcer(announcer),
      m_isEnabled(std::move(isEnabled)),
      m_log(std::move(log))
{
}

void NoteReadyWatcher::observe(const QList<SessionListItem>& rows, bool appIsFocused)
{
    for (const SessionListItem& row : rows) {
        const qint64 ready = row.presentation.readyNotes;
        const qint64 total = row.presentation.totalNotes;
        const auto seen = m_readyBySession.constFind(row.id);
        // With 2 stored, a row showing 3 has grown, while 2 or 1 has not. A drop to 1 is stored as
        // well, so a later 2 counts as growth again.
        const bool grew = seen != m_readyBySession.cend() && ready > *seen;
        // The setting is asked only for a growth the user could be told of.
        if (grew && !appIsFocused && (!m_isEnabled || m_isEnabled())) {
            m_announcedSessions.insert(row.id);
            if (m_log)
                m_log(u"note-ready notification session=%1 %2/%3"_s.arg(row.id, QString::number(ready), QString::number(total)));
            NoteReadyAnnouncement announcement{row.id, row.title, ready, total, std::nullopt};
            const auto saved = m_savedFileBySession.constFind(row.id);
            if (saved != m_savedFileBySession.cend())
                announcement.fileURL = *saved;
            m_announcer.announce(announcement);
        }
        // Stored even when nothing was announced. The insert comes last because the iterator above
        // reads the old count from the same hash.
        m_readyBySession.insert(row.id, ready);
    }
}

void NoteReadyWatcher::noteSaved(const QString& sessionID, const QUrl& fileURL)
{
    m_savedFileBySession.insert(sessionID, fileURL);
    if (m_announcedSessions.contains(sessionID))
        m_announcer.rememberSavedFile(sessionID, fileURL);
}

void NoteReadyWatcher::reset()
{
    m_readyBySession.clear();
    m_savedFileBySession.clear();
    m_announcedSessions.clear();
}

QCoro::Task<void> NoteReadyWatcher::refreshForActiveOrg()
{
    co_return;
}

} // namespace orvane

#pragma once

#include "OrvaneAppCore/Stores/LiveRefresh.h"
#include "OrvaneClient/Wire/NoteContent.h"
#include "OrvaneClient/Wire/SessionListItem.h"
#include "OrvanePlatform/KeyedTask.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <optional>

namespace orvane {

class Clock;
class NoteDetailPane;

// The note a session's pane shows: which of the session's notes is
// selected, its content as last fetched (the cache's copy until then), and
// the live refresh that fetches it again while the pane is on screen and the
// note is still being made. A fetch applies only while its note is still the
// selected one.
class NoteDetailSelection {
public:
    explicit NoteDetailSelection(NoteDetailPane& pane) : m_pane(pane) {}
    NoteDetailSelection(const NoteDetailSelection&) = delete;
    NoteDetailSelection& operator=(const NoteDetailSelection&) = delete;

    const std::optional<QString>& noteID() const { return m_noteID; }
    const std::optional<NoteContent>& note() const { return m_note; }
    bool loadFailed() const { return m_loadFailed; }
    // The selected note among the session's, else the session's first.
    std::optional<SessionNoteItem> item() const;
    std::optional<qsizetype> index() const;
    // The note a fresh open selects in a session's notes.
    static std::optional<QString> initialNoteID(const QList<SessionNoteItem>& notes);
    bool isSettled() const;
    // The live refresh restarts on a new key.
    QString key() const;

    void select(const std::optional<QString>& noteID);
    // A session loaded afresh starts at the note a fresh open shows.
    void selectInitial();
    void followNewerNotes();
    QCoro::Task<void> reload();
    void showRegenerating();
    void clear();

    void restartLiveRefresh();
    void stopLiveRefresh();

private:
    std::optional<NoteContent> cached(const std::optional<QString>& noteID) const;
    static QCoro::Task<void> reloadOf(QPointer<NoteDetailPane> pane);
    static QCoro::Task<LiveRefresh::Outcome> startLiveRefresh(QPointer<NoteDetailPane> pane, Clock* clock,
                                                              CancellationToken token);
    static QCoro::Task<void> liveRefreshOf(QPointer<NoteDetailPane> pane, Clock* clock, CancellationToken token);

    NoteDetailPane& m_pane;
    std::optional<QString> m_noteID;
    std::optional<NoteContent> m_note;
    bool m_loadFailed = false;
    KeyedTask<QString> m_liveRefresh;
    std::optional<QString> m_liveRefreshKey;
};

} // namespace orvane

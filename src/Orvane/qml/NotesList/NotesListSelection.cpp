/*
 * Holds the selected session's id and passes each change on to the application model, the memory
 * per scope and the listeners. The id may name a session the rows lack, so session() looks it up
 * at every call. A pending session is settled when the model announces one and again after a load.
 */
#include "NotesList/NotesListSelection.h"

#include "OrvaneAppCore/Application/AppViewModel.h"

namespace orvane {

NotesListSelection::NotesListSelection(AppViewModel& model, const SessionRowsModel& rows, QObject* parent)
    : QObject(parent),
      m_model(model),
      m_rows(rows)
{
    connect(&m_model, &AppViewModel::pendingNotesSessionIDChanged, this, [this] {
        if (m_model.pendingNotesSessionID())
            focusPendingSession();
    });
}

std::optional<SessionListItem> NotesListSelection::session() const
{
    if (!m_sessionID)
        return std::nullopt;
    return m_rows.item(*m_sessionID);
}

void NotesListSelection::select(std::optional<QString> sessionID)
{
    if (sessionID == m_sessionID)
        return;
    m_sessionID = sessionID;
    setShowsSharePanel(false);
    m_model.setSelectedNoteSessionID(sessionID);
    // Clearing is not remembered, so a scope keeps its last real choice.
    if (sessionID && m_scopeKey)
        m_remembered.insert(*m_scopeKey, *sessionID);
    Q_EMIT sessionIDChanged();
}

void NotesListSelection::rowsReplaced(bool hadSession)
{
    // The id is unchanged here, but session() now answers differently, so listeners must read it
    // again.
    if (hadSession != hasSession())
        Q_EMIT sessionIDChanged();
}

void NotesListSelection::focusPendingSession()
{
    const std::optional<QString> pending = m_model.pendingNotesSessionID();
    if (!pending)
        return;
    if (m_rows.item(*pending)) {
        select(*pending);
        m_model.setPendingNotesSessionID(std::nullopt);
        m_focusRetryTarget.reset();
    } else if (m_focusRetryTarget == pending) {
        m_model.setPendingNotesSessionID(std::nullopt);
        m_focusRetryTarget.reset();
    } else {
        // The first miss notes the session and raises the revision to ask for a reload; a second
        // miss gives it up, which prevents endless reloads.
        m_focusRetryTarget = pending;
        m_model.setSessionsRevision(m_model.sessionsRevision() + 1);
    }
}

void NotesListSelection::setShowsSharePanel(bool value)
{
    if (value == m_showsSharePanel)
        return;
    m_showsSharePanel = value;
    Q_EMIT showsSharePanelChanged();
}

} // namespace orvane

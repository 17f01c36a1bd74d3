/*
 * Holds which note of the session is selected and its content, and keeps that content current. A
 * selection shows the cached note at once, then reload() fetches it and replaces the content if it
 * differs. While the pane is on screen a live refresh calls reload() through the pane, restarted
 * when the note's id or status changes. The tasks hold the pane weakly and check it before use.
 */
#include "NoteDetail/NoteDetailSelection.h"

#include "NoteDetail/NoteDetailLogging.h"
#include "NoteDetail/NoteDetailPane.h"

#include "OrvanePlatform/OrvaneError.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace orvane {

// Falls back to the first note when the selected one is not listed or nothing is selected, where
// index() gives nullopt instead.
std::optional<SessionNoteItem> NoteDetailSelection::item() const
{
    const QList<SessionNoteItem>& notes = m_pane.recording().notes;
    for (const SessionNoteItem& item : notes) {
        if (item.id == m_noteID)
            return item;
    }
    if (notes.isEmpty())
        return std::nullopt;
    return notes.first();
}

std::optional<qsizetype> NoteDetailSelection::index() const
{
    if (!m_noteID)
        return std::nullopt;
    const QList<SessionNoteItem>& notes = m_pane.recording().notes;
    for (qsizetype i = 0; i < notes.size(); ++i) {
        if (notes.at(i).id == *m_noteID)
            return i;
    }
    return std::nullopt;
}

// The first ready note wins, even behind others: of three notes where only the second and third
// are ready, the second is chosen. With none ready it is the first, and an empty list gives
// nullopt.
std::optional<QString> NoteDetailSelection::initialNoteID(const QList<SessionNoteItem>& notes)
{
    for (const SessionNoteItem& item : notes) {
        if (item.isReady())
            return item.id;
    }
    if (notes.isEmpty())
        return std::nullopt;
    return notes.first().id;
}

// No loaded note counts as settled.
bool NoteDetailSelection::isSettled() const
{
    return !m_note || m_note->status.isSettled();
}

// Joins id and status, so either one changing gives a new key. With nothing selected and no note
// it is "-:-".
QString NoteDetailSelection::key() const
{
    return m_noteID.value_or(u"-"_s) + u':' + (m_note ? m_note->status.rawValue() : u"-"_s);
}

std::optional<NoteContent> NoteDetailSelection::cached(const std::optional<QString>& noteID) const
{
    const NoteDetailServices& services = m_pane.services();
    if (!noteID || !services.cachedNote)
        return std::nullopt;
    return services.cachedNote(*noteID);
}

void NoteDetailSelection::select(const std::optional<QString>& noteID)
{
    m_noteID = noteID;
    m_loadFailed = false;
    m_note = cached(noteID);
    m_pane.touch();
    (void)reload();
}

void NoteDetailSelection::selectInitial()
{
    const std::optional<QString> first = initialNoteID(m_pane.recording().notes);
    const bool selectionMoved = first != m_noteID;
    m_noteID = first;
    m_note = cached(first);
    m_pane.touch();
    // When the same note stays selected and the cache has it, no fetch is made, unlike in
    // select().
    if (selectionMoved || !m_note)
        (void)reload();
}

// A note that arrives, or the shown note gone, moves the selection to the
// note a fresh open would show; a note still listed stays selected.
void NoteDetailSelection::followNewerNotes()
{
    const QList<SessionNoteItem>& notes = m_pane.recording().notes;
    const bool stillListed =
        m_noteID && std::ranges::any_of(notes, [&](const SessionNoteItem& item) { return item.id == *m_noteID; });
    if (stillListed)
        return;
    const std::optional<QString> first = initialNoteID(notes);
    // With an empty list and nothing selected both sides are nullopt, and there is nothing to do.
    if (first == m_noteID)
        return;
    select(first);
}

QCoro::Task<void> NoteDetailSelection::reload()
{
    QPointer<NoteDetailPane> pane(&m_pane);
    const std::optional<QString> id = m_noteID;
    if (!id) {
        const bool moved = m_note.has_value() || m_loadFailed;
        m_note.reset();
        m_loadFailed = false;
        if (moved)
            m_pane.touch();
        co_return;
    }
    m_loadFailed = false;
    // Content already shown for this id stays up during the fetch; content of another note is
    // replaced by the cached one, or by none.
    if (!m_note || m_note->id != *id)
        m_note = cached(id);
    m_pane.touch();
    std::optional<NoteContent> fetched;
    QString failure;
    try {
        fetched = co_await m_pane.services().fetchNote(*id);
    } catch (const std::exception& error) {
        failure = describeError(error);
    }
    // The selection may have moved during the fetch, and this answer would then overwrite the
    // content of the newer note.
    if (!pane || m_noteID != id)
        co_return;
    if (fetched) {
        if (m_note != fetched) {
            m_note = std::move(fetched);
            m_pane.touch();
        }
        co_return;
    }
    qCInfo(lcNoteDetail).noquote() << u"load note=%1 failed: %2"_s.arg(*id, failure);
    // A failed refresh keeps the content on screen. The failure shows only when there is nothing
    // of this note to display.
    if (m_note && m_note->id == *id)
        co_return;
    m_note.reset();
    m_loadFailed = true;
    m_pane.touch();
}

void NoteDetailSelection::showRegenerating()
{
    if (!m_note)
        return;
    m_note->markdown.clear();
    m_note->status = NoteStatus(NoteStatus::generating);
    m_note->aiError.reset();
    m_note->citationMetadata.clear();
    m_pane.touch();
}

void NoteDetailSelection::clear()
{
    m_note.reset();
    m_loadFailed = false;
}

// ---- live refresh

QCoro::Task<void> NoteDetailSelection::reloadOf(QPointer<NoteDetailPane> pane)
{
    if (pane)
        co_await pane->reloadNote();
}

// Not a coroutine: GCC 12 destroys the closures twice when they are
// temporaries of an awaited expression.
QCoro::Task<LiveRefresh::Outcome> NoteDetailSelection::startLiveRefresh(QPointer<NoteDetailPane> pane, Clock* clock,
                                                                        CancellationToken token)
{
    // A pane that is gone counts as settled, so the refresh has nothing left to wait for.
    return LiveRefresh::runForView(
        *clock, false, std::nullopt, [pane] { return reloadOf(pane); }, [pane] { return !pane || pane->noteIsSettled(); },
        std::move(token));
}

QCoro::Task<void> NoteDetailSelection::liveRefreshOf(QPointer<NoteDetailPane> pane, Clock* clock, CancellationToken token)
{
    co_await startLiveRefresh(std::move(pane), clock, std::move(token));
}

void NoteDetailSelection::restartLiveRefresh()
{
    if (!m_pane.isOnScreen())
        return;
    const QString liveKey = key();
    // The same note in the same status keeps its running refresh, so repeated calls do not start
    // it over.
    if (m_liveRefreshKey == liveKey)
        return;
    m_liveRefreshKey = liveKey;
    QPointer<NoteDetailPane> pane(&m_pane);
    Clock* clock = m_pane.services().continuousClock;
    m_liveRefresh.start(liveKey, [pane, clock](CancellationToken token) { return liveRefreshOf(pane, clock, token); });
}

void NoteDetailSelection::stopLiveRefresh()
{
    m_liveRefresh.cancel();
    // Without this, coming back on screen with the same note and status would match the old key
    // and start no refresh.
    m_liveRefreshKey.reset();
}

} // namespace orvane

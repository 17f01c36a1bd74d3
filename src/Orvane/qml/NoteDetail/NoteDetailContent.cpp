/*
 * Decides what the note area shows and runs its retry button. The body getters derive their
 * answers afresh from the pane, first ruling out the case of no note and otherwise asking
 * contentState(). The pane calls followNote() before it emits changed, which is passed on here so
 * QML reads the getters again. Retries go to the notes store, and the pane then reloads what they
 * may have altered.
 */
#include "NoteDetail/NoteDetailContent.h"

#include "NoteDetail/NoteDetailLogging.h"
#include "NoteDetail/NoteDetailPane.h"

#include "OrvaneAppCore/Stores/NotesStore.h"

#include <QPointer>

using namespace Qt::StringLiterals;

namespace orvane {

NoteDetailContent::NoteDetailContent(NoteDetailPane& pane)
    : QObject(&pane),
      m_pane(pane),
      m_document(new CitedNoteDocument(this))
{
    // The properties have no notifications of their own; they count on the pane announcing each
    // change they depend on.
    connect(&pane, &NoteDetailPane::changed, this, &NoteDetailContent::changed);
}

void NoteDetailContent::followNote()
{
    // The note is dereferenced unchecked, so the Document kind must only be chosen with a loaded
    // note. In the other states the document keeps the text it had.
    if (bodyKind() == BodyKind::Document)
        m_document->setNote(m_pane.note()->markdown, m_pane.note()->citationMetadata);
}

NoteContentState NoteDetailContent::contentState() const
{
    NoteContentState::Input input;
    input.noteLoadFailed = m_pane.noteLoadFailed();
    input.note = m_pane.note();
    input.sessionState = m_pane.recording().presentation.state;
    input.inputs = m_pane.inputs();
    input.primaryInput = m_pane.recording().primaryInput;
    input.recordingThisSession = m_pane.recordsThisSession();
    input.savingThisSession = m_pane.savesThisSession();
    return NoteContentState::choose(input);
}

std::optional<SessionInput> NoteDetailContent::failedInput() const
{
    return NoteContentState::firstFailedInput(m_pane.inputs());
}

std::optional<SessionInput> NoteDetailContent::failedSourceInput() const
{
    return NoteContentState::failedSourceInput(m_pane.recording().presentation.state, m_pane.inputs());
}

QString NoteDetailContent::noteIdentity() const
{
    return m_pane.note() ? m_pane.note()->id : QString();
}

NoteDetailContent::BodyKind NoteDetailContent::bodyKind() const
{
    // No selection means NoNote only if loading has not failed; a failed load goes on to
    // contentState() so that it can be shown.
    if (!m_pane.noteLoadFailed() && !m_pane.selectedNoteID())
        return BodyKind::NoNote;
    switch (contentState().kind) {
    case NoteContentState::Kind::loadFailed:
        return BodyKind::LoadFailed;
    case NoteContentState::Kind::loading:
        return BodyKind::Loading;
    case NoteContentState::Kind::failedSource:
        return BodyKind::FailedSource;
    case NoteContentState::Kind::noteFailed:
        return BodyKind::NoteFailed;
    case NoteContentState::Kind::sessionState:
        return BodyKind::SessionState;
    case NoteContentState::Kind::document:
        return BodyKind::Document;
    case NoteContentState::Kind::generating:
        return BodyKind::Generating;
    case NoteContentState::Kind::queued:
        return BodyKind::Queued;
    case NoteContentState::Kind::queuedRetry:
        return BodyKind::QueuedRetry;
    case NoteContentState::Kind::recordingNow:
        return BodyKind::RecordingNow;
    case NoteContentState::Kind::stateMissing:
        return BodyKind::StateMissing;
    }
    // Reached only by a value outside the cases above. The switch has no default, so a compiler
    // can warn when a new kind is not mapped.
    return BodyKind::Loading;
}

QString NoteDetailContent::bodyTitle() const
{
    if (bodyKind() == BodyKind::NoNote)
        return m_pane.recordsThisSession() ? tr("Notatet lages når du stopper opptaket.") : tr("Ingen notater ennå");
    return contentState().title;
}

QString NoteDetailContent::bodyMessage() const
{
    if (bodyKind() == BodyKind::NoNote)
        return QString();
    return contentState().message.value_or(QString());
}

QString NoteDetailContent::bodyAction() const
{
    if (bodyKind() == BodyKind::NoNote)
        return QString();
    return contentState().actionLabel;
}

QString NoteDetailContent::bodyIcon() const
{
    if (bodyKind() == BodyKind::NoNote)
        return u"text.bubble.fill"_s;
    return contentState().icon;
}

void NoteDetailContent::triggerBodyAction()
{
    if (bodyKind() == BodyKind::NoNote)
        return;
    // Read once, so the action and the input id it needs come from the same state.
    const NoteContentState state = contentState();
    switch (state.action) {
    case NoteContentState::Action::none:
        break;
    case NoteContentState::Action::reloadNote:
        retryNote();
        break;
    case NoteContentState::Action::retryGeneration:
        retryGeneration();
        break;
    case NoteContentState::Action::retryTranscription:
        retryTranscription(state.retryInputID);
        break;
    }
}

void NoteDetailContent::retryNote()
{
    (void)m_pane.reloadNote();
}

void NoteDetailContent::retryGeneration()
{
    // Copied, because showRegenerating() changes the pane before the id is used.
    const std::optional<QString> noteID = m_pane.selectedNoteID();
    if (!noteID)
        return;
    // The area turns to the generating state before any answer arrives.
    m_pane.showRegenerating();
    (void)regenerate(*noteID);
}

// The id is taken by value: the coroutine outlives the local variable in retryGeneration() that it
// came from.
QCoro::Task<void> NoteDetailContent::regenerate(QString noteID)
{
    // Guards the pane across the wait; this object is the pane's child and goes with it, so m_pane
    // is not used after the first co_await.
    QPointer<NoteDetailPane> pane(&m_pane);
    QCoro::Task<void> request = m_pane.services().notesStore->regenerateNote(noteID);
    (void)co_await succeeded(std::move(request), u"regenerate note="_s + noteID);
    // Whatever the answer, the note the server holds replaces the optimistic copy.
    if (pane)
        co_await pane->reloadNote();
}

void NoteDetailContent::retryTranscription(const QString& inputID)
{
    (void)retranscribe(inputID);
}

// Unlike regenerate(), a failed request leaves the pane as it is. The id is again a copy, since
// the caller's string may be gone by the time the coroutine resumes.
QCoro::Task<void> NoteDetailContent::retranscribe(QString inputID)
{
    QPointer<NoteDetailPane> pane(&m_pane);
    bool done = true;
    try {
        co_await m_pane.services().notesStore->retryInput(inputID);
    } catch (const std::exception&) {
        done = false;
    }
    if (!done || !pane)
        co_return;
    // The old transcript is dropped before the refresh, so the refresh does not start from text
    // that the retry replaces.
    pane->references()->forgetTranscript();
    co_await pane->refreshSessionContent();
}

} // namespace orvane

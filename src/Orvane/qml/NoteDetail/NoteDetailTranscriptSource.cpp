/*
 * Adapts a note detail pane to the interface that the transcript column reads. Nothing is cached
 * here: each getter asks the pane, or an object it holds, at the time of the call, and the pane's
 * change signal is passed on so that the column reads again. The pane is held weakly, and once it
 * is gone the getters give empty, null or loading answers and the commands do nothing.
 */
#include "NoteDetail/NoteDetailTranscriptSource.h"

#include "NoteDetail/NoteDetailPane.h"
#include "NoteDetail/TranscriptInspector.h"

#include "OrvaneAppCore/Stores/NotesStore.h"
#include "OrvaneClient/Transcript/TranscriptPanelPresentation.h"

namespace orvane {

NoteDetailTranscriptSource::NoteDetailTranscriptSource(NoteDetailPane& pane, QObject* parent)
    : TranscriptInspectorSource(parent), m_pane(&pane)
{
    connect(&pane, &NoteDetailPane::changed, this, &TranscriptInspectorSource::changed);
}

QList<SessionInput> NoteDetailTranscriptSource::inputs() const
{
    return m_pane ? m_pane->inputs() : QList<SessionInput>();
}

TranscriptPanelState NoteDetailTranscriptSource::state() const
{
    if (!m_pane)
        return TranscriptPanelState::loading();
    // With no input that has a transcript there is nothing to fetch: the
    // transcript is known to be empty, or a live recording would wait for
    // segments that no request ever brings.
    const QList<SessionInput>& inputs = m_pane->inputs();
    // Counts as loaded with fetched segments, even an empty list, or with resolved inputs of which
    // none has a transcript. While the inputs are unresolved, only fetched segments count, because
    // a transcript input may still turn up.
    const bool segmentsLoaded = m_pane->references()->segments().has_value() ||
                                (m_pane->inputsResolved() && !SessionInput::transcriptInput(inputs));
    return TranscriptPanelPresentation::state(inputs, m_pane->inputsResolved(), segmentsLoaded, m_pane->recording().status);
}

bool NoteDetailTranscriptSource::fetchFailed() const
{
    return m_pane && m_pane->references()->transcriptLoadFailed();
}

QList<TranscriptSegment> NoteDetailTranscriptSource::segments() const
{
    // Gives an empty list both before the fetch and for an empty transcript; state() is what tells
    // the two apart.
    return m_pane ? m_pane->references()->segments().value_or(QList<TranscriptSegment>()) : QList<TranscriptSegment>();
}

AudioPlayerModel* NoteDetailTranscriptSource::playerModel() const
{
    return m_pane ? m_pane->playerModel() : nullptr;
}

AudioPlayerBar* NoteDetailTranscriptSource::playerBar() const
{
    return m_pane ? m_pane->playerBar() : nullptr;
}

std::optional<QString> NoteDetailTranscriptSource::scrollTargetID() const
{
    return m_pane ? m_pane->references()->citationJumpTargetID() : std::nullopt;
}

void NoteDetailTranscriptSource::consumeScrollTarget()
{
    if (m_pane)
        m_pane->references()->consumeCitationJumpTarget();
}

std::optional<QString> NoteDetailTranscriptSource::retryableInput() const
{
    if (!m_pane)
        return std::nullopt;
    // The choice is left to the inspector's rule, which weighs the failed input against the
    // recording's primary input.
    return TranscriptInspector::retryableInput(m_pane->content()->failedInput(), m_pane->recording().primaryInput);
}

QCoro::Task<void> NoteDetailTranscriptSource::retryTranscription(QString inputID)
{
    // A local copy lives in the coroutine frame. This object may be destroyed during the waits
    // below, so nothing after them may read a member.
    QPointer<NoteDetailPane> pane = m_pane;
    if (!pane)
        co_return;
    bool asked = false;
    try {
        co_await pane->services().notesStore->retryInput(inputID);
        asked = true;
    } catch (const std::exception&) {
        // A refused retry changes nothing on screen.
    }
    // Stands outside the try so that an exception from the refresh is not swallowed as a refused
    // retry. The pane is checked again because it may have gone during the request.
    if (asked && pane)
        co_await pane->refreshSessionContent();
}

// Only repeats the pane's own loading of the section; retryTranscription() is the one that asks
// the store to process an input again.
void NoteDetailTranscriptSource::retryFetch()
{
    if (m_pane)
        m_pane->references()->retryReferenceSection();
}

Clock* NoteDetailTranscriptSource::clock() const
{
    return m_pane ? m_pane->services().continuousClock : nullptr;
}

} // namespace orvane

#include "NoteDetail/TranscriptInspector.h"

#include "NoteDetail/NoteDetailPane.h"

#include "OrvaneAppCore/Stores/NotesStore.h"
#include "OrvaneClient/Transcript/TranscriptPanelPresentation.h"

namespace orvane {

TranscriptInspector::TranscriptInspector(QObject* parent) : QObject(parent)
{
    QPointer<TranscriptInspector> self(this);
    m_transcript.setOnScrollTargetConsumed([self] {
        if (self && self->m_pane)
            self->m_pane->consumeCitationJumpTarget();
    });
}

void TranscriptInspector::setPane(NoteDetailPane* pane)
{
    if (pane == m_pane)
        return;
    disconnect(m_paneConnection);
    m_pane = pane;
    if (pane) {
        m_paneConnection = connect(pane, &NoteDetailPane::changed, this, &TranscriptInspector::follow);
        if (Clock* clock = pane->services().continuousClock)
            m_transcript.setClock(*clock);
    }
    Q_EMIT paneChanged();
    follow();
}

void TranscriptInspector::follow()
{
    if (m_pane) {
        m_transcript.setSegments(m_pane->segments().value_or(QList<TranscriptSegment>()));
        m_transcript.setPlayerModel(m_pane->playerModel());
        m_transcript.setScrollTargetID(m_pane->citationJumpTargetID());
    }
    Q_EMIT changed();
}

TranscriptPanelState TranscriptInspector::state() const
{
    if (!m_pane)
        return TranscriptPanelState::loading();
    return TranscriptPanelPresentation::state(m_pane->inputs(), m_pane->inputsResolved(), m_pane->segments().has_value(),
                                              m_pane->recording().status);
}

TranscriptInspector::Content TranscriptInspector::content() const
{
    if (m_pane && m_pane->transcriptLoadFailed())
        return Content::FetchFailed;
    switch (state().kind) {
    case TranscriptPanelState::Kind::failed:
        return Content::Failed;
    case TranscriptPanelState::Kind::loading:
        return Content::Loading;
    case TranscriptPanelState::Kind::transcribing:
        return Content::Transcribing;
    case TranscriptPanelState::Kind::ready:
        return Content::Ready;
    case TranscriptPanelState::Kind::unavailable:
        return Content::Unavailable;
    }
    return Content::Loading;
}

AudioPlayerBar* TranscriptInspector::playerBar() const
{
    if (!m_pane)
        return nullptr;
    const std::optional<SessionInput> input = SessionInput::firstTranscribed(m_pane->inputs());
    if (!input || !input->isTranscribed() || !m_pane->playerModel())
        return nullptr;
    return m_pane->playerBar();
}

QString TranscriptInspector::title() const
{
    switch (content()) {
    case Content::Loading:
        return tr("Laster transkripsjon…");
    case Content::Transcribing:
        return tr("Transkriberer…");
    case Content::Unavailable:
        return tr("Ingen transkripsjon");
    case Content::Failed:
        return tr("Transkripsjon mislyktes");
    case Content::FetchFailed:
        return tr("Kunne ikke hente transkriptet");
    case Content::Ready:
        break;
    }
    return {};
}

QString TranscriptInspector::message() const
{
    switch (content()) {
    case Content::Failed:
        return state().message.value_or(tr("Opptaket kunne ikke transkriberes."));
    case Content::FetchFailed:
        return tr("Sjekk nettforbindelsen og prøv igjen.");
    default:
        return {};
    }
}

QString TranscriptInspector::retryLabel() const
{
    const Content shown = content();
    const bool offered =
        shown == Content::FetchFailed ||
        (shown == Content::Failed && m_pane && retryableInput(m_pane->failedInput(), m_pane->recording().primaryInput));
    return offered ? tr("Prøv igjen") : QString();
}

std::optional<QString> TranscriptInspector::retryableInput(const std::optional<SessionInput>& failed,
                                                           const std::optional<SessionPrimaryInput>& primary)
{
    if (!failed)
        return std::nullopt;
    if (failed->retryable)
        return *failed->retryable ? std::optional(failed->id) : std::nullopt;
    if (primary && primary->retryable.value_or(false))
        return failed->id;
    return std::nullopt;
}

void TranscriptInspector::retry()
{
    if (!m_pane || retryLabel().isEmpty())
        return;
    if (content() == Content::FetchFailed) {
        m_pane->retryReferenceSection();
        return;
    }
    if (const std::optional<QString> inputID = retryableInput(m_pane->failedInput(), m_pane->recording().primaryInput))
        (void)retryTranscription(*inputID);
}

QCoro::Task<void> TranscriptInspector::retryTranscription(QString inputID)
{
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
    if (asked && pane)
        co_await pane->refreshSessionContent();
}

} // namespace orvane

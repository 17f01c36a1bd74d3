/*
 * Turns a source's state into the words, player bar and retry of the column, and passes its
 * segments, player model and scroll target on to the transcript view. A change of the source runs
 * follow, which feeds the view and emits changed; the getters keep no copy and work their answers
 * out from the source again. Title, message, retryLabel and retry all build on content, so they
 * agree with one another. A pane is wrapped in a source and then takes the same path.
 */
#include "NoteDetail/TranscriptInspector.h"

#include "NoteDetail/NoteDetailPane.h"
#include "NoteDetail/NoteDetailTranscriptSource.h"

#include <algorithm>

namespace orvane {

TranscriptInspector::TranscriptInspector(QObject* parent) : QObject(parent)
{
    QPointer<TranscriptInspector> self(this);
    m_transcript.setOnScrollTargetConsumed([self] {
        if (self && self->m_source)
            self->m_source->consumeScrollTarget();
    });
}

void TranscriptInspector::setPane(NoteDetailPane* pane)
{
    if (pane == m_pane)
        return;
    m_pane = pane;
    std::unique_ptr<TranscriptInspectorSource> made =
        pane ? std::make_unique<NoteDetailTranscriptSource>(*pane) : std::unique_ptr<TranscriptInspectorSource>();
    // The old source has to outlive this call, so m_paneSource is replaced only afterwards. Were
    // it freed first, m_source would already read null, and setting no pane would return early
    // from setSource with neither paneChanged nor changed emitted.
    setSource(made.get());
    m_paneSource = std::move(made);
}

void TranscriptInspector::setSource(TranscriptInspectorSource* source)
{
    if (source == m_source)
        return;
    disconnect(m_sourceConnection);
    m_source = source;
    if (source) {
        m_sourceConnection = connect(source, &TranscriptInspectorSource::changed, this, &TranscriptInspector::follow);
        if (Clock* clock = source->clock())
            m_transcript.setClock(*clock);
    }
    Q_EMIT paneChanged();
    follow();
}

void TranscriptInspector::follow()
{
    if (m_source) {
        // The segments go in before the scroll target, which is looked up among the rows they
        // make; with a list on screen, a target set earlier would count as consumed without the
        // list moving.
        m_transcript.setSegments(m_source->segments());
        m_transcript.setPlayerModel(m_source->playerModel());
        m_transcript.setScrollTargetID(m_source->scrollTargetID());
    }
    Q_EMIT changed();
}

TranscriptPanelState TranscriptInspector::state() const
{
    return m_source ? m_source->state() : TranscriptPanelState::loading();
}

TranscriptInspector::Content TranscriptInspector::content() const
{
    // A failed fetch wins over whichever kind the state reports.
    if (m_source && m_source->fetchFailed())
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
    if (!m_source)
        return nullptr;
    const std::optional<SessionInput> input = SessionInput::firstTranscribed(m_source->inputs());
    if (!input || !input->isTranscribed() || !m_source->playerModel())
        return nullptr;
    return m_source->playerBar();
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
        shown == Content::FetchFailed || (shown == Content::Failed && m_source && m_source->retryableInput());
    return offered ? tr("Prøv igjen") : QString();
}

std::optional<QString> TranscriptInspector::retryableInput(const std::optional<SessionInput>& failed,
                                                           const std::optional<SessionPrimaryInput>& primary)
{
    if (!failed)
        return std::nullopt;
    // The failed input's own word wins when it has one: false refuses even if the primary input
    // says true. Only when it is unset does the primary input decide, and the id returned is still
    // the failed input's.
    if (failed->retryable)
        return *failed->retryable ? std::optional(failed->id) : std::nullopt;
    if (primary && primary->retryable.value_or(false))
        return failed->id;
    return std::nullopt;
}

void TranscriptInspector::retry()
{
    // The label is the gate, so a retry does nothing in a state that offers none.
    if (!m_source || retryLabel().isEmpty())
        return;
    if (content() == Content::FetchFailed) {
        m_source->retryFetch();
        return;
    }
    if (const std::optional<QString> inputID = m_source->retryableInput())
        (void)retryTranscription(*inputID);
}

// Takes the id by value, since the coroutine can outlast the caller's string; retry drops the
// task, and a QCoro task runs on without its holder.
QCoro::Task<void> TranscriptInspector::retryTranscription(QString inputID)
{
    QPointer<TranscriptInspectorSource> source = m_source;
    if (source)
        co_await source->retryTranscription(inputID);
}

} // namespace orvane

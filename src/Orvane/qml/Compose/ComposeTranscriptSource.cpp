/*
 * Presents a SessionComposeModel to the transcript column. The getters read through m_compose at
 * each call and keep no copy, falling back to an empty list, a loading state or none without it.
 * The audio player and its bar are the state held here: follow() makes them together and
 * dropPlayer() removes them together. Each change of the transcript runs follow(), which swaps the
 * player if needed and then emits changed().
 */
#include "Compose/ComposeTranscriptSource.h"

#include "Compose/SessionComposeModel.h"
#include "NoteDetail/AudioPlayerBar.h"

#include "OrvaneAppCore/Application/AppViewModel.h"
#include "OrvaneAppCore/Playback/AudioPlayerModel.h"
#include "OrvaneAppCore/Stores/NotesStore.h"
#include "OrvaneClient/Transcript/TranscriptPanelPresentation.h"

#include <QNetworkAccessManager>

namespace orvane {

using namespace Qt::StringLiterals;

ComposeTranscriptSource::ComposeTranscriptSource(QObject* parent) : TranscriptInspectorSource(parent) {}

ComposeTranscriptSource::~ComposeTranscriptSource()
{
    // Members are destroyed before QObject deletes its children, so a bar parented to this object
    // would otherwise outlive m_player.
    dropPlayer();
}

void ComposeTranscriptSource::setCompose(SessionComposeModel* compose)
{
    if (compose == m_compose)
        return;
    disconnect(m_transcriptConnection);
    // Dropped even if the new pane has the same input: this clears m_playerInputID, so follow()
    // builds a player from the new pane's own app model.
    dropPlayer();
    m_compose = compose;
    if (compose)
        m_transcriptConnection =
            connect(compose->transcript(), &SessionComposeTranscript::changed, this, &ComposeTranscriptSource::follow);
    Q_EMIT composeChanged();
    follow();
}

QString ComposeTranscriptSource::suggestedFilename() const
{
    const QString title = m_compose ? m_compose->session().title.value_or(QString()) : QString();
    return title.isEmpty() ? tr("opptak") : title;
}

QList<SessionInput> ComposeTranscriptSource::inputs() const
{
    return m_compose ? m_compose->transcript()->inputs().value_or(QList<SessionInput>()) : QList<SessionInput>();
}

TranscriptPanelState ComposeTranscriptSource::state() const
{
    if (!m_compose)
        return TranscriptPanelState::loading();
    // An empty optional means the segments are not loaded, while a loaded but empty list is passed
    // on as a count of 0.
    const std::optional<QList<TranscriptSegment>>& segments = m_compose->transcript()->segments();
    return TranscriptPanelPresentation::composerState(inputs(), m_compose->transcript()->inputs().has_value(),
                                                      segments ? std::optional<qint64>(segments->size()) : std::nullopt,
                                                      m_compose->session().status);
}

QList<TranscriptSegment> ComposeTranscriptSource::segments() const
{
    return m_compose ? m_compose->transcript()->segments().value_or(QList<TranscriptSegment>()) : QList<TranscriptSegment>();
}

std::optional<QString> ComposeTranscriptSource::retryableInput() const
{
    if (!m_compose)
        return std::nullopt;
    const std::optional<SessionInput> failed = m_compose->transcript()->failedInput();
    return failed ? std::optional(failed->id) : std::nullopt;
}

// Nothing is awaited here: the task ends once the retry is handed over, so its completion says
// nothing about the outcome.
QCoro::Task<void> ComposeTranscriptSource::retryTranscription(QString inputID)
{
    if (m_compose)
        m_compose->failure()->retryInput(inputID);
    co_return;
}

Clock* ComposeTranscriptSource::clock() const
{
    return m_compose && m_compose->app() ? m_compose->app()->platform().continuousClock : nullptr;
}

void ComposeTranscriptSource::dropPlayer()
{
    if (m_player)
        m_player->pause();
    // The bar goes before the player it was made with, so it never outlives it.
    delete m_bar;
    m_bar = nullptr;
    m_player.reset();
    m_playerInputID.reset();
}

// The player follows the first transcribed input: another input (or none)
// stops the old player before a new one is made.
void ComposeTranscriptSource::follow()
{
    const std::optional<SessionInput> input = SessionInput::firstTranscribed(inputs());
    const std::optional<QString> inputID = input ? std::optional(input->id) : std::nullopt;
    // With input "a" still first, a change that only brings segments keeps the player and its
    // playback; when "b" becomes first, the player is replaced. Two empty ids are equal as well,
    // so nothing is rebuilt.
    if (inputID != m_playerInputID) {
        dropPlayer();
        AppViewModel* app = m_compose ? m_compose->app() : nullptr;
        if (input && input->isTranscribed() && app) {
            QNetworkAccessManager* network = app->platform().urlSession;
            if (!network) {
                // The fallback manager is made once and reused by later players.
                if (!m_ownNetwork)
                    m_ownNetwork = new QNetworkAccessManager(this);
                network = m_ownNetwork;
            }
            AudioPlayerBar::ForInput made =
                AudioPlayerBar::forInput(*input, app->notesStore(), suggestedFilename(), *network, this);
            m_player = std::move(made.player);
            m_bar = made.bar;
        }
        m_playerInputID = inputID;
    }
    // Sent even when the player was kept, since the inputs, segments or state may have changed.
    Q_EMIT changed();
}

} // namespace orvane

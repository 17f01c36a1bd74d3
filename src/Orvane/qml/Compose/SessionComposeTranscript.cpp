#include "Compose/SessionComposeTranscript.h"

#include "Compose/SessionComposeModel.h"

#include "OrvaneAppCore/Stores/NotesStore.h"
#include "OrvaneClient/Transcript/TranscriptEntryPresentation.h"
#include "OrvanePlatform/SystemClock.h"

using namespace Qt::StringLiterals;

namespace orvane {

namespace {

bool isLive(const SessionListItem& session)
{
    const auto& state = session.presentation.state;
    return state == PresentationState::recording || state == PresentationState::paused;
}

std::optional<qint64> countOf(const std::optional<QList<TranscriptSegment>>& segments)
{
    return segments ? std::optional<qint64>(segments->size()) : std::nullopt;
}

// What the panel shows of a session: its inputs, then the segments of the
// first input with a transcript or a live recording.
struct TranscriptFetch {
    QList<SessionInput> inputs;
    bool showsAnInput = false;
    // None when no input is shown or its transcript could not be fetched.
    std::optional<QList<TranscriptSegment>> segments;
};

// Empty when the inputs could not be fetched.
QCoro::Task<std::optional<TranscriptFetch>> fetchTranscript(QPointer<AppViewModel> model, QString sessionID)
{
    TranscriptFetch fetched;
    try {
        fetched.inputs = co_await model->notesStore().sessionInputs(sessionID);
    } catch (...) {
        co_return std::nullopt;
    }
    if (!model)
        co_return std::nullopt;
    const std::optional<SessionInput> shown = SessionInput::firstTranscriptOrLive(fetched.inputs);
    fetched.showsAnInput = shown.has_value();
    if (shown) {
        try {
            fetched.segments = co_await model->notesStore().transcript(shown->id);
        } catch (...) {
            // Left empty: the caller keeps what it has.
        }
    }
    co_return fetched;
}

} // namespace

SessionComposeTranscript::SessionComposeTranscript(SessionComposeModel& compose) : QObject(&compose), m_compose(compose) {}

void SessionComposeTranscript::setShown(bool shown)
{
    if (shown == m_shown)
        return;
    m_shown = shown;
    if (shown)
        loadTranscript(QPointer(this), m_compose.app(), m_compose.sessionID());
    Q_EMIT changed();
}

bool SessionComposeTranscript::isAvailable() const
{
    if (!isLive(m_compose.session()))
        return true;
    return m_segments && !m_segments->isEmpty();
}

std::optional<SessionInput> SessionComposeTranscript::failedInput() const
{
    if (!m_inputs)
        return std::nullopt;
    for (const SessionInput& input : *m_inputs) {
        if (input.status.kind() == InputStatus::failed)
            return input;
    }
    return std::nullopt;
}

void SessionComposeTranscript::forgetInputsAndSegments()
{
    m_inputs.reset();
    m_segments.reset();
    Q_EMIT changed();
}

void SessionComposeTranscript::sessionTranscribed()
{
    // Fetched again, now if the panel is open.
    m_inputs.reset();
    m_segments.reset();
    if (m_shown)
        loadTranscript(QPointer(this), m_compose.app(), m_compose.sessionID());
    Q_EMIT changed();
}

bool SessionComposeTranscript::liveRefreshSettled() const
{
    return !TranscriptEntryPresentation::isAwaitingTranscript(m_compose.session().presentation.state, countOf(m_segments),
                                                              m_availabilityResolved);
}

QString SessionComposeTranscript::liveRefreshKey() const
{
    const std::optional<SessionPrimaryInput>& primary = m_compose.session().primaryInput;
    if (!primary)
        return u":"_s;
    return primary->id + u':' + primary->status.rawValue();
}

void SessionComposeTranscript::restartLiveRefresh()
{
    if (!m_compose.isOnScreen())
        return;
    const QString key = liveRefreshKey();
    if (m_liveRefreshKey == key)
        return;
    m_liveRefreshKey = key;
    QPointer<SessionComposeTranscript> self(this);
    QPointer<AppViewModel> model = m_compose.app();
    const QString sessionID = m_compose.sessionID();
    m_liveRefresh.start(key, [self, model, sessionID](CancellationToken token) {
        return liveRefreshOf(self, model, sessionID, std::move(token));
    });
}

void SessionComposeTranscript::stopLiveRefresh()
{
    m_liveRefreshKey.reset();
    m_liveRefresh.cancel();
}

// Not a coroutine: g++ 12 destroys the closures twice when they are
// temporaries of an awaited expression.
QCoro::Task<LiveRefresh::Outcome> SessionComposeTranscript::startLiveRefresh(QPointer<SessionComposeTranscript> self,
                                                                             QPointer<AppViewModel> model, QString sessionID,
                                                                             CancellationToken token)
{
    Clock* clock = model && model->platform().continuousClock ? model->platform().continuousClock : &SystemClock::continuous();
    return LiveRefresh::runForView(
        *clock, true, std::nullopt, [self, model, sessionID] { return refreshLive(self, model, sessionID); },
        [self] { return !self || self->liveRefreshSettled(); }, std::move(token));
}

QCoro::Task<void> SessionComposeTranscript::liveRefreshOf(QPointer<SessionComposeTranscript> self, QPointer<AppViewModel> model,
                                                          QString sessionID, CancellationToken token)
{
    try {
        co_await startLiveRefresh(std::move(self), std::move(model), std::move(sessionID), std::move(token));
    } catch (...) {
        // Cancelled with the pane.
    }
}

QCoro::Task<void> SessionComposeTranscript::refreshLive(QPointer<SessionComposeTranscript> self, QPointer<AppViewModel> model,
                                                        QString sessionID)
{
    if (!self || !model || !isLive(self->m_compose.session()))
        co_return;
    const std::optional<TranscriptFetch> fetched = co_await fetchTranscript(model, std::move(sessionID));
    if (!self || !fetched)
        co_return;
    self->m_inputs = fetched->inputs;
    if (fetched->showsAnInput && !fetched->segments) {
        // The transcript call failed: the availability stays undecided.
        Q_EMIT self->changed();
        co_return;
    }
    self->m_segments = fetched->segments;
    self->m_availabilityResolved = true;
    if (!self->isAvailable())
        self->setShown(false);
    Q_EMIT self->changed();
}

QCoro::Task<void> SessionComposeTranscript::loadTranscript(QPointer<SessionComposeTranscript> self, QPointer<AppViewModel> model,
                                                           QString sessionID)
{
    if (!self || !model || self->m_segments)
        co_return;
    const std::optional<TranscriptFetch> fetched = co_await fetchTranscript(model, std::move(sessionID));
    if (!self || !fetched)
        co_return;
    self->m_inputs = fetched->inputs;
    // Segments a live refresh brought meanwhile stay when this call failed.
    if (fetched->segments)
        self->m_segments = fetched->segments;
    Q_EMIT self->changed();
}

} // namespace orvane

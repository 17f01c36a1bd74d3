/*
 * Builds the bundle of functions and pointers through which a note detail pane reaches the
 * application model. of() captures one weak pointer to the model in each function, and a call
 * checks it before touching the model. The asynchronous services go through free coroutines, while
 * the plain queries are answered inside their lambdas or by cachedNoteOf(). A caller therefore
 * gets an idle, empty or no-op answer once the model is gone, except from fetchNote, which throws.
 */
#include "NoteDetail/NoteDetailServices.h"

#include "OrvaneAppCore/Application/AppViewModel.h"
#include "OrvaneAppCore/Logging/AppLogger.h"
#include "OrvaneAppCore/Stores/NotesStore.h"
#include "OrvanePlatform/SystemClock.h"
#include "OrvaneRecordingCore/Coordinator/RecordingCoordinator.h"

#include <QPointer>

using namespace Qt::StringLiterals;

namespace orvane {
namespace {

// A free coroutine rather than a coroutine lambda: its parameters are copied into the coroutine
// frame, while a lambda's captures would stay in the closure and dangle if that were destroyed
// during the wait.
QCoro::Task<NoteContent> fetchNoteOf(QPointer<AppViewModel> app, QString noteID)
{
    // A fetch has no neutral answer to give, so the caller sees this as one more failed fetch when
    // it awaits the task.
    if (!app)
        throw std::runtime_error("the application model is gone");
    co_return co_await app->fetchNote(std::move(noteID));
}

QCoro::Task<void> stopRecordingOf(QPointer<AppViewModel> app)
{
    if (app)
        co_await app->recording().stop();
}

QCoro::Task<RecordingActionOutcome> discardRecordingOf(QPointer<AppViewModel> app)
{
    if (!app)
        co_return RecordingActionOutcome::noop(u"not-recording"_s);
    co_return co_await app->discardRecording();
}

std::optional<NoteContent> cachedNoteOf(const QPointer<AppViewModel>& app, const QString& noteID)
{
    if (!app || !app->sessionsStore())
        return std::nullopt;
    const std::optional<QJsonObject> json = app->sessionsStore()->cachedNoteContent(noteID);
    if (!json)
        return std::nullopt;
    // A copy that cannot be parsed counts as no copy, so callers need no error handling for the
    // cache.
    try {
        return NoteContent::fromJson(*json);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace

NoteDetailServices NoteDetailServices::of(AppViewModel& model)
{
    QPointer<AppViewModel> app(&model);
    NoteDetailServices services;
    // Read once here, as the clock and the network are below; only the function members look the
    // model up again at each call.
    services.notesStore = &model.notesStore();
    services.fetchNote = [app](QString noteID) { return fetchNoteOf(app, std::move(noteID)); };
    services.cachedNote = [app](QString noteID) { return cachedNoteOf(app, noteID); };
    services.recordingPhaseSessionID = [app]() -> std::optional<QString> {
        if (!app)
            return std::nullopt;
        // get_if gives null in any other phase, so a session ID comes back only while the phase is
        // Recording.
        if (const auto* recording = std::get_if<SessionPhase::Recording>(&app->session().phase().value))
            return recording->sessionID;
        return std::nullopt;
    };
    services.recordingPhase = [app] { return app ? app->recordingPhase() : RecordingStatus::idle; };
    services.stoppedSessionID = [app]() -> std::optional<QString> {
        return app ? app->lastFinishedSessionID() : std::nullopt;
    };
    services.ownRecordingSessionID = [app]() -> std::optional<QString> {
        // Asks the recording coordinator, not the session phase as recordingPhaseSessionID does,
        // so the two can be told apart.
        if (!app || !app->recording().hasActiveRecording())
            return std::nullopt;
        return app->recording().activeSessionID();
    };
    services.stopOwnRecording = [app] { return stopRecordingOf(app); };
    services.discardRecording = [app] { return discardRecordingOf(app); };
    services.increaseSessionsRevision = [app] {
        if (app)
            app->setSessionsRevision(app->sessionsRevision() + 1);
    };
    services.log = [app](const QString& line) {
        if (app)
            app->logger().log(line);
    };
    services.continuousClock = model.platform().continuousClock ? model.platform().continuousClock : &SystemClock::continuous();
    services.network = model.platform().urlSession;
    return services;
}

} // namespace orvane

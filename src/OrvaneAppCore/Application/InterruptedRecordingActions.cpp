/*
 * Builds the hooks through which InterruptedRecording reaches the application model. A start first
 * uses serverStatus and queuedHere to decide about the mark; the user's answer then runs resume or
 * finish. The coroutines take the model as a weak pointer and check it again after an await before
 * using it, since it may be destroyed meanwhile.
 */
#include "OrvaneAppCore/Application/InterruptedRecordingActions.h"

#include "OrvaneAppCore/Application/AppServices.h"
#include "OrvaneAppCore/Application/AppViewModel.h"
#include "OrvaneAppCore/Stores/NotesStore.h"
#include "OrvaneRecordingCore/Coordinator/ChunkQueueStoreHandle.h"
#include "OrvaneClient/Api/DravikClient.h"
#include "OrvaneClient/Storage/ChunkQueueDatabase.h"
#include "OrvaneClient/Wire/InputState.h"
#include "OrvaneClient/Wire/SessionInput.h"

#include <QPointer>

namespace orvane {

using namespace Qt::StringLiterals;

namespace {

// 404: the server no longer has the input.
QCoro::Task<std::optional<InputStatus>> inputStatusOf(QPointer<AppViewModel> model, QString inputID)
{
    // Stays empty on a network or other server error, which makes the decision wait for a later
    // run. A 404 is a real answer instead: it becomes an unknown status, and the mark is
    // forgotten.
    std::optional<InputStatus> status;
    if (!model)
        co_return status;
    try {
        const InputState state = co_await model->client().fetchInputState(inputID);
        status = InputStatus::fromRawValue(state.status);
    } catch (const DravikClient::APIError& error) {
        if (error.kind() == DravikClient::APIError::Kind::http && error.status() == 404)
            status = InputStatus::unknownWith(u"gone"_s);
    } catch (const std::exception&) {
    }
    co_return status;
}

QCoro::Task<RecordingActionOutcome> resumeInterrupted(QPointer<AppViewModel> model, InterruptedRecording::Mark mark)
{
    // Stays 0 when the list cannot be fetched or does not hold the input; the resume then goes
    // ahead with the timer starting from zero.
    qint64 recordedMs = 0;
    try {
        const QList<SessionInput> inputs = co_await model->client().listSessionInputs(mark.sessionID);
        for (const SessionInput& each : inputs)
            if (each.id == mark.inputID)
                recordedMs = each.totalDurationMs;
    } catch (const std::exception&) {
        // The length is only what the timer starts from.
    }
    if (!model)
        co_return RecordingActionOutcome::refused(u"not-ready"_s);
    const RecordingActionOutcome outcome = co_await model->resumeRecording(InterruptedRecording::pausedRow(mark, recordedMs));
    // Only a resume that went through changes the lists; a noop, a refusal or a failure leaves the
    // revision alone.
    if (model && outcome.kind == RecordingActionOutcome::Kind::ok)
        model->increaseSessionsRevision();
    co_return outcome;
}

QCoro::Task<void> finishInterrupted(QPointer<AppViewModel> model, QString inputID)
{
    if (!model)
        co_return;
    // An exception passes to finishTask, which shows it, and the revision below is then not
    // increased.
    co_await model->notesStore().finalizeInput(inputID);
    if (model)
        model->increaseSessionsRevision();
}

} // namespace

InterruptedRecording::Hooks InterruptedRecordingActions::hooks(AppViewModel& model, AppServices& services)
{
    const QPointer<AppViewModel> self(&model);
    InterruptedRecording::Hooks hooks;
    hooks.serverStatus = [self](QString inputID) { return inputStatusOf(self, std::move(inputID)); };
    // The active queue is looked up on each call, as it may change after the hooks are made. The
    // shared pointer keeps it alive during the check, and no queue counts as nothing waiting.
    hooks.queuedHere = [handle = QPointer<ChunkQueueStoreHandle>(services.chunkQueueHandle())](QString inputID) {
        const std::shared_ptr<ChunkQueueDatabase> queue = handle ? handle->activeQueue() : nullptr;
        return queue && InterruptedRecording::unsettledIn(*queue, inputID);
    };
    hooks.resume = [self](InterruptedRecording::Mark mark) { return resumeInterrupted(self, std::move(mark)); };
    hooks.finish = [self](QString inputID) { return finishInterrupted(self, std::move(inputID)); };
    hooks.log = [self, services = &services](const QString& line) {
        if (self)
            services->log(line);
    };
    return hooks;
}

} // namespace orvane

/*
 * Runs one coroutine as a detached loop behind a shared handle. The loop works on its own copies
 * of the token and of a channel that carries no values: closing it is the signal that the loop has
 * ended.
 */
#include "OrvaneRecordingCore/Coordinator/RecordingTask.h"

#include "OrvanePlatform/CancelledError.h"
#include "OrvaneRecordingCore/RecordingLogging.h"

namespace orvane {

std::shared_ptr<RecordingTask> RecordingTask::start(Work work)
{
    std::shared_ptr<RecordingTask> task(new RecordingTask());
    drive(std::move(work), task->m_token, task->m_done);
    return task;
}

QCoro::Task<void> RecordingTask::drive(Work work, CancellationToken token, Channel<bool> done)
{
    try {
        co_await work(token);
    } catch (const CancelledError&) {
    } catch (const std::exception& error) {
        qCWarning(lcRecording).noquote() << "A recording task ended with an error:" << error.what();
    }
    done.finish();
}

QCoro::Task<void> RecordingTask::finished() const
{
    // Copied into this coroutine, so the wait goes on even if the handle is dropped meanwhile.
    const Channel<bool> done = m_done;
    while (co_await done.next()) {}
}

} // namespace orvane

/*
 * Calls hide at once, then queues the stop on a zero-delay timer as a detached task; an empty stop
 * queues nothing.
 */
#include "OrvaneRecordingCore/Coordinator/StopAction.h"

#include "OrvaneRecordingCore/Coordinator/RecordingTask.h"

#include <QTimer>

namespace orvane {

void StopAction::handle(const std::function<void()>& hide, Operation stop)
{
    if (hide)
        hide();
    if (!stop)
        return;
    QTimer::singleShot(0, [stop = std::move(stop)] { RecordingTask::start([stop](CancellationToken) { return stop(); }); });
}

} // namespace orvane

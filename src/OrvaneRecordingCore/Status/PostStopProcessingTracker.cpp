/*
 * Keeps three values, the armed flag, the step and the outcome, and changes them only through
 * setters that emit when the value differs. Begin arms the tracker, server pushes then move the
 * step, and a failed transcription or an ended note settles the outcome. From then on isTracking
 * is false and further pushes are dropped until begin or reset.
 */
#include "OrvaneRecordingCore/Status/PostStopProcessingTracker.h"

using namespace Qt::StringLiterals;

namespace orvane {

std::optional<QString> PostStopProcessingTracker::message() const
{
    if (!m_step)
        return std::nullopt;
    return label(*m_step);
}

void PostStopProcessingTracker::setArmed(bool armed)
{
    if (armed == m_armed)
        return;
    // Finished is derived from the armed flag and the outcome, so each of their setters compares
    // it before and after and emits finishedChanged only on a real flip.
    const bool wasFinished = isFinished();
    m_armed = armed;
    Q_EMIT armedChanged();
    if (wasFinished != isFinished())
        Q_EMIT finishedChanged();
}

void PostStopProcessingTracker::setStep(std::optional<PostStopStep> step)
{
    if (step == m_step)
        return;
    m_step = step;
    Q_EMIT stepChanged();
}

void PostStopProcessingTracker::setOutcome(Outcome outcome)
{
    if (outcome == m_outcome)
        return;
    const bool wasFinished = isFinished();
    m_outcome = outcome;
    Q_EMIT outcomeChanged();
    if (wasFinished != isFinished())
        Q_EMIT finishedChanged();
}

void PostStopProcessingTracker::begin()
{
    // When the last recording settled without a reset, the tracker is still armed: setArmed does
    // nothing, and it is setOutcome that turns finished off again.
    setArmed(true);
    setStep(PostStopStep::sendingTail);
    setOutcome(Outcome::inProgress);
}

void PostStopProcessingTracker::notePreservedTail()
{
    if (isTracking())
        setStep(PostStopStep::preservedTail);
}

void PostStopProcessingTracker::reset()
{
    // Disarming first already makes finished false, so a settled tracker emits finishedChanged
    // once here and not again when the outcome returns to inProgress.
    setArmed(false);
    setStep(std::nullopt);
    setOutcome(Outcome::inProgress);
}

void PostStopProcessingTracker::applyInputStatus(const InputStatus& status)
{
    if (!isTracking())
        return;
    switch (status.kind()) {
    case InputStatus::processing:
        setStep(PostStopStep::transcribing);
        break;
    case InputStatus::transcribed:
        // A finished transcript is not the end: the outcome stays in progress until a job update
        // settles the note.
        setStep(PostStopStep::makingNote);
        break;
    case InputStatus::failed:
        // The step is set before the outcome, so a listener to finishedChanged already reads the
        // final label.
        setStep(PostStopStep::transcriptionFailed);
        setOutcome(Outcome::transcriptionFailed);
        break;
    case InputStatus::active:
    case InputStatus::paused:
    case InputStatus::completed:
    case InputStatus::cancelled:
    case InputStatus::purged:
    case InputStatus::unrecoverable:
    case InputStatus::unknown:
        break;
    }
}

void PostStopProcessingTracker::applyJobUpdate(const std::optional<QString>& noteID, const std::optional<QString>& processingStep,
                                               const std::optional<JobStatus>& status)
{
    if (!isTracking())
        return;
    // Either sign of work is enough, and neither needs a note id. An update saying "generating"
    // with a completed status and a note id passes through makingNote and ends at done.
    const bool stepWorks = processingStep && (*processingStep == u"generating" || *processingStep == u"queued");
    const bool statusWorks = status && (status->kind() == JobStatus::running || status->kind() == JobStatus::queued);
    if (stepWorks || statusWorks)
        setStep(PostStopStep::makingNote);
    if (!noteID || !status)
        return;
    if (status->kind() == JobStatus::completed) {
        setStep(PostStopStep::done);
        setOutcome(Outcome::success);
    } else if (status->kind() == JobStatus::failed) {
        setStep(PostStopStep::noteFailed);
        setOutcome(Outcome::totalFailure);
    }
}

PostRecordingBanner PostStopProcessingTracker::postRecordingBanner(bool usedRoutine, const std::optional<QString>& folderName)
{
    return usedRoutine ? PostRecordingBanner::routineDelivered(folderName) : PostRecordingBanner::notes();
}

} // namespace orvane

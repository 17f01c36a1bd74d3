#include "OrvaneRecordingCore/Status/PostStopProcessingTracker.h"

namespace orvane {

void PostStopProcessingTracker::set(bool armed, Step step, Outcome outcome)
{
    if (armed == m_armed && step == m_step && outcome == m_outcome)
        return;
    m_armed = armed;
    m_step = step;
    m_outcome = outcome;
    emit changed();
}

void PostStopProcessingTracker::arm() { set(true, Step::sendingTail, Outcome::inProgress); }

void PostStopProcessingTracker::markTailPreserved()
{
    if (m_armed && m_outcome == Outcome::inProgress)
        set(true, Step::preservedTail, m_outcome);
}

void PostStopProcessingTracker::disarm() { set(false, Step::none, Outcome::inProgress); }

void PostStopProcessingTracker::applyInputStatus(const InputStatus& status)
{
    if (!m_armed || m_outcome != Outcome::inProgress)
        return;
    switch (status.kind()) {
    case InputStatus::processing:
        set(true, Step::transcribing, m_outcome);
        break;
    case InputStatus::transcribed:
        set(true, Step::makingNote, m_outcome);
        break;
    case InputStatus::failed:
        set(true, Step::transcriptionFailed, Outcome::transcriptionFailed);
        break;
    default:
        break;
    }
}

void PostStopProcessingTracker::applyJobUpdate(const std::optional<QString>& noteID,
                                               const std::optional<QString>& processingStep,
                                               const std::optional<JobStatus>& status)
{
    if (!m_armed || m_outcome != Outcome::inProgress)
        return;
    const bool working = (processingStep && (*processingStep == QStringLiteral("generating") ||
                                             *processingStep == QStringLiteral("queued"))) ||
                         (status && (status->kind() == JobStatus::running || status->kind() == JobStatus::queued));
    if (working)
        set(true, Step::makingNote, m_outcome);
    // Without a note id the update cannot say which note ended.
    if (!noteID || !status)
        return;
    if (status->kind() == JobStatus::completed)
        set(true, Step::done, Outcome::success);
    else if (status->kind() == JobStatus::failed)
        set(true, Step::noteFailed, Outcome::totalFailure);
}

} // namespace orvane

#pragma once

#include "OrvaneClient/Wire/InputStatus.h"
#include "OrvaneClient/Wire/JobStatus.h"

#include <QObject>
#include <QString>

#include <optional>

namespace orvane {

// Progress of the server's processing after a stop, as far as the recording
// coordinator moves it: armed when a stop begins, told when the tail stays
// local, disarmed when the recording's state is cleared.
class PostStopProcessingTracker : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool armed READ armed NOTIFY changed)
public:
    enum class Step { none, sendingTail, preservedTail, transcribing, makingNote, done, transcriptionFailed, noteFailed };
    enum class Outcome { inProgress, success, totalFailure, transcriptionFailed };

    explicit PostStopProcessingTracker(QObject* parent = nullptr) : QObject(parent) {}

    bool armed() const { return m_armed; }
    Step step() const { return m_step; }
    Outcome outcome() const { return m_outcome; }

    void arm();
    void markTailPreserved();
    void disarm();
    // Server pushes for the stopped recording; ignored unless armed and
    // still in progress.
    void applyInputStatus(const InputStatus& status);
    void applyJobUpdate(const std::optional<QString>& noteID, const std::optional<QString>& processingStep,
                        const std::optional<JobStatus>& status);
    bool isFinished() const { return m_armed && m_outcome != Outcome::inProgress; }

signals:
    void changed();

private:
    void set(bool armed, Step step, Outcome outcome);

    bool m_armed = false;
    Step m_step = Step::none;
    Outcome m_outcome = Outcome::inProgress;
};

} // namespace orvane

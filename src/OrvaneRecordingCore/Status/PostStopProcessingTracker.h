#pragma once

#include "OrvaneClient/Presentation/PostRecordingBanner.h"
#include "OrvaneClient/Presentation/PostStopStep.h"
#include "OrvaneClient/Wire/InputStatus.h"
#include "OrvaneClient/Wire/JobStatus.h"

#include <QObject>
#include <QString>

#include <optional>

namespace orvane {

// Progress of the server's processing after a stop, for the one recording
// being finished: armed when a stop begins, told when the tail stays local,
// moved by the server's pushes until it settles, and reset when the
// recording is torn down. A settled outcome freezes the step until the next
// begin or reset. Each property notifies only when its value changes.
class PostStopProcessingTracker : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool armed READ armed NOTIFY armedChanged)
    Q_PROPERTY(QString message READ messageText NOTIFY stepChanged)
    Q_PROPERTY(bool isFinished READ isFinished NOTIFY finishedChanged)
public:
    enum class Outcome { inProgress, success, totalFailure, transcriptionFailed };

    explicit PostStopProcessingTracker(QObject* parent = nullptr) : QObject(parent) {}

    bool armed() const { return m_armed; }
    const std::optional<PostStopStep>& step() const { return m_step; }
    Outcome outcome() const { return m_outcome; }
    bool isFinished() const { return m_armed && m_outcome != Outcome::inProgress; }
    // The label of the step; none before a stop.
    std::optional<QString> message() const;

    void begin();
    void notePreservedTail();
    // Server pushes for the stopped recording; ignored unless armed and
    // still in progress.
    void applyInputStatus(const InputStatus& status);
    // A job update without a note id may move the step to making the note,
    // but cannot end the tracking: it does not say which note ended.
    void applyJobUpdate(const std::optional<QString>& noteID, const std::optional<QString>& processingStep,
                        const std::optional<JobStatus>& status);
    void reset();

    // The banner kept for a finished recording: a routine recording
    // delivers to its folder, any other one lands in the notes list.
    static PostRecordingBanner postRecordingBanner(bool usedRoutine, const std::optional<QString>& folderName);

Q_SIGNALS:
    void armedChanged();
    void stepChanged();
    void outcomeChanged();
    void finishedChanged();

private:
    QString messageText() const { return message().value_or(QString()); }
    bool isTracking() const { return m_armed && m_outcome == Outcome::inProgress; }
    void setArmed(bool armed);
    void setStep(std::optional<PostStopStep> step);
    void setOutcome(Outcome outcome);

    bool m_armed = false;
    std::optional<PostStopStep> m_step;
    Outcome m_outcome = Outcome::inProgress;
};

} // namespace orvane

#pragma once

#include <QCoro/QCoroTask>
#include <QString>

namespace orvane {

// What a recording starter needs of the coordinator.
class RecordingCaptureStarting {
public:
    virtual ~RecordingCaptureStarting() = default;

    // elapsedOffset: seconds of audio already recorded for this input.
    virtual QCoro::Task<void> startCapture(QString sessionID, QString inputID, double elapsedOffset) = 0;

    // The form the starters use: a new recording has no audio yet.
    QCoro::Task<void> startCapture(QString sessionID, QString inputID)
    {
        return startCapture(std::move(sessionID), std::move(inputID), 0.0);
    }

protected:
    RecordingCaptureStarting() = default;
};

} // namespace orvane

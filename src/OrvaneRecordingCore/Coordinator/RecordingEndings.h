#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <cstdint>

namespace orvane {

class RecordingCoordinator;

// The ways a live recording ends other than the user's stop: discarded,
// parked for later, paused for the application's quit, torn down, stopped at
// the storage limit, or stopped from elsewhere (the server's verdict). Also
// decides which ending runs the completion, once per recording. Part of the
// recording coordinator, which owns it and lets it reach the recording's
// state. Main thread only.
class RecordingEndings {
public:
    explicit RecordingEndings(RecordingCoordinator& recording) : m_recording(recording) {}
    RecordingEndings(const RecordingEndings&) = delete;
    RecordingEndings& operator=(const RecordingEndings&) = delete;

    QCoro::Task<void> cancel();
    QCoro::Task<void> releaseForLater();
    QCoro::Task<void> pauseForTermination();
    QCoro::Task<void> teardown();
    QCoro::Task<void> handleStorageBackstop();
    QCoro::Task<void> teardownLocally(QString status);
    // True once per recording: the caller is the one that runs onCompleted.
    bool claimCompletion();
    QCoro::Task<void> completeRecording();

private:
    void preservedTailOfflineSpan(const QString& inputID, std::int64_t buffered);

    RecordingCoordinator& m_recording;
    std::uint64_t m_completedGeneration = 0;
    std::uint64_t m_remoteStopGeneration = 0;
};

} // namespace orvane

#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>

namespace orvane {

class DurableChunkSender;
class RecordingCoordinator;

// The user's stop of a live recording: the capture stops and its tail
// drains, then the tail ends one of three ways (the stop is sent and its
// verdict awaited, the stop is owed until the network returns, or the tail
// is kept locally with the stop left to recovery), and whatever audio was
// lost is told. Part of the recording coordinator, which owns it and lets it
// reach the recording's state. Main thread only.
class RecordingStop {
public:
    explicit RecordingStop(RecordingCoordinator& recording) : m_recording(recording) {}
    RecordingStop(const RecordingStop&) = delete;
    RecordingStop& operator=(const RecordingStop&) = delete;

    QCoro::Task<void> stop();

private:
    void logStopCounts(const DurableChunkSender* sender);
    QCoro::Task<void> finalizeStop(QString inputID, std::shared_ptr<DurableChunkSender> sender);
    void deferStopFinalize(DurableChunkSender* sender);
    void preserveStopTail(const QString& inputID, DurableChunkSender* sender);
    // Logs and adds to the stop's status what of the recording was lost.
    void reportLostAudio(DurableChunkSender& sender);
    QCoro::Task<void> waitForVerdict();

    RecordingCoordinator& m_recording;
};

} // namespace orvane

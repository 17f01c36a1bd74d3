#pragma once

#include "OrvaneClient/Realtime/OrvaneSocket.h"
#include "OrvaneClient/Wire/InputStatus.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

namespace orvane {

class DravikClient;
class RecordingCoordinator;

// What the live recording's socket reports, applied to the recording: a
// connect joins, replays the backlog, closes the offline span and brings the
// pause state in line with the server's; a loss opens a span; acks and
// segment refusals go to the chunk sender and the segment pump; the server's
// errors, status pushes and job updates move the recording and its
// post-stop progress. Part of the recording coordinator, which owns it and
// lets it reach its state. Main thread only.
class RecordingSocketEvents {
public:
    explicit RecordingSocketEvents(RecordingCoordinator& recording) : m_recording(recording) {}
    RecordingSocketEvents(const RecordingSocketEvents&) = delete;
    RecordingSocketEvents& operator=(const RecordingSocketEvents&) = delete;

    // An event of `socket`, which may be an earlier recording's.
    void handle(const OrvaneSocket::Event& event, const std::shared_ptr<OrvaneSocket>& socket);

private:
    void connected();
    void disconnected(const QString& reason);
    void ack(const AckDelivery& delivery);
    void segmentMismatch(const SegmentRejection& rejection);
    void serverError(const QString& message, const std::optional<QString>& code);
    void status(const InputStatus& status, const QString& inputID);
    void jobUpdate(const OrvaneSocket::Event::JobUpdate& update);
    // True when the pushed status is to be remembered as the latest.
    bool applyRemoteStatus(const InputStatus& status, const std::optional<InputStatus>& previous);
    void finishIfProcessingSettled(const QString& cause);

    // After a connect (and when the server reports a state conflict): asks
    // the server for the input's state and follows it.
    void startReconciliation();
    static QCoro::Task<void> reconcileServerState(QPointer<RecordingCoordinator> recording);
    // Brings the local pause state in line with the server's; true when the
    // server has moved the input past recording.
    bool applyServerState(const QString& inputID, const InputStatus& status);
    void ensureStreamWorker(const QString& inputID);

    static QCoro::Task<void> ensureStreamWorkerTask(DravikClient* client, QString inputID);
    static QCoro::Task<void> processingFinishedTask(QPointer<RecordingCoordinator> recording);
    static QCoro::Task<void> remoteStopTask(QPointer<RecordingCoordinator> recording, QString reason);

    RecordingCoordinator& m_recording;
};

} // namespace orvane

#pragma once

#include "OrvaneClient/Storage/QueuedRecordingRow.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <memory>

namespace orvane {

class ChunkQueueDatabase;
class DravikClient;
class RecoverySocket;
class RecoveryRun;

// Brings a stranded input's server side where the recording left it: pushes
// a resume that never arrived, delivers a stop that never arrived, pauses an
// input that the server still has recording, and polls the input's state
// until the server confirms or the confirmation timeout passes.
class StrandedInputFinisher : public QObject {
    Q_OBJECT
public:
    // `confirmationTimeout` is the owner's tunable in seconds, read at each
    // wait; it, the client and the run must outlive the finisher.
    StrandedInputFinisher(DravikClient& client, RecoveryRun& run, const double& confirmationTimeout);

    // For an input the server holds paused: true when a resume was owed and
    // the server has taken it, clearing the row's marker.
    QCoro::Task<bool> pushResumeIfOwed(QueuedRecordingRow row, std::shared_ptr<ChunkQueueDatabase> queue,
                                       std::shared_ptr<RecoverySocket> socket);
    // True once the server confirms that the input has stopped taking audio.
    QCoro::Task<bool> deliverStop(const QueuedRecordingRow& row, const std::shared_ptr<RecoverySocket>& socket);
    // An `active` row that no live recording owns belongs to a recording that
    // ended without a stop or a pause reaching the server: a crash, a kill, a
    // quit whose pause got no answer. Left as it is, the server would show it
    // recording for ever, and a continuation would go on in the segment it
    // holds open, numbered from chunk 0 again: the server would take that
    // audio as copies of the chunks it has. Paused, the user is offered to
    // finish or resume it, and a resume opens a new segment.
    // False when the row must stay for the next run: the pause failed or the
    // run is no longer valid.
    QCoro::Task<bool> pauseIfLeftRecording(QueuedRecordingRow row, QString serverStatus);

private:
    QCoro::Task<bool> awaitConfirmation(QString recordingID, bool finalize);

    DravikClient& m_client;
    RecoveryRun& m_run;
    const double& m_confirmationTimeout;
};

} // namespace orvane

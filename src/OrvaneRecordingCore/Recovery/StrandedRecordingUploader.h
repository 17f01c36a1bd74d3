#pragma once

#include "OrvaneClient/Storage/QueuedRecordingRow.h"
#include "OrvaneClient/Wire/OfflineSpanBody.h"
#include "OrvanePlatform/Clock.h"
#include "OrvanePlatform/SystemClock.h"
#include "OrvaneRecordingCore/Recovery/RecoveryRun.h"
#include "OrvaneRecordingCore/Recovery/StrandedChunkReplayer.h"
#include "OrvaneRecordingCore/Recovery/StrandedInputFinisher.h"
#include "OrvaneRecordingCore/Recovery/StrandedRowCleanup.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace orvane {

class ChunkQueueDatabase;
class DravikClient;
class RecoverySocket;
struct InputState;

// Brings every recording stranded in an organisation's chunk queue to a
// settled state: replays the audio the server never acknowledged over a
// socket of its own, delivers a stop that never arrived and waits for the
// server to confirm it, keeps the audio as a preserved recording when the
// server can no longer take it, or removes the row when nothing is left to
// do. One run at a time; the recording the coordinator is running is never
// touched. Main thread only; made once for the life of the process.
// The run decides here what each row needs; StrandedChunkReplayer replays
// the audio, StrandedInputFinisher finishes the input on the server, and
// StrandedRowCleanup removes or preserves the row.
class StrandedRecordingUploader : public QObject {
    Q_OBJECT
public:
    struct Outcome {
        std::int64_t replayed = 0;
        std::int64_t finalized = 0;
        std::int64_t preserved = 0;
        std::int64_t deleted = 0;

        Outcome& operator+=(const Outcome& other);
        friend bool operator==(const Outcome&, const Outcome&) = default;
    };

    // Builds a fresh, unconnected socket; the application's has its own
    // reconnection switched off (OrvaneRecoverySocket).
    using MakeSocket = std::function<std::shared_ptr<RecoverySocket>()>;
    // The current access token; throws when there is none.
    using TokenProvider = std::function<QCoro::Task<QString>()>;
    using Log = std::function<void(const QString&)>;
    // Receives the offline spans; when unset the uploader posts them itself.
    using ReportSpan = std::function<void(const QString& recordingID, const OfflineSpanBody& span)>;

    // `now` (time since 1970) gives the row deadlines, the span bounds and
    // the connect and confirmation deadlines; `sleepClock` paces the polls
    // and keeps running while the machine sleeps. The clocks and the client
    // must outlive the uploader.
    StrandedRecordingUploader(DravikClient& client, MakeSocket makeSocket, TokenProvider tokenProvider,
                              Clock& now = SystemClock::wall(), Log log = {}, ReportSpan reportSpan = {},
                              Clock& sleepClock = SystemClock::continuous(), QObject* parent = nullptr);
    ~StrandedRecordingUploader() override;

    // One run over the open queue, leaving `activeRecordingID` alone and
    // consulting `isStillValid` before each state lookup, removal,
    // preservation and confirmation poll. Never fails; a call while a run is
    // in progress returns zeros.
    QCoro::Task<Outcome> recover(std::shared_ptr<ChunkQueueDatabase> queue, std::optional<QString> activeRecordingID,
                                 std::function<bool()> isStillValid);

    bool isRunning() const { return m_isRunning; }

    // Tunables, read at the moment they are needed; seconds.
    std::optional<double> drainTimeoutOverride;
    double connectTimeout = 15;
    double stopConfirmationTimeout = 2;

    static constexpr double recoverableWindowSeconds = 28'800;
    static constexpr double preservedRetentionSeconds = 604'800;
    static constexpr std::int64_t replayByteLimit = 524'288'000;
    static constexpr double replayProbeTimeout = 2.0;

private:
    QCoro::Task<Outcome> runLoop(std::shared_ptr<ChunkQueueDatabase> queue, QList<QueuedRecordingRow> rows, bool hasActive,
                                 QString activeID);
    void endRun();
    QCoro::Task<Outcome> recoverRow(QueuedRecordingRow row, std::shared_ptr<ChunkQueueDatabase> queue);
    QCoro::Task<Outcome> recoverOpen(QueuedRecordingRow row, std::shared_ptr<ChunkQueueDatabase> queue, QString serverStatus,
                                     QDateTime rowTime);
    QCoro::Task<Outcome> replayThenSettle(QueuedRecordingRow row, std::shared_ptr<ChunkQueueDatabase> queue,
                                          std::shared_ptr<RecoverySocket> socket, QString serverStatus, std::int64_t pending,
                                          QDateTime rowTime);
    QCoro::Task<Outcome> abandonReplay(QueuedRecordingRow row, std::shared_ptr<ChunkQueueDatabase> queue,
                                       std::shared_ptr<RecoverySocket> socket, StrandedChunkReplayer::Result replay,
                                       double timeout);
    QCoro::Task<Outcome> stopWithoutTail(QueuedRecordingRow row, std::shared_ptr<ChunkQueueDatabase> queue,
                                         std::shared_ptr<RecoverySocket> socket, QString reason);
    QCoro::Task<Outcome> settleAbandoned(QueuedRecordingRow row, std::shared_ptr<ChunkQueueDatabase> queue, QString serverStatus);
    Outcome settleWithoutState(const QueuedRecordingRow& row, ChunkQueueDatabase& queue, bool gone, const QString& failure,
                               const QDateTime& rowTime, const QDateTime& deadline);
    Outcome discardIfRetentionEnded(const QueuedRecordingRow& row, ChunkQueueDatabase& queue, const QDateTime& rowTime,
                                    const QDateTime& deadline);
    QDateTime refreshedDeadline(const QueuedRecordingRow& row, ChunkQueueDatabase& queue, const QDateTime& rowTime,
                                const QDateTime& deadline, const InputState& state);
    void log(const QString& line) const { m_run.log(line); }

    DravikClient& m_client;
    RecoveryRun m_run;
    StrandedRowCleanup m_cleanup;
    StrandedInputFinisher m_finisher;
    StrandedChunkReplayer m_replayer;
    bool m_isRunning = false;
};

} // namespace orvane

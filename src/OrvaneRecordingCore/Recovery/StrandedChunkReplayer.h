#pragma once

#include "OrvaneClient/Realtime/DrainReport.h"
#include "OrvaneClient/Realtime/OrvaneSocketEvent.h"
#include "OrvaneClient/Wire/OfflineSpanBody.h"
#include "OrvanePlatform/CancellationToken.h"
#include "OrvanePlatform/Clock.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace orvane {

class ChunkQueueDatabase;
class DurableChunkSender;
class RecoverySocket;
class RecoveryRun;
struct AckDelivery;
struct SegmentRejection;

// The realtime side of a recovery run: one socket for the whole run,
// connected at the first replay and again after a drop, and one recording's
// backlog replayed over it at a time. Acks and rejections go to the recording
// being replayed; once acks name their recording, a late one for an earlier
// recording is applied to the queue directly, and one that names none is
// dropped.
class StrandedChunkReplayer : public QObject {
    Q_OBJECT
public:
    using MakeSocket = std::function<std::shared_ptr<RecoverySocket>()>;
    using TokenProvider = std::function<QCoro::Task<QString>()>;
    using ReportSpan = std::function<void(const QString& recordingID, const OfflineSpanBody& span)>;

    // How one recording's replay ended.
    struct Result {
        // Every chunk was acknowledged; the replayed span has been reported.
        bool complete = false;
        DrainReport drained;
        // Chunks still queued when the drain ended.
        std::int64_t queued = 0;
        // The backlog could not be read, so its chunks were never sent.
        bool unreadable = false;
    };

    // `connectTimeout` is the owner's tunable in seconds, read at each
    // connect; it and the run must outlive the replayer.
    StrandedChunkReplayer(RecoveryRun& run, MakeSocket makeSocket, TokenProvider tokenProvider, ReportSpan reportSpan,
                          const double& connectTimeout);
    ~StrandedChunkReplayer() override;

    // The queue that late acks and rejections of this run are applied to.
    void setRunQueue(std::shared_ptr<ChunkQueueDatabase> queue) { m_runQueue = std::move(queue); }
    // The connected socket, or none for the rest of the run once a connect
    // has failed.
    QCoro::Task<std::shared_ptr<RecoverySocket>> ensureSocket();
    QCoro::Task<Result> replay(QString recordingID, std::shared_ptr<ChunkQueueDatabase> queue,
                               std::shared_ptr<RecoverySocket> socket, std::int64_t pending, QDateTime spanFallbackStart,
                               double drainTimeout, std::int64_t byteLimit, double probeTimeout);
    bool isConnected() const { return m_socketConnected; }
    // Logs the drain's time-out; without recording ids on the acks, a late
    // ack could not be told from the next recording's, so the run stops.
    void noteDrainTimeout(const QString& recordingID, double timeout, std::int64_t queued);
    void teardown();

private:
    void startEventPump(const std::shared_ptr<RecoverySocket>& socket);
    void handle(const OrvaneSocketEvent& event);
    // Hands an ack or a rejection to the recording being replayed, or drops
    // it; false when it names another recording, whose late answer the
    // caller applies.
    template <typename Answer>
    bool answerCurrent(const Answer& answer, const char* kind, void (DurableChunkSender::*handle)(const Answer&));
    void attributeAck(const AckDelivery& ack);
    void attributeRejection(const SegmentRejection& rejection);
    void applyLateRejection(const SegmentRejection& rejection, const QString& recordingID);
    OfflineSpanBody replayedSpan(const QDateTime& spanStart, std::int64_t pending, Clock::duration replayStart) const;

    RecoveryRun& m_run;
    MakeSocket m_makeSocket;
    TokenProvider m_tokenProvider;
    ReportSpan m_reportSpan;
    const double& m_connectTimeout;

    std::shared_ptr<RecoverySocket> m_socket;
    std::optional<CancellationToken> m_eventPump;
    std::unique_ptr<DurableChunkSender> m_currentSender;
    bool m_socketConnected = false;
    bool m_connectFailed = false;
    bool m_sawRecordingIDAck = false;
    std::shared_ptr<ChunkQueueDatabase> m_runQueue;
};

} // namespace orvane

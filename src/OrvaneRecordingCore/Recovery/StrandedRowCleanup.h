#pragma once

#include "OrvaneClient/Storage/QueuedRecordingRow.h"
#include "OrvaneClient/Wire/OfflineSpanBody.h"

#include <QString>

#include <functional>

namespace orvane {

class ChunkQueueDatabase;
class DravikClient;
class RecoveryRun;

// Settles a stranded row once nothing more is sent for it: the row goes when
// no audio is left, and stays as a preserved recording, its offline span
// reported, while any is. Audio leaves the disk only on counts that were
// really read, and only while the run is still valid.
class StrandedRowCleanup {
public:
    // Receives the offline spans; when unset they are posted to the back-end.
    using ReportSpan = std::function<void(const QString& recordingID, const OfflineSpanBody& span)>;

    enum class Settled { kept, removed, preserved };

    // The client and the run must outlive the cleanup.
    StrandedRowCleanup(DravikClient& client, RecoveryRun& run, ReportSpan reportSpan);

    // Ingest has closed or the deadline has passed: whatever audio is left
    // is preserved.
    Settled settleExpired(const QueuedRecordingRow& row, ChunkQueueDatabase& queue);
    // Everything sendable went in: only stranded audio is preserved.
    Settled settleRemainder(const QueuedRecordingRow& row, ChunkQueueDatabase& queue);
    // The stop went out without the tail: the tail is preserved.
    Settled settleAfterStopWithoutTail(const QueuedRecordingRow& row, ChunkQueueDatabase& queue);
    // A preserved recording whose retention has ended.
    Settled discard(const QueuedRecordingRow& row, ChunkQueueDatabase& queue);
    bool removeRow(const QueuedRecordingRow& row, ChunkQueueDatabase& queue);

    void report(const QString& recordingID, const OfflineSpanBody& span);
    void logUnreadable(const QString& recordingID, const QString& error);

private:
    bool preserveRow(const QueuedRecordingRow& row, ChunkQueueDatabase& queue);
    void reportPreservedSpan(const QueuedRecordingRow& row, ChunkQueueDatabase& queue);
    Settled removedOrKept(const QueuedRecordingRow& row, ChunkQueueDatabase& queue);
    Settled preservedOrKept(const QueuedRecordingRow& row, ChunkQueueDatabase& queue);

    DravikClient& m_client;
    RecoveryRun& m_run;
    ReportSpan m_reportSpan;
};

} // namespace orvane

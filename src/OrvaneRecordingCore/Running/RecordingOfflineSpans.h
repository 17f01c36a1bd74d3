#pragma once

#include "OrvaneClient/Wire/OfflineSpanBody.h"
#include "OrvanePlatform/Clock.h"
#include "OrvaneRecordingCore/Running/OfflineSpanLedger.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace orvane {

class DurableChunkSender;

// The offline stretches of the live recording: a span opens when the
// connection drops and closes at the next connect; it is reported to the
// back-end at once when nothing could be stored meanwhile, and otherwise
// once the backlog stored meanwhile has been replayed (or the drain gave up).
// Owned by the recording coordinator; main thread only.
class RecordingOfflineSpans final : public QObject {
    Q_OBJECT
public:
    using Log = std::function<void(const QString&)>;
    using Report = std::function<void(const QString& inputID, const OfflineSpanBody& body)>;
    using ConnectionUp = std::function<bool()>;

    // The wall clock dates the spans; the report goes to the back-end (or
    // whatever stands in for it); connectionUp says whether the connection is
    // up at the moment a replay ends.
    RecordingOfflineSpans(Clock& wallClock, Log log, Report report, ConnectionUp connectionUp, QObject* parent);

    const std::optional<QDateTime>& startedAt() const { return m_ledger.startedAt(); }
    bool replayInFlight() const { return m_ledger.replayInFlight(); }
    const std::optional<QDateTime>& blockedSpanEndedAt() const { return m_ledger.blockedSpanEndedAt(); }

    // A recording of this input goes live; the spans of an earlier one are
    // forgotten, and a replay of theirs that is still draining reports only
    // its own span when it ends.
    void begin(const QString& inputID);
    // The live recording ended.
    void end();

    // The connection dropped: a span opens unless one is open.
    void disconnected();
    // The connection is back and joined; replayedBaseline is the sender's
    // replayed-chunk total before this connect's replay.
    void connected(std::shared_ptr<DurableChunkSender> sender, std::int64_t replayedBaseline, double drainTimeout);

private:
    QDateTime now() const;
    void close(const std::shared_ptr<DurableChunkSender>& sender, std::int64_t replayedBaseline, double drainTimeout);
    static QCoro::Task<void> drainAndReport(QPointer<RecordingOfflineSpans> self, std::shared_ptr<DurableChunkSender> sender,
                                            double drainTimeout, OfflineSpanLedger::Replay replay, QString inputID,
                                            std::uint64_t generation);
    void replayEnded(const std::shared_ptr<DurableChunkSender>& sender, double drainTimeout,
                     const OfflineSpanLedger::Replay& replay, const QString& inputID, std::uint64_t generation,
                     const QDateTime& replayStartedAt, bool drained);

    Clock& m_wallClock;
    const Log m_log;
    const Report m_report;
    const ConnectionUp m_connectionUp;
    OfflineSpanLedger m_ledger;
    std::optional<QString> m_inputID;
    // Counts the recordings begun, so a replay that waited can tell its own
    // recording from a later one on the same input.
    std::uint64_t m_generation = 0;
    // The sender's lost-chunk count the reports so far have told of.
    std::int64_t m_lostReported = 0;
};

} // namespace orvane

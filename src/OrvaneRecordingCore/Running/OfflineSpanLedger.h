#pragma once

#include "OrvaneClient/Wire/OfflineSpanBody.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>

namespace orvane {

// The stretches of a live recording without a realtime connection: opened by
// a disconnect, closed by the next connect, and reported once the backlog has
// been replayed. At most one replay runs at a time; a span that closes during
// it is held until that replay has been reported.
class OfflineSpanLedger {
public:
    // What a closed span's drain-and-report needs to know.
    struct Replay {
        QDateTime spanStartedAt;
        QDateTime spanEndedAt;
        std::int64_t chunksBuffered = 0;
        // The sender's replayed-chunk total just before this reconnect's replay.
        std::int64_t replayedBaseline = 0;

        friend bool operator==(const Replay&, const Replay&) = default;
    };

    struct Closing {
        enum class Kind {
            // No span was open.
            nothing,
            // A replay is still running; the span closes when it ends.
            heldForReplay,
            // No recording is live to report it for; the span stays open.
            noInput,
            // Without a durable queue nothing was buffered: report at once.
            reportNow,
            // Drain the backlog, then report.
            replay,
        };
        Kind kind = Kind::nothing;
        std::optional<OfflineSpanBody> body;
        std::optional<Replay> replay;
    };

    struct ReplayEnd {
        OfflineSpanBody body;
        // A span opened during the replay can be closed now.
        bool closeAgain = false;
    };

    static constexpr double drainTimeout = 120.0;

    const std::optional<QDateTime>& startedAt() const { return m_startedAt; }
    bool replayInFlight() const { return m_replayInFlight; }
    const std::optional<QDateTime>& blockedSpanEndedAt() const { return m_blockedSpanEndedAt; }

    // Opens a span unless one is open or no recording is live; true when it did.
    bool disconnected(const QDateTime& now, bool inputActive);

    // queuedChunkCount is absent when the recording has no durable sender.
    Closing close(const QDateTime& now, bool inputActive, std::optional<std::int64_t> queuedChunkCount,
                  std::int64_t replayedBaseline);

    ReplayEnd replayEnded(const Replay& replay, std::int64_t replayedTotalNow, const QDateTime& replayStartedAt,
                          const QDateTime& replayEndedAt, bool socketConnected);

    // Teardown: forgets every span, open or held.
    void clear();

    // Seconds × 1000 cut toward zero, never below 0.
    static std::int64_t wholeMilliseconds(const QDateTime& from, const QDateTime& to);

    static OfflineSpanBody unbufferedBody(const QDateTime& startedAt, const QDateTime& endedAt);
    // A span whose audio stays in the queue after the recording stopped.
    static OfflineSpanBody preservedBody(const QDateTime& startedAt, const QDateTime& endedAt, std::int64_t chunksBuffered);
    static OfflineSpanBody replayedBody(const Replay& replay, std::int64_t replayedTotalNow, const QDateTime& replayStartedAt,
                                        const QDateTime& replayEndedAt);

    // A report of a span some of whose audio was lost: it never claims the
    // span was replayed.
    static OfflineSpanBody withLoss(OfflineSpanBody body, std::int64_t chunksLost);

    static QString durabilityOffLine();
    static QString stillDrainingLine(std::int64_t pending);

private:
    std::optional<QDateTime> m_startedAt;
    bool m_replayInFlight = false;
    std::optional<QDateTime> m_blockedSpanEndedAt;
};

} // namespace orvane

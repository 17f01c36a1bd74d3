/*
 * Pins two pure decisions about a reconnect with tables of inputs and expected answers, needing no
 * coordinator, clock or network: whether an input's status calls for a stream worker, and which
 * outcome word an offline gap is reported with.
 */
#include "OrvaneRecordingCore/Coordinator/StreamWorkerEnsureDecision.h"
#include "OrvaneRecordingCore/Running/OfflineSpanOutcome.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>

using namespace Qt::StringLiterals;

using namespace orvane;

namespace {

TEST(StreamWorkerEnsureDecision, AsksOnlyForAnInputLeftActive)
{
    for (const char* raw : {"active", "paused", "processing", "transcribed", "completed", "failed", "cancelled", "purged",
                            "unrecoverable", "rewinding"}) {
        SCOPED_TRACE(raw);
        EXPECT_EQ(StreamWorkerEnsureDecision::shouldEnsure(InputStatus::fromRawValue(QString::fromUtf8(raw))),
                  QString::fromUtf8(raw) == u"active"_s);
    }
}

TEST(OfflineSpanOutcome, SaysReplayedOnlyWhenNothingOfTheGapIsMissingOnTheServer)
{
    struct Case {
        const char* name;
        std::int64_t buffered;
        // Empty means there was no durable queue, which differs from zero: 0 buffered with 0
        // replayed counts as replayed, while 0 buffered with no value gives stopped_preserved.
        std::optional<std::int64_t> replayed;
        const char* outcome;
    };
    const std::array cases{
        Case{"replayed in full", 12, 12, "replayed"},
        Case{"replayed in part, the rest still queued", 12, 5, "replayed"},
        Case{"nothing buffered, nothing to replay", 0, 0, "replayed"},
        Case{"buffered but nothing replayed", 12, 0, "stopped_preserved"},
        Case{"no durable queue", 0, std::nullopt, "stopped_preserved"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OfflineSpanOutcome::forSpan(c.buffered, c.replayed), QString::fromUtf8(c.outcome));
    }
}

} // namespace

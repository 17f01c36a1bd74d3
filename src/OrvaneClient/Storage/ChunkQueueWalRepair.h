#pragma once

#include <QByteArray>

#include <cstdint>
#include <optional>

namespace orvane {

// Rebuilds a write-ahead log that holds a damaged frame so that the
// transactions committed after it can be read again. The engine stops its
// recovery at the first frame whose checksum fails and drops every later
// frame with it; here the transaction that holds the damage is left out and
// the frames of the later, intact transactions are chained onto the ones
// before it.
//
// Leaving a transaction out can leave pages that the later ones refer to at
// an older state, and an older page still authenticates, so what is read
// from a rebuilt log proves nothing by itself: every chunk taken from it
// must match the digest its record kept. Works on a copy only: the log a
// queue runs on is never rewritten.
struct ChunkQueueWalRepair {
    struct Report {
        // Committed frames before the damage, taken as they were.
        std::int64_t framesBefore = 0;
        // Frames left out: the damaged transaction's and, where a damaged
        // frame hid where that transaction ended, the one after it.
        std::int64_t framesLeftOut = 0;
        // Frames of intact transactions after the damage, chained anew.
        std::int64_t framesAfter = 0;
        std::int64_t transactionsAfter = 0;

        friend bool operator==(const Report&, const Report&) = default;
    };

    struct Rebuilt {
        QByteArray log;
        Report report;
    };

    // The log rebuilt; none when nothing in it can be gained: a header that
    // does not verify, no damaged frame, or no intact commit after one. The
    // rebuilt log goes beside a copy of the database file, with no index
    // file: one built over the old log would point into frames that moved.
    static std::optional<Rebuilt> rebuild(const QByteArray& log);
};

} // namespace orvane

#pragma once

#include <QString>

namespace orvane {

struct ResumeAffordance;

// The paused sentence, followed by the finalize hint when the recording may
// be finalized from here.
struct PausedFinalizeCopy {
    static QString sentence(const ResumeAffordance& affordance, bool canFinalize);
};

} // namespace orvane

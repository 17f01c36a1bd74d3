#pragma once

#include <QString>

namespace orvane {

struct ResumeAffordance;

// The sentence a paused recording reads, by where it can be continued.
struct PausedResumeCopy {
    static QString sentence(const ResumeAffordance& affordance);
};

} // namespace orvane

#pragma once

#include <cstdio>
#include <string>

namespace orvane::bench {

// The one line a bench prints for each of its goals, in one form that a
// reader or a script can pick out of the rest of its report:
//   ratio <name> <value> goal <≤|≥><value> met|MISSED
// The name says the quantity and its unit where it has one
// (pipeline.delay_p99_ms); a plain ratio has none.
enum class Goal { atMost, atLeast };

inline bool printVerdict(const std::string& name, double value, Goal goal, double bound, int decimals = 3)
{
    const bool met = goal == Goal::atMost ? value <= bound : value >= bound;
    std::printf("ratio %s %.*f goal %s%.*f %s\n", name.c_str(), decimals, value, goal == Goal::atMost ? "≤" : "≥", decimals,
                bound, met ? "met" : "MISSED");
    std::fflush(stdout);
    return met;
}

} // namespace orvane::bench

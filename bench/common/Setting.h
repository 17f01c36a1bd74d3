#pragma once

#include <cstdlib>

namespace orvane::bench {

// A positive whole number from the environment, or the fallback where it is
// unset or not one.
inline long setting(const char* name, long fallback)
{
    const char* text = std::getenv(name);
    const long value = text ? std::strtol(text, nullptr, 10) : fallback;
    return value > 0 ? value : fallback;
}

} // namespace orvane::bench

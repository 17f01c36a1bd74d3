#pragma once

#include <cstddef>

namespace orvane {

// How a Channel buffers values that no one has taken yet.
struct ChannelPolicy {
    enum class Kind { unbounded, keepNewest };

    Kind kind = Kind::unbounded;
    // For keepNewest: how many values to keep; at least 1.
    std::size_t limit = 0;

    static constexpr ChannelPolicy unbounded() { return {Kind::unbounded, 0}; }
    static constexpr ChannelPolicy keepNewest(std::size_t limit) { return {Kind::keepNewest, limit < 1 ? 1 : limit}; }

    friend bool operator==(const ChannelPolicy&, const ChannelPolicy&) = default;
};

} // namespace orvane

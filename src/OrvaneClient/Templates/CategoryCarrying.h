#pragma once

#include <QString>

#include <concepts>
#include <optional>

namespace orvane {

// A template whose category the category, section and ranking rules read.
template <typename T>
concept CategoryCarrying = requires(const T& t)
{
    {
        t.category
        } -> std::convertible_to<std::optional<QString>>;
};

} // namespace orvane

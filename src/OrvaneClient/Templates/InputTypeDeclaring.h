#pragma once

#include <QStringList>

#include <concepts>
#include <optional>

namespace orvane {

// A template whose accepted input types the compatibility rule reads.
template <typename T>
concept InputTypeDeclaring = requires(const T& t)
{
    {
        t.acceptedInputTypes
        } -> std::convertible_to<std::optional<QStringList>>;
};

} // namespace orvane

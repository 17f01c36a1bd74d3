#pragma once

#include <QString>

#include <exception>

namespace orvane {

// The description a log line shows for an error: the project's own text, or
// what() for anything else.
QString describeError(const std::exception& error);

} // namespace orvane

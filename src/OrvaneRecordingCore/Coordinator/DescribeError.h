#pragma once

#include <QString>

#include <exception>

namespace orvane {

// The description a log line shows for an error: the project's own text, or
// what() for anything else.
QString describeError(const std::exception& error);
// The same for a caught failure of any kind; "unknown error" for one that is
// not a std::exception.
QString describeError(const std::exception_ptr& error);

} // namespace orvane

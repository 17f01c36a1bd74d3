#pragma once

#include <QString>

#include <exception>
#include <string>

namespace orvane {

// Base of every component's error type. description() is the text the
// component defines for the case; what() gives the same text as UTF-8 so
// std::exception handlers and test output show it too.
class OrvaneError : public std::exception {
public:
    virtual QString description() const = 0;
    const char* what() const noexcept override;

private:
    mutable std::string m_what;
};

// The text a log line shows for a caught error: the component's description
// for our own errors, what() for any other.
QString describeError(const std::exception& error);
// The same for a stored error; empty when there is none.
QString describeError(std::exception_ptr error);

} // namespace orvane

#pragma once

#include <QString>

#include <exception>

namespace orvane {

// The text of a caught error: an OrvaneError's description, else what().
struct ErrorText {
    static QString of(std::exception_ptr error);
};

} // namespace orvane

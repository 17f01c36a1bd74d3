#pragma once

#include <QString>

#include <exception>

namespace orvane {

// The sentence a failed recording start shows in the panel and in the
// introduction's trial: the capture's own failures in Norwegian, every
// other failure as ErrorPresentation words it. The capture's descriptions
// are English log texts and never reach the user.
struct CaptureErrorPresentation {
    static QString message(const std::exception& error);
    static QString message(std::exception_ptr error);
};

} // namespace orvane

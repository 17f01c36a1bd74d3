#pragma once

namespace orvane {

// Access to the computer's own sound output, behind an interface so that
// the decision before a recording can be made against any implementation.
class ScreenCaptureAPI {
public:
    virtual ~ScreenCaptureAPI() = default;

    // Whether the process may capture already; never asks the user.
    virtual bool preflightAccess() const = 0;
    // Asks for access and returns the system's answer.
    virtual bool requestAccess() = 0;

protected:
    ScreenCaptureAPI() = default;
    ScreenCaptureAPI(const ScreenCaptureAPI&) = default;
    ScreenCaptureAPI& operator=(const ScreenCaptureAPI&) = default;
};

} // namespace orvane

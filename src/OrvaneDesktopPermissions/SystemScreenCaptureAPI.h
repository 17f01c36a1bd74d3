#pragma once

#include "OrvaneDesktopPermissions/ScreenCaptureAPI.h"

namespace orvane {

// The sound server has no permission to grant: access means that the
// monitor source of the default sink can be reached and recorded from.
// Asking cannot show a prompt, so it answers the same check.
class SystemScreenCaptureAPI final : public ScreenCaptureAPI {
public:
    bool preflightAccess() const override;
    bool requestAccess() override;
};

} // namespace orvane

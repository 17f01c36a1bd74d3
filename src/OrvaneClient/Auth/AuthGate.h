#pragma once

#include "OrvaneClient/Auth/PhaseKind.h"

#include <exception>

namespace orvane {

// What stands in front of the content for a phase, and which errors send the
// user back to sign-in.
struct AuthGate {
    enum class Surface { content, signIn, signingIn, noAccess, orgPicking };

    static Surface surface(PhaseKind phase);
};

// Whether an error means the user must sign in again: every AuthError, and
// from the REST client an HTTP 401 or 403 or a failed token provider.
bool isAuthenticationFailure(const std::exception& error);

} // namespace orvane

#pragma once

#include "OrvaneClient/Auth/SessionPhase.h"

#include <exception>

namespace orvane {

// What stands in front of the content for a phase, and which errors send the
// user back to sign-in.
struct AuthGate {
    enum class Surface { content, signIn, signingIn, noAccess, orgPicking };

    static Surface surface(const SessionPhase& phase);
};

// Whether an error means the user must sign in again: every AuthError,
// whatever its case (a refresh that could not reach the identity provider
// included), and from the REST client an HTTP 401 or 403 or a token provider
// that failed.
bool isAuthenticationFailure(const std::exception& error);
// The same for a stored error; false for one that is no std::exception.
bool isAuthenticationFailure(std::exception_ptr error);

} // namespace orvane

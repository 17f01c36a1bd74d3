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

// Whether an error means the user must sign in again: every AuthError except
// a token request the identity provider never refused (it could not be
// reached), and from the REST client an HTTP 403 or a token provider that
// failed for another reason than an unreachable identity provider (which
// includes the provider refusing to renew a token the back-end refused). An
// HTTP 401 is not: the client has renewed the token and retried already.
bool isAuthenticationFailure(const std::exception& error);
// The same for a stored error; false for one that is no std::exception.
bool isAuthenticationFailure(std::exception_ptr error);

} // namespace orvane

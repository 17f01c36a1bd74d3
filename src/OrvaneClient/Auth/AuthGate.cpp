/*
 * Decides when the user has to be sent to sign-in or to another screen in front of the content.
 * One part maps the session phase to a surface, the other classifies errors by their real type,
 * unwrapping stored exceptions first.
 */
#include "OrvaneClient/Auth/AuthGate.h"

#include "OrvaneClient/Api/DravikClient.h"
#include "OrvaneClient/Auth/AuthError.h"

namespace orvane {

AuthGate::Surface AuthGate::surface(const SessionPhase& phase)
{
    using Kind = SessionPhase::Kind;
    switch (phase.kind()) {
    case Kind::signedOut:
        return Surface::signIn;
    case Kind::signingIn:
        return Surface::signingIn;
    case Kind::noAccess:
        return Surface::noAccess;
    case Kind::orgPicking:
        return Surface::orgPicking;
    // The phases of a recording share the content surface with ready, so starting or finishing one
    // does not replace the screen.
    case Kind::ready:
    case Kind::startingRecording:
    case Kind::recording:
    case Kind::finishing:
        break;
    }
    return Surface::content;
}

bool isAuthenticationFailure(std::exception_ptr error)
{
    // No error is no authentication failure, and null must not reach the rethrow below.
    if (!error)
        return false;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return isAuthenticationFailure(e);
    } catch (...) {
    }
    return false;
}

// Tests AuthError first, then the REST client's error by kind. HTTP 401 and 403 give true and 500
// gives false; a transport failure also gives false, so losing the network during a request does
// not ask for a new sign-in.
bool isAuthenticationFailure(const std::exception& error)
{
    if (dynamic_cast<const AuthError*>(&error))
        return true;
    if (const auto* api = dynamic_cast<const DravikClient::APIError*>(&error)) {
        switch (api->kind()) {
        case DravikClient::APIError::Kind::http:
            return api->status() == 401 || api->status() == 403;
        case DravikClient::APIError::Kind::notAuthenticated:
            return true;
        case DravikClient::APIError::Kind::encoding:
        case DravikClient::APIError::Kind::decoding:
        case DravikClient::APIError::Kind::transport:
            break;
        }
    }
    return false;
}

} // namespace orvane

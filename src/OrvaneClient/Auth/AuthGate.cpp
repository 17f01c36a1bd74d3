#include "OrvaneClient/Auth/AuthGate.h"

#include "OrvaneClient/Api/DravikClient.h"
#include "OrvaneClient/Auth/AuthError.h"

namespace orvane {

AuthGate::Surface AuthGate::surface(PhaseKind phase)
{
    switch (phase) {
    case PhaseKind::signedOut: return Surface::signIn;
    case PhaseKind::signingIn: return Surface::signingIn;
    case PhaseKind::noAccess: return Surface::noAccess;
    case PhaseKind::orgPicking: return Surface::orgPicking;
    case PhaseKind::ready:
    case PhaseKind::startingRecording:
    case PhaseKind::recording:
    case PhaseKind::finishing:
        break;
    }
    return Surface::content;
}

bool isAuthenticationFailure(const std::exception& error)
{
    if (dynamic_cast<const AuthError*>(&error))
        return true;
    if (const auto* api = dynamic_cast<const DravikClient::APIError*>(&error)) {
        switch (api->kind()) {
        case DravikClient::APIError::Kind::http: return api->status() == 401 || api->status() == 403;
        case DravikClient::APIError::Kind::notAuthenticated: return true;
        case DravikClient::APIError::Kind::encoding:
        case DravikClient::APIError::Kind::decoding:
        case DravikClient::APIError::Kind::transport:
            break;
        }
    }
    return false;
}

} // namespace orvane

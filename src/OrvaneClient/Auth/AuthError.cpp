#include "OrvaneClient/Auth/AuthError.h"

namespace orvane {

QString AuthError::description() const
{
    switch (m_case) {
    case Case::tokenExchangeFailed:
        return QStringLiteral("Kunne ikke fullføre pålogging: ") + m_payload;
    case Case::refreshFailed:
        return QStringLiteral("Kunne ikke fornye innloggingen: ") + m_payload;
    case Case::misconfiguredEnvironment:
        return QStringLiteral("Native OAuth er ikke konfigurert for dette miljøet ennå");
    case Case::userCancelled:
        return QStringLiteral("Pålogging ble avbrutt");
    case Case::invalidCallback:
        return QStringLiteral("Ugyldig callback fra identitetsleverandøren");
    case Case::stateMismatch:
        return QStringLiteral("Callback-state samsvarte ikke med innloggingsforsøket");
    case Case::missingAuthorizationCode:
        return QStringLiteral("Pålogging fullførte uten authorization code");
    case Case::missingRefreshToken:
        return QStringLiteral("Mangler refresh-token. Logg inn på nytt.");
    }
    return {};
}

} // namespace orvane

/*
 * Turns a sign-in error into its Norwegian sentence by switching on the stored case. Two of the
 * cases add the text they carry, the others are fixed.
 */
#include "OrvaneClient/Auth/AuthError.h"

#include <QCoreApplication>

namespace orvane {

// The payload is inserted after translation, so a translated sentence must keep its %1. For
// example, tokenExchangeFailed("timeout") ends in ": timeout". A payload given to one of the fixed
// cases does not appear in the text.
QString AuthError::description() const
{
    switch (m_case) {
    case Case::tokenExchangeFailed:
        return QCoreApplication::translate("AuthError", "Kunne ikke fullføre pålogging: %1").arg(m_payload);
    case Case::refreshFailed:
        return QCoreApplication::translate("AuthError", "Kunne ikke fornye innloggingen: %1").arg(m_payload);
    case Case::misconfiguredEnvironment:
        return QCoreApplication::translate("AuthError", "Native OAuth er ikke konfigurert for dette miljøet ennå");
    case Case::userCancelled:
        return QCoreApplication::translate("AuthError", "Pålogging ble avbrutt");
    case Case::invalidCallback:
        return QCoreApplication::translate("AuthError", "Ugyldig callback fra identitetsleverandøren");
    case Case::stateMismatch:
        return QCoreApplication::translate("AuthError", "Callback-state samsvarte ikke med innloggingsforsøket");
    case Case::missingAuthorizationCode:
        return QCoreApplication::translate("AuthError", "Pålogging fullførte uten authorization code");
    case Case::missingRefreshToken:
        return QCoreApplication::translate("AuthError", "Mangler refresh-token. Logg inn på nytt.");
    }
    // Reached for a value outside the enumeration; the result is then a null string.
    return {};
}

} // namespace orvane

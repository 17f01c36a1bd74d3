#include "OrvaneDesktopPermissions/PermissionWording.h"

#include "OrvaneClient/Config/OrvaneBrand.h"

namespace orvane {

using namespace Qt::StringLiterals;

QString PermissionWording::microphoneAction(PermissionManager::Status status)
{
    switch (status) {
    case PermissionManager::Status::granted:
        return {};
    case PermissionManager::Status::notDetermined:
        return u"Gi tilgang"_s;
    case PermissionManager::Status::denied:
        return u"Sjekk på nytt"_s;
    }
    return {};
}

QString PermissionWording::screenAction(PermissionManager::Status status)
{
    switch (status) {
    case PermissionManager::Status::granted:
        return {};
    case PermissionManager::Status::notDetermined:
        return u"Be om tilgang"_s;
    case PermissionManager::Status::denied:
        return u"Sjekk på nytt"_s;
    }
    return {};
}

QString PermissionWording::microphoneHelp(PermissionManager::Problem problem)
{
    switch (problem) {
    case PermissionManager::Problem::none:
    case PermissionManager::Problem::noOutput:
        return {};
    case PermissionManager::Problem::noInput:
        return u"Fant ingen mikrofon. Koble til en mikrofon eller slå på en inngang i lydinnstillingene, og sjekk på nytt."_s;
    case PermissionManager::Problem::noSoundServer:
        return u"Lydsystemet svarer ikke. Start lydtjenesten (PipeWire eller PulseAudio) på nytt, eller logg ut og inn igjen, "
               u"og sjekk på nytt."_s;
    }
    return {};
}

QString PermissionWording::screenHelp(PermissionManager::Problem problem)
{
    const QString name = OrvaneBrand::displayName();
    switch (problem) {
    case PermissionManager::Problem::none:
    case PermissionManager::Problem::noInput:
        return {};
    case PermissionManager::Problem::noOutput:
        return u"Fant ingen lydutgang å ta opp fra. Velg en utgang i lydinnstillingene, så hører "_s + name +
               u" de andre i møtet."_s;
    case PermissionManager::Problem::noSoundServer:
        return u"Lydsystemet svarer ikke, så "_s + name + u" kan ikke høre systemlyden ennå."_s;
    }
    return {};
}

} // namespace orvane

/*
 * Maps a permission status to a button label and a problem to a help text, separately for
 * microphone and system sound. The functions keep no state and look the text up on each call, so a
 * translator installed later takes effect the next time they are called. The Norwegian literals
 * are also the lookup keys: changing one detaches its existing translations.
 */
#include "OrvaneDesktopPermissions/PermissionWording.h"

#include "OrvaneClient/Config/OrvaneBrand.h"

#include <QCoreApplication>

namespace orvane {

QString PermissionWording::microphoneAction(PermissionManager::Status status)
{
    switch (status) {
    case PermissionManager::Status::granted:
        return {};
    case PermissionManager::Status::notDetermined:
        return QCoreApplication::translate("PermissionWording", "Gi tilgang");
    case PermissionManager::Status::denied:
        return QCoreApplication::translate("PermissionWording", "Sjekk på nytt");
    }
    // Reached only by a value outside the enumerators. The switch has no default, so a compiler
    // can warn when a new status is left out.
    return {};
}

QString PermissionWording::screenAction(PermissionManager::Status status)
{
    switch (status) {
    case PermissionManager::Status::granted:
        return {};
    // Differs from the microphone's label for the same status; once denied, both buttons offer to
    // check again.
    case PermissionManager::Status::notDetermined:
        return QCoreApplication::translate("PermissionWording", "Be om tilgang");
    case PermissionManager::Status::denied:
        return QCoreApplication::translate("PermissionWording", "Sjekk på nytt");
    }
    return {};
}

QString PermissionWording::microphoneHelp(PermissionManager::Problem problem)
{
    switch (problem) {
    case PermissionManager::Problem::none:
    // The microphone reading does not produce noOutput; it is listed because both parts share one
    // Problem type, and it means nothing is wrong here.
    case PermissionManager::Problem::noOutput:
        return {};
    case PermissionManager::Problem::noInput:
        return QCoreApplication::translate(
            "PermissionWording",
            "Fant ingen mikrofon. Koble til en mikrofon eller slå på en inngang i lydinnstillingene, og sjekk på nytt.");
    case PermissionManager::Problem::noSoundServer:
        return QCoreApplication::translate(
            "PermissionWording",
            "Lydsystemet svarer ikke. Start lydtjenesten (PipeWire eller PulseAudio) på nytt, eller logg ut og inn igjen, "
            "og sjekk på nytt.");
    }
    return {};
}

QString PermissionWording::screenHelp(PermissionManager::Problem problem)
{
    const QString name = OrvaneBrand::displayName();
    switch (problem) {
    case PermissionManager::Problem::none:
    // The counterpart of the microphone's case: a missing input says nothing about the system
    // sound, so there is no text.
    case PermissionManager::Problem::noInput:
        return {};
    case PermissionManager::Problem::noOutput:
        // The name is filled in after the lookup, so the key stays the same whatever the name is
        // and a translation may place %1 where its grammar wants it.
        return QCoreApplication::translate(
                   "PermissionWording",
                   "Fant ingen lydutgang å ta opp fra. Velg en utgang i lydinnstillingene, så hører %1 de andre i møtet.")
            .arg(name);
    case PermissionManager::Problem::noSoundServer:
        return QCoreApplication::translate("PermissionWording", "Lydsystemet svarer ikke, så %1 kan ikke høre systemlyden ennå.")
            .arg(name);
    }
    return {};
}

} // namespace orvane

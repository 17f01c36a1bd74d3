/*
 * Pure functions that turn a session phase, an environment or a brand into the Norwegian texts and
 * the picker data of the sign-in surfaces; nothing is kept between calls.
 */
#include "SignIn/SignInRules.h"

namespace orvane {

using namespace Qt::StringLiterals;

QString SignInRules::gateMessage(OrvaneEnvironment environment)
{
    return u"Logg inn på "_s + displayName(environment) + u" for å fortsette."_s;
}

QString SignInRules::signedOutHeadline(const QString& brand)
{
    return u"Logg inn for å bruke "_s + brand;
}

QString SignInRules::welcomeTitle(const QString& brand)
{
    return u"Velkommen til "_s + brand;
}

QString SignInRules::welcomeSignInSubtitle(OrvaneEnvironment environment)
{
    return u"Logg inn på "_s + displayName(environment) + u" for å komme i gang."_s;
}

std::optional<QString> SignInRules::signInError(const SessionPhase& phase)
{
    // An error belongs to the signed-out phase alone, so leaving that phase is enough to make it
    // disappear.
    if (const auto* signedOut = phase.as<SessionPhase::SignedOut>())
        return signedOut->error;
    return std::nullopt;
}

QString SignInRules::noAccessMessage(const SessionPhase& phase, const QString& brand)
{
    if (const auto* noAccess = phase.as<SessionPhase::NoAccess>())
        return noAccess->message;
    return u"Brukeren har ikke tilgang til "_s + brand + u"."_s;
}

QList<Organisation> SignInRules::offeredOrganisations(const SessionPhase& phase, const QList<Organisation>& loaded)
{
    // The phase's own list wins even when it is empty; the loaded list counts only outside the
    // picking phase.
    if (const auto* picking = phase.as<SessionPhase::OrgPicking>())
        return picking->orgs;
    return loaded;
}

std::optional<SignInRules::Choice> SignInRules::choice(const SessionPhase& phase, const Organisation& organisation)
{
    // The user is taken from the phase and returned together with the organisation, so the caller
    // need not read the phase a second time.
    if (const auto* picking = phase.as<SessionPhase::OrgPicking>())
        return Choice{picking->user, organisation};
    return std::nullopt;
}

} // namespace orvane

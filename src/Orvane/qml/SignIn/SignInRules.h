#pragma once

#include "OrvaneClient/Auth/SessionPhase.h"
#include "OrvaneClient/Config/OrvaneEnvironment.h"
#include "OrvaneClient/Wire/Organisation.h"
#include "OrvaneClient/Wire/UserProfile.h"

#include <QList>
#include <QString>

#include <optional>

namespace orvane {

// What the sign-in surfaces (the gate in front of the main window's detail,
// the tray panel's sections, the organisation picker) say and offer in a
// session phase. The display name of the product is passed in, so that the
// texts read the same from the built information header and from a test.
struct SignInRules {
    // The signed-out gate's invitation, naming the environment's endpoints.
    static QString gateMessage(OrvaneEnvironment environment);
    // The tray section's invitation.
    static QString signedOutHeadline(const QString& brand);
    // The welcome in the main window of a user not yet working in an
    // organisation, and its invitation to sign in.
    static QString welcomeTitle(const QString& brand);
    static QString welcomeSignInSubtitle(OrvaneEnvironment environment);
    // Why the last sign-in failed; none outside the signed-out phase and
    // after a cancelled sign-in.
    static std::optional<QString> signInError(const SessionPhase& phase);
    // The no-access phase's own message; in any other phase a fallback that
    // names the product (the welcome window reads it outside the phase).
    static QString noAccessMessage(const SessionPhase& phase, const QString& brand);
    // The organisations the picker offers: the picking phase's own list,
    // else the coordinator's last loaded list.
    static QList<Organisation> offeredOrganisations(const SessionPhase& phase, const QList<Organisation>& loaded);

    // Who picks: a choice counts only while the phase asks for one, and then
    // the chosen organisation is taken as given, whether or not the phase
    // still lists it.
    struct Choice {
        UserProfile user;
        Organisation organisation;

        friend bool operator==(const Choice&, const Choice&) = default;
    };
    static std::optional<Choice> choice(const SessionPhase& phase, const Organisation& organisation);
};

} // namespace orvane

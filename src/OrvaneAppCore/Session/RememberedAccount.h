#pragma once

#include "OrvaneAppCore/Session/SessionCoordinator.h"
#include "OrvaneClient/Config/OrvaneEnvironment.h"

#include <optional>

namespace orvane {

class UserDefaults;

// The user and organisations the last successful start-up fetched in an
// environment, kept under "<bundle id>.account.<environment>" so that a
// launch without the back-end still shows who is signed in and where.
struct RememberedAccount {
    // Nothing when none is kept or what is kept no longer reads.
    static std::optional<SessionCoordinator::Account> stored(OrvaneEnvironment environment, const UserDefaults& defaults);
    // Nothing removes the key (at sign-out).
    static void store(OrvaneEnvironment environment, const std::optional<SessionCoordinator::Account>& account,
                      UserDefaults& defaults);
};

} // namespace orvane

#pragma once

#include "OrvaneClient/Wire/Organisation.h"

#include <QList>
#include <QString>

#include <optional>

namespace orvane {

// The rows of the account settings' organisation-switch menu.
struct OrganisationSwitch {
    struct Option {
        Organisation organisation;
        bool isActive = false;

        friend bool operator==(const Option&, const Option&) = default;
    };

    // Empty below two organisations (nothing to switch to); otherwise every
    // organisation by name in the user's locale, ignoring case, names that
    // compare equal keeping their given order.
    static QList<Option> options(const QList<Organisation>& orgs, const std::optional<QString>& activeID);
};

} // namespace orvane

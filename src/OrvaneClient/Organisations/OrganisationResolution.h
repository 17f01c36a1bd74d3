#pragma once

#include "OrvaneClient/Wire/Organisation.h"

#include <QList>

#include <utility>
#include <variant>

namespace orvane {

// What to do after sign-in with the user's organisations.
struct OrganisationResolution {
    // Activate this organisation without asking.
    struct Activate {
        Organisation organisation;
        friend bool operator==(const Activate&, const Activate&) = default;
    };
    // Let the user pick from the list, as the back-end returned it.
    struct Pick {
        QList<Organisation> organisations;
        friend bool operator==(const Pick&, const Pick&) = default;
    };
    // The user belongs to no organisation.
    struct NoAccess {
        friend bool operator==(const NoAccess&, const NoAccess&) = default;
    };

    using Value = std::variant<Activate, Pick, NoAccess>;
    Value value;

    static OrganisationResolution activate(Organisation organisation) { return {Activate{std::move(organisation)}}; }
    static OrganisationResolution pick(QList<Organisation> organisations) { return {Pick{std::move(organisations)}}; }
    static OrganisationResolution noAccess() { return {NoAccess{}}; }

    template <typename T>
    const T* as() const
    {
        return std::get_if<T>(&value);
    }

    friend bool operator==(const OrganisationResolution&, const OrganisationResolution&) = default;
};

} // namespace orvane

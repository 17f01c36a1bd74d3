#pragma once

#include "OrvaneClient/Organisations/OrganisationResolution.h"

#include <QList>
#include <QString>

#include <optional>

namespace orvane {

// Which organisation a sign-in lands in.
struct OrganisationRouting {
    // The remembered organisation when the user still belongs to it, else
    // the only one; with several and none remembered the user picks.
    static OrganisationResolution resolve(const QList<Organisation>& orgs, const std::optional<QString>& rememberedID);
};

} // namespace orvane

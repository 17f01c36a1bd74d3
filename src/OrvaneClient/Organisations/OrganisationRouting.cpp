/*
 * Settles the sign-in outcome by testing the cases in a fixed order, where the first that applies
 * returns.
 */
#include "OrvaneClient/Organisations/OrganisationRouting.h"

namespace orvane {

OrganisationResolution OrganisationRouting::resolve(const QList<Organisation>& orgs, const std::optional<QString>& rememberedID)
{
    if (orgs.isEmpty())
        return OrganisationResolution::noAccess();
    // A remembered ID that matches no organisation falls through, as if none were remembered.
    if (rememberedID) {
        for (const Organisation& org : orgs) {
            if (org.id == *rememberedID)
                return OrganisationResolution::activate(org);
        }
    }
    if (orgs.size() == 1)
        return OrganisationResolution::activate(orgs.first());
    return OrganisationResolution::pick(orgs);
}

} // namespace orvane

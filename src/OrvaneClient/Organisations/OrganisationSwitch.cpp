/*
 * Sorts a copy of the organisations by name and marks the active one, leaving the caller's list as
 * it was.
 */
#include "OrvaneClient/Organisations/OrganisationSwitch.h"

#include "OrvaneClient/Presentation/LocalizedComparison.h"

#include <algorithm>

namespace orvane {

QList<OrganisationSwitch::Option> OrganisationSwitch::options(const QList<Organisation>& orgs,
                                                              const std::optional<QString>& activeID)
{
    if (orgs.size() < 2)
        return {};
    QList<Organisation> sorted = orgs;
    const LocalizedComparison comparison;
    std::stable_sort(sorted.begin(), sorted.end(), [&comparison](const Organisation& a, const Organisation& b) {
        return comparison.compareCaseInsensitive(a.name, b.name) < 0;
    });
    QList<Option> rows;
    rows.reserve(sorted.size());
    for (Organisation& org : sorted) {
        // Compared before org is moved into the row, since the move may empty its ID. With no
        // active ID, or an unknown one, no row is marked.
        const bool isActive = activeID && *activeID == org.id;
        rows.append(Option{std::move(org), isActive});
    }
    return rows;
}

} // namespace orvane

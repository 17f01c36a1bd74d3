/*
 * Filters realtime events down to a finished note by a chain of early returns, cheapest
 * distinction first, and hands back the two ids a delivery needs.
 */
#include "OrvaneClient/Wire/LocalDeliveryTrigger.h"

namespace orvane {

std::optional<std::pair<QString, QString>> LocalDeliveryTrigger::completedNote(const OrvaneSocketEvent& event)
{
    const auto* update = event.as<OrvaneSocketEvent::JobUpdate>();
    if (!update)
        return std::nullopt;
    if (!update->status || !(*update->status == JobStatus::completed))
        return std::nullopt;
    // Exact: letter case counts and nothing is trimmed.
    if (update->jobType != QStringLiteral("generate_note"))
        return std::nullopt;
    // Both ids are checked for presence and content here, which makes the dereferences below
    // valid.
    if (!update->noteID || update->noteID->isEmpty() || !update->sessionID || update->sessionID->isEmpty())
        return std::nullopt;
    return std::make_pair(*update->noteID, *update->sessionID);
}

} // namespace orvane

#pragma once

#include "OrvaneClient/Wire/SessionListItem.h"

#include <QString>

#include <optional>

namespace orvane {

// The trash's row texts. Dates read in the "nb_NO" locale and the system's
// current time zone.

// "d. MMM HH:mm"; none for a missing or unreadable time.
std::optional<QString> sessionShortDateText(const std::optional<QString>& createdAt);
// "d. MMMM yyyy 'kl.' HH:mm"; none for a missing or unreadable time.
std::optional<QString> sessionLongDateText(const std::optional<QString>& createdAt);
// The trimmed title, else "Opptak " and the long date, else "Opptak".
QString sessionDisplayTitle(const SessionListItem& session);

} // namespace orvane

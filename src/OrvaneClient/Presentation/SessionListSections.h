#pragma once

#include "OrvaneClient/Presentation/SessionListSection.h"

#include <QDateTime>
#include <QList>

namespace orvane {

struct SessionListSections {
    // Rows under their date-section titles in the system's time zone. The
    // sections keep the order of their first rows and the rows their input
    // order; nothing is sorted, so a newest-first list gives newest-first
    // sections.
    static QList<SessionListSection> group(const QList<SessionListItem>& rows, const QDateTime& now);
};

} // namespace orvane

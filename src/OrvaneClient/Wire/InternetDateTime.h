#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace orvane {

// The back-end's timestamps: ISO 8601 internet date-times.
struct InternetDateTime {
    // With or without fractional seconds; the date, the time to the second
    // and the zone must all be there. The result is in UTC.
    static std::optional<QDateTime> parse(const QString& text);
};

} // namespace orvane

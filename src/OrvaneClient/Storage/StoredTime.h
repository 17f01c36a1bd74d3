#pragma once

#include <QDateTime>

namespace orvane {

// Times are stored as seconds since 1970 in a REAL column.
struct StoredTime {
    static double seconds(const QDateTime& time) { return double(time.toMSecsSinceEpoch()) / 1000.0; }
    static QDateTime fromSeconds(double seconds)
    {
        return QDateTime::fromMSecsSinceEpoch(qint64(qRound64(seconds * 1000.0)), Qt::UTC);
    }
};

} // namespace orvane

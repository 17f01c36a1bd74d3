/*
 * Computes window rectangles and converts them to and from a map, without touching a window. A
 * saved geometry is read by fromStored() and fitted by restored(); both return nothing for
 * unusable input, and centred() needs just a size and an area.
 */
#include "WindowPlacement.h"

#include <algorithm>

namespace orvane {

namespace {

// Into [low, high - extent], or low when it does not fit.
int clampedStart(int start, int extent, int low, int high)
{
    // For 0 to 1920 and an extent of 800, a start of 1500 becomes 1120 and -50 becomes 0.
    return std::max(low, std::min(start, high - extent));
}

qint64 overlap(const QRect& a, const QRect& b)
{
    const QRect shared = a.intersected(b);
    return shared.isEmpty() ? 0 : qint64(shared.width()) * shared.height();
}

} // namespace

QRect WindowPlacement::centred(QSize size, const QRect& available)
{
    const QSize fitted = size.boundedTo(available.size());
    const QPoint topLeft(available.x() + (available.width() - fitted.width()) / 2,
                         available.y() + (available.height() - fitted.height()) / 2);
    return QRect(topLeft, fitted);
}

std::optional<QRect> WindowPlacement::restored(const QRect& saved, QSize minimum, const QList<QRect>& availableAreas)
{
    if (saved.isEmpty())
        return std::nullopt;
    // Equal overlaps pick the earlier area; an empty list yields cend(), checked next.
    const auto best = std::max_element(availableAreas.cbegin(), availableAreas.cend(),
                                       [&](const QRect& a, const QRect& b) { return overlap(a, saved) < overlap(b, saved); });
    if (best == availableAreas.cend() || overlap(*best, saved) == 0)
        return std::nullopt;
    const QRect& area = *best;
    // The minimum is itself capped by the area, so a minimum width of 800 on a 640-wide area gives
    // 640.
    const QSize size = saved.size().boundedTo(area.size()).expandedTo(minimum.boundedTo(area.size()));
    // Uses x plus width because QRect::right() is one less than that sum.
    return QRect(QPoint(clampedStart(saved.x(), size.width(), area.left(), area.x() + area.width()),
                        clampedStart(saved.y(), size.height(), area.top(), area.y() + area.height())),
                 size);
}

QVariantMap WindowPlacement::stored(const QRect& geometry)
{
    return {{QStringLiteral("x"), geometry.x()},
            {QStringLiteral("y"), geometry.y()},
            {QStringLiteral("width"), geometry.width()},
            {QStringLiteral("height"), geometry.height()}};
}

std::optional<QRect> WindowPlacement::fromStored(const QVariantMap& value)
{
    int numbers[4] = {};
    int i = 0;
    for (const char* key : {"x", "y", "width", "height"}) {
        bool ok = false;
        const QVariant field = value.value(QLatin1String(key));
        numbers[i++] = field.toInt(&ok);
        // A missing key or a non-numeric value rejects the whole geometry.
        if (!ok || !field.isValid())
            return std::nullopt;
    }
    const QRect geometry(numbers[0], numbers[1], numbers[2], numbers[3]);
    if (geometry.isEmpty())
        return std::nullopt;
    return geometry;
}

} // namespace orvane

#pragma once

#include <QList>
#include <QRect>
#include <QSize>
#include <QVariantMap>

#include <optional>

namespace orvane {

// Where a window goes when it is made: inside the part of a screen that
// panels and docks leave free, never partly off it. Left to itself the
// window manager (or none) puts a new window wherever it likes, which on a
// small screen can be half below its edge.
struct WindowPlacement {
    // The window's size fitted into the area, centred in it.
    static QRect centred(QSize size, const QRect& available);
    // The geometry a window had, back on the screen it was on: the area
    // that holds most of it, moved (and if need be shrunk, not below the
    // minimum) to lie inside it. None when no area holds any of it, as
    // after the screen it was on has gone.
    static std::optional<QRect> restored(const QRect& saved, QSize minimum, const QList<QRect>& availableAreas);

    // The stored form of a geometry, and back; none for anything else.
    static QVariantMap stored(const QRect& geometry);
    static std::optional<QRect> fromStored(const QVariantMap& value);
};

} // namespace orvane

/*
 * Keeps the corner radii as compile-time constants that C++ reads directly and QML reads as
 * constant properties of a singleton.
 */
#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace orvane {

// Corner radii in points.
class OrvaneRadius : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(qreal xSmall READ xSmallValue CONSTANT)
    Q_PROPERTY(qreal small READ smallValue CONSTANT)
    Q_PROPERTY(qreal medium READ mediumValue CONSTANT)
    Q_PROPERTY(qreal large READ largeValue CONSTANT)
    Q_PROPERTY(qreal xLarge READ xLargeValue CONSTANT)

public:
    using QObject::QObject;

    static constexpr qreal xSmall = 4;
    static constexpr qreal small = 6;
    static constexpr qreal medium = 8;
    static constexpr qreal large = 10;
    static constexpr qreal xLarge = 14;

private:
    // A Q_PROPERTY with READ needs a function, so each getter returns its constant to QML; a new
    // radius needs constant, getter and property line together.
    static qreal xSmallValue() { return xSmall; }
    static qreal smallValue() { return small; }
    static qreal mediumValue() { return medium; }
    static qreal largeValue() { return large; }
    static qreal xLargeValue() { return xLarge; }
};

} // namespace orvane

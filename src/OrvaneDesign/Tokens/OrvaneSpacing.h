#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace orvane {

// Spacing steps in points. The two "Plus" steps sit between their
// neighbours, for the gaps the views use between an icon and its label and
// inside compact controls.
class OrvaneSpacing : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(qreal xxSmall READ xxSmallValue CONSTANT)
    Q_PROPERTY(qreal xSmall READ xSmallValue CONSTANT)
    Q_PROPERTY(qreal xSmallPlus READ xSmallPlusValue CONSTANT)
    Q_PROPERTY(qreal small READ smallValue CONSTANT)
    Q_PROPERTY(qreal smallPlus READ smallPlusValue CONSTANT)
    Q_PROPERTY(qreal medium READ mediumValue CONSTANT)
    Q_PROPERTY(qreal large READ largeValue CONSTANT)
    Q_PROPERTY(qreal xLarge READ xLargeValue CONSTANT)
    Q_PROPERTY(qreal xxLarge READ xxLargeValue CONSTANT)
    Q_PROPERTY(qreal xxxLarge READ xxxLargeValue CONSTANT)
    Q_PROPERTY(qreal readingWidth READ readingWidthValue CONSTANT)

public:
    using QObject::QObject;

    static constexpr qreal xxSmall = 2;
    static constexpr qreal xSmall = 4;
    static constexpr qreal xSmallPlus = 6;
    static constexpr qreal small = 8;
    static constexpr qreal smallPlus = 10;
    static constexpr qreal medium = 12;
    static constexpr qreal large = 16;
    static constexpr qreal xLarge = 20;
    static constexpr qreal xxLarge = 24;
    static constexpr qreal xxxLarge = 32;
    // The widest a column of running text or a form's fields grows in a
    // large window: lines and fields much longer than this are hard to
    // follow.
    static constexpr qreal readingWidth = 720;

private:
    static qreal xxSmallValue() { return xxSmall; }
    static qreal xSmallValue() { return xSmall; }
    static qreal xSmallPlusValue() { return xSmallPlus; }
    static qreal smallValue() { return small; }
    static qreal smallPlusValue() { return smallPlus; }
    static qreal mediumValue() { return medium; }
    static qreal largeValue() { return large; }
    static qreal xLargeValue() { return xLarge; }
    static qreal xxLargeValue() { return xxLarge; }
    static qreal xxxLargeValue() { return xxxLarge; }
    static qreal readingWidthValue() { return readingWidth; }
};

} // namespace orvane

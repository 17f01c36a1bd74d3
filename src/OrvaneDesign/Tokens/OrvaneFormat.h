#pragma once

#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace orvane {

// The wording rules of the small design views.
class OrvaneFormat : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // An eyebrow shows its whole text upper-cased (æ, ø, å become Æ, Ø, Å).
    Q_INVOKABLE static QString eyebrow(const QString& text);
    // A chip's count as a whole number, "0" included; empty when the chip has
    // no count (undefined or null).
    Q_INVOKABLE static QString chipCount(const QVariant& count);
};

} // namespace orvane

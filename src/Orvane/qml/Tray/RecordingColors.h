#pragma once

#include <QColor>
#include <QFont>
#include <QObject>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

namespace orvane {

// The colours of the recording surfaces that the design tokens do not
// carry: the paused yellow, the floating cards (always dark, whatever the
// scheme) and the pill preview's mock screen.
class RecordingColors : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QColor paused READ paused NOTIFY schemeChanged)
    Q_PROPERTY(QColor cardFill READ cardFill CONSTANT)
    Q_PROPERTY(QColor notchFill READ notchFill CONSTANT)
    Q_PROPERTY(QColor cardBorder READ cardBorder CONSTANT)
    Q_PROPERTY(QColor cardText READ cardText CONSTANT)
    Q_PROPERTY(QColor cardSecondaryText READ cardSecondaryText CONSTANT)
    Q_PROPERTY(QColor cardButton READ cardButton CONSTANT)
    Q_PROPERTY(QColor closeCross READ closeCross CONSTANT)
    Q_PROPERTY(QColor closeDisc READ closeDisc CONSTANT)
    Q_PROPERTY(QColor pillButton READ pillButton CONSTANT)
    Q_PROPERTY(QColor previewTop READ previewTop CONSTANT)
    Q_PROPERTY(QColor previewBottom READ previewBottom CONSTANT)
    Q_PROPERTY(QColor previewPanel READ previewPanel CONSTANT)

public:
    static RecordingColors* create(QQmlEngine*, QJSEngine*);

    QColor paused() const;
    // The font with digits of one width, so running times do not jitter.
    Q_INVOKABLE static QFont monospaced(QFont font);
    static QColor cardFill() { return QColor::fromRgbF(0, 0, 0, 0.92f); }
    static QColor notchFill() { return QColor::fromRgbF(0, 0, 0, 1); }
    static QColor cardBorder() { return QColor::fromRgbF(1, 1, 1, 0.08f); }
    static QColor cardText() { return QColor::fromRgbF(1, 1, 1, 1); }
    static QColor cardSecondaryText() { return QColor::fromRgbF(1, 1, 1, 0.65f); }
    static QColor cardButton() { return QColor::fromRgbF(1, 1, 1, 0.12f); }
    static QColor closeCross() { return QColor::fromRgbF(1, 1, 1, 0.45f); }
    static QColor closeDisc() { return QColor::fromRgbF(1, 1, 1, 0.12f); }
    static QColor pillButton() { return QColor::fromRgbF(1, 1, 1, 0.18f); }
    static QColor previewTop() { return QColor::fromRgbF(0.22f, 0.30f, 0.44f); }
    static QColor previewBottom() { return QColor::fromRgbF(0.11f, 0.15f, 0.24f); }
    static QColor previewPanel() { return QColor::fromRgbF(0.03f, 0.03f, 0.03f); }

Q_SIGNALS:
    void schemeChanged();

private:
    RecordingColors();
};

} // namespace orvane

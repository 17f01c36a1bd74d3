#pragma once

#include "OrvaneDesign/Tokens/OrvaneColor.h"

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace orvane {

// The colours of a slider: the groove in the control border, the part up
// to the handle in the accent, and a light handle ringed in the control
// border, so groove and handle are found on either scheme's page.
class SliderStyle : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY changed)
    Q_PROPERTY(QColor track READ track NOTIFY changed)
    Q_PROPERTY(QColor progress READ progress NOTIFY changed)
    Q_PROPERTY(QColor handle READ handle NOTIFY changed)
    Q_PROPERTY(QColor handleBorder READ handleBorder NOTIFY changed)

public:
    explicit SliderStyle(QObject* parent = nullptr);

    struct Look {
        QColor track;
        QColor progress;
        QColor handle;
        QColor handleBorder;
        friend bool operator==(const Look&, const Look&) = default;
    };
    static Look look(bool enabled, OrvaneColor::Scheme scheme);

    bool enabled() const { return m_enabled; }
    void setEnabled(bool enabled);

    QColor track() const { return currentLook().track; }
    QColor progress() const { return currentLook().progress; }
    QColor handle() const { return currentLook().handle; }
    QColor handleBorder() const { return currentLook().handleBorder; }

Q_SIGNALS:
    void changed();

private:
    Look currentLook() const;

    bool m_enabled = true;
};

} // namespace orvane

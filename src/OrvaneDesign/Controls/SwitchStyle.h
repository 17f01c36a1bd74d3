#pragma once

#include "OrvaneDesign/Tokens/OrvaneColor.h"

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace orvane {

// The colours of an OrvaneSwitch. On, the track takes the accent; off, it
// takes the control border, dark enough on either scheme that a switch that
// is off can still be found. The knob stands out from the track in both.
class SwitchStyle : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool checked READ checked WRITE setChecked NOTIFY changed)
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY changed)
    Q_PROPERTY(QColor track READ track NOTIFY changed)
    Q_PROPERTY(QColor knob READ knob NOTIFY changed)

public:
    explicit SwitchStyle(QObject* parent = nullptr);

    struct State {
        bool checked = false;
        bool enabled = true;
    };
    struct Look {
        QColor track;
        QColor knob;
        friend bool operator==(const Look&, const Look&) = default;
    };
    static Look look(const State& state, OrvaneColor::Scheme scheme);

    bool checked() const { return m_state.checked; }
    void setChecked(bool checked);
    bool enabled() const { return m_state.enabled; }
    void setEnabled(bool enabled);

    QColor track() const { return currentLook().track; }
    QColor knob() const { return currentLook().knob; }

Q_SIGNALS:
    void changed();

private:
    Look currentLook() const;

    State m_state;
};

} // namespace orvane

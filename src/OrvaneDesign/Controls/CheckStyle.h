#pragma once

#include "OrvaneDesign/Tokens/OrvaneColor.h"

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace orvane {

// The colours of a check box and of a choice's dot. Unchecked, an empty box
// edged in the control border; checked, filled with the accent and marked
// in the colour that reads on it.
class CheckStyle : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool checked READ checked WRITE setChecked NOTIFY changed)
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY changed)
    Q_PROPERTY(QColor fill READ fill NOTIFY changed)
    Q_PROPERTY(QColor border READ border NOTIFY changed)
    Q_PROPERTY(QColor mark READ mark NOTIFY changed)

public:
    explicit CheckStyle(QObject* parent = nullptr);

    struct State {
        bool checked = false;
        bool enabled = true;
    };
    struct Look {
        QColor fill;
        QColor border;
        QColor mark;
        friend bool operator==(const Look&, const Look&) = default;
    };
    static Look look(const State& state, OrvaneColor::Scheme scheme);

    bool checked() const { return m_state.checked; }
    void setChecked(bool checked);
    bool enabled() const { return m_state.enabled; }
    void setEnabled(bool enabled);

    QColor fill() const { return currentLook().fill; }
    QColor border() const { return currentLook().border; }
    QColor mark() const { return currentLook().mark; }

Q_SIGNALS:
    void changed();

private:
    Look currentLook() const;

    State m_state;
};

} // namespace orvane

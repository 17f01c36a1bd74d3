#pragma once

#include "OrvaneDesign/Tokens/OrvaneColor.h"

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace orvane {

// The colours of an OrvaneButton. A prominent button is filled (with the
// accent, or the danger colour when it destroys something); a plain one is a
// bordered surface whose text takes the danger colour when it destroys. A
// button that cannot be pressed drops both: its fill and text are muted, so
// it never looks like the view's main action.
class ButtonStyle : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool prominent READ prominent WRITE setProminent NOTIFY changed)
    Q_PROPERTY(bool destructive READ destructive WRITE setDestructive NOTIFY changed)
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY changed)
    Q_PROPERTY(bool down READ down WRITE setDown NOTIFY changed)
    Q_PROPERTY(QColor fill READ fill NOTIFY changed)
    Q_PROPERTY(QColor textColor READ textColor NOTIFY changed)
    Q_PROPERTY(bool showsBorder READ showsBorder NOTIFY changed)
    Q_PROPERTY(QColor borderColor READ borderColor NOTIFY changed)

public:
    explicit ButtonStyle(QObject* parent = nullptr);

    struct State {
        bool prominent = false;
        bool destructive = false;
        bool enabled = true;
        bool down = false;
    };
    struct Look {
        QColor fill;
        QColor text;
        QColor border; // invalid: no border
        friend bool operator==(const Look&, const Look&) = default;
    };
    static Look look(const State& state, OrvaneColor::Scheme scheme);

    bool prominent() const { return m_state.prominent; }
    void setProminent(bool prominent);
    bool destructive() const { return m_state.destructive; }
    void setDestructive(bool destructive);
    bool enabled() const { return m_state.enabled; }
    void setEnabled(bool enabled);
    bool down() const { return m_state.down; }
    void setDown(bool down);

    QColor fill() const { return currentLook().fill; }
    QColor textColor() const { return currentLook().text; }
    bool showsBorder() const { return currentLook().border.isValid(); }
    QColor borderColor() const { return currentLook().border; }

Q_SIGNALS:
    void changed();

private:
    Look currentLook() const;
    void assign(bool State::*member, bool value);

    State m_state;
};

} // namespace orvane

#pragma once

#include "OrvaneDesign/Tokens/OrvaneColor.h"

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace orvane {

// The colours of an OrvaneButton. A prominent button is filled with the
// accent (the record colour when it starts a recording); a plain one is a
// surface with a border strong enough to find it by. Destruction has two
// looks and no more: the button that confirms it (the answer of a question
// or an alert) is filled with the danger colour; a command that starts it
// from a toolbar or a panel is a plain button outlined and worded in the
// danger colour, so it never outranks the view's main action. A button that
// cannot be pressed loses its fill and role colour but keeps a readable
// label, so it never looks like the view's main action.
class ButtonStyle : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool prominent READ prominent WRITE setProminent NOTIFY changed)
    Q_PROPERTY(bool destructive READ destructive WRITE setDestructive NOTIFY changed)
    Q_PROPERTY(bool destructiveCommand READ destructiveCommand WRITE setDestructiveCommand NOTIFY changed)
    Q_PROPERTY(bool record READ record WRITE setRecord NOTIFY changed)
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
        bool record = false;
        bool destructiveCommand = false;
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
    bool destructiveCommand() const { return m_state.destructiveCommand; }
    void setDestructiveCommand(bool destructiveCommand);
    bool record() const { return m_state.record; }
    void setRecord(bool record);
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

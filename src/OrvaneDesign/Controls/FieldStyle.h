#pragma once

#include "OrvaneDesign/Tokens/OrvaneColor.h"

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace orvane {

// The frame of every input: text fields and areas, the search field, the
// name-chip field, the choice box and the buttons that open a picker from a
// field. Its edge takes the control border, which can be found on every
// surface a field stands on; the focus thickens it in the accent.
class FieldStyle : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool focused READ focused WRITE setFocused NOTIFY changed)
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY changed)
    Q_PROPERTY(bool hovered READ hovered WRITE setHovered NOTIFY changed)
    Q_PROPERTY(QColor fill READ fill NOTIFY changed)
    Q_PROPERTY(QColor border READ border NOTIFY changed)
    Q_PROPERTY(int borderWidth READ borderWidth NOTIFY changed)

public:
    explicit FieldStyle(QObject* parent = nullptr);

    struct State {
        bool focused = false;
        bool enabled = true;
        bool hovered = false;
    };
    struct Look {
        QColor fill;
        QColor border;
        int borderWidth = 1;
        friend bool operator==(const Look&, const Look&) = default;
    };
    static Look look(const State& state, OrvaneColor::Scheme scheme);

    bool focused() const { return m_state.focused; }
    void setFocused(bool focused);
    bool enabled() const { return m_state.enabled; }
    void setEnabled(bool enabled);
    bool hovered() const { return m_state.hovered; }
    void setHovered(bool hovered);

    QColor fill() const { return currentLook().fill; }
    QColor border() const { return currentLook().border; }
    int borderWidth() const { return currentLook().borderWidth; }

Q_SIGNALS:
    void changed();

private:
    Look currentLook() const;
    void assign(bool State::*member, bool value);

    State m_state;
};

} // namespace orvane

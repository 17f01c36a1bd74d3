#pragma once

#include <QColor>
#include <QObject>
#include <QPointF>
#include <QSizeF>
#include <QtQml/qqmlregistration.h>

namespace orvane {

// The fill and border of a SurfaceCard. A card that takes clicks follows the
// pointer; one without an action keeps its resting fill.
class SurfaceCardStyle : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool selected READ selected WRITE setSelected NOTIFY changed)
    // No tint: an invalid colour (the default).
    Q_PROPERTY(QColor tint READ tint WRITE setTint NOTIFY changed)
    Q_PROPERTY(bool interactive READ interactive WRITE setInteractive NOTIFY changed)
    Q_PROPERTY(bool hovering READ hovering WRITE setHovering NOTIFY changed)
    // The card's size; the style is also the card's containment mask.
    Q_PROPERTY(QSizeF size READ size WRITE setSize NOTIFY changed)
    Q_PROPERTY(QColor fill READ fill NOTIFY changed)
    Q_PROPERTY(bool showsBorder READ showsBorder NOTIFY changed)
    Q_PROPERTY(QColor borderColor READ borderColor NOTIFY changed)

public:
    explicit SurfaceCardStyle(QObject* parent = nullptr);

    struct Look {
        QColor fill;
        QColor border; // invalid: no border
        friend bool operator==(const Look&, const Look&) = default;
    };
    // accent: the selection colour and border; quaternary: the resting fill's colour.
    static Look look(bool selected, const QColor& tint, bool hovering, const QColor& accent, const QColor& quaternary);

    // Whether a point lies on a card of that size: its rounded corners do not.
    static bool contains(const QPointF& point, const QSizeF& size);
    // The same for this card, as its containment mask asks.
    Q_INVOKABLE bool contains(const QPointF& point) const { return contains(point, m_size); }

    bool selected() const { return m_selected; }
    void setSelected(bool selected);
    QColor tint() const { return m_tint; }
    void setTint(const QColor& tint);
    bool interactive() const { return m_interactive; }
    void setInteractive(bool interactive);
    bool hovering() const { return m_hovering; }
    void setHovering(bool hovering);
    QSizeF size() const { return m_size; }
    void setSize(const QSizeF& size);

    QColor fill() const { return currentLook().fill; }
    QColor borderColor() const { return currentLook().border; }
    bool showsBorder() const { return currentLook().border.isValid(); }

Q_SIGNALS:
    void changed();

private:
    Look currentLook() const;

    bool m_selected = false;
    QColor m_tint;
    bool m_interactive = false;
    bool m_hovering = false;
    QSizeF m_size;
};

} // namespace orvane

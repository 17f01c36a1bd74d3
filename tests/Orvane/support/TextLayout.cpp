#include "support/TextLayout.h"

#include <QColor>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <private/qquickitem_p.h>

#include <optional>

#include <vector>

using namespace Qt::StringLiterals;

namespace orvane::test {

namespace {

// Subpixel rounding of glyph advances and anchors is no fault.
constexpr qreal tolerance = 1.0;

enum class TextKind { label, editor, input };

std::optional<TextKind> textKind(const QQuickItem& item)
{
    // Qt Quick's text types are private classes: they are told by name.
    if (item.inherits("QQuickText"))
        return TextKind::label;
    if (item.inherits("QQuickTextEdit"))
        return TextKind::editor;
    if (item.inherits("QQuickTextInput"))
        return TextKind::input;
    return std::nullopt;
}

QString plainText(const QQuickItem& item, TextKind kind)
{
    const QString text = item.property("text").toString();
    // A rich label or editor holds markup; what is shown is its plain text.
    const bool rich = kind == TextKind::editor || item.property("textFormat").toInt() != Qt::PlainText;
    return (rich && Qt::mightBeRichText(text) ? QTextDocumentFragment::fromHtml(text).toPlainText() : text).simplified();
}

bool contains(const QRectF& outer, const QRectF& inner)
{
    return inner.left() >= outer.left() - tolerance && inner.top() >= outer.top() - tolerance &&
           inner.right() <= outer.right() + tolerance && inner.bottom() <= outer.bottom() + tolerance;
}

QRectF sceneRect(const QQuickItem& item)
{
    return item.mapRectToScene(QRectF(0, 0, item.width(), item.height()));
}

// The popup an item belongs to (the overlay's child it lies in), or null for
// the page itself.
const QQuickItem* layerOf(const QQuickItem* item)
{
    for (; item && item->parentItem(); item = item->parentItem())
        if (item->parentItem()->inherits("QQuickOverlay"))
            return item;
    return nullptr;
}

QString describe(const QQuickItem& item, const QString& text)
{
    QString where;
    for (const QQuickItem* ancestor = item.parentItem(); ancestor; ancestor = ancestor->parentItem())
        if (!ancestor->objectName().isEmpty()) {
            where = u" in "_s + ancestor->objectName();
            break;
        }
    const QString shown = text.size() > 40 ? text.left(39) + u"…"_s : text;
    const QString name = item.objectName().isEmpty() ? QString() : u" ("_s + item.objectName() + u")"_s;
    return u"“%1”%2%3"_s.arg(shown, name, where);
}

QString rectText(const QRectF& rect)
{
    return u"%1,%2 %3×%4"_s.arg(qRound(rect.x())).arg(qRound(rect.y())).arg(qRound(rect.width())).arg(qRound(rect.height()));
}

struct ShownText {
    const QQuickItem* item;
    QString description;
    QRectF shown; // in the scene, after every clip
    const QQuickItem* layer;
};

class Walk {
public:
    explicit Walk(QQuickWindow& window)
        : m_window(QRectF(0, 0, window.width(), window.height()))
    {
        visit(window.contentItem());
        compareOverlaps();
    }

    QStringList faults;

private:
    void visit(QQuickItem* item)
    {
        // A list keeps the section headers it let go culled where they last
        // stood, visible but not drawn: only what is drawn can overlap.
        if (!item->isVisible() || item->opacity() <= 0.01 || QQuickItemPrivate::get(item)->culled)
            return;
        if (const std::optional<TextKind> kind = textKind(*item))
            look(*item, *kind);
        else if (item->objectName() == u"placeholderRow"_s)
            standIn(*item);
        else if (item->inherits("QQuickScrollBar"))
            scrollBar(*item);
        for (QQuickItem* child : item->childItems())
            visit(child);
    }

    void look(const QQuickItem& item, TextKind kind)
    {
        const QString text = plainText(item, kind);
        // A field may hide its own text behind a label that stands in for
        // it (an elided title at rest).
        if (text.isEmpty() || item.property("color").value<QColor>().alpha() == 0)
            return;
        const QString description = describe(item, text);

        // An input scrolls its own line within its box; labels and editors
        // report the area their laid-out lines take.
        QRectF rect = item.mapRectToScene(kind == TextKind::input ? QRectF(0, 0, item.width(), item.height())
                                                                  : item.boundingRect());
        QStringList cuts;
        for (const QQuickItem* ancestor = item.parentItem(); ancestor; ancestor = ancestor->parentItem()) {
            if (!ancestor->clip())
                continue;
            const QRectF bounds = sceneRect(*ancestor);
            if (!contains(bounds, rect) && !ancestor->inherits("QQuickFlickable"))
                cuts << u"is cut off by %1 at %2"_s.arg(ancestor->objectName().isEmpty() ? QString::fromLatin1(ancestor->metaObject()->className())
                                                                                      : ancestor->objectName(),
                                                     rectText(bounds));
            rect = rect.intersected(bounds);
            if (rect.isEmpty())
                return; // scrolled or folded out of sight
        }
        if (!contains(m_window, rect))
            cuts << u"runs past the window's edge"_s;
        rect = rect.intersected(m_window);
        if (rect.isEmpty())
            return;

        // A line being edited scrolls under the cursor, but its glyphs are
        // drawn on past its box unless it clips; at rest it shows from its
        // start, and what does not fit is cut off mid-letter.
        if (kind == TextKind::input && item.property("contentWidth").toReal() > item.width() + tolerance) {
            const qreal contentWidth = item.property("contentWidth").toReal();
            if (!item.hasActiveFocus()) {
                faults << u"%1 needs %2 px but has %3 and is cut off without an ellipsis"_s.arg(description)
                              .arg(qRound(contentWidth))
                              .arg(qRound(item.width()));
            } else if (!item.clip()) {
                faults << u"%1 is edited in %2 px and runs on past its box, which does not clip"_s.arg(description)
                              .arg(qRound(item.width()));
            }
        }
        if (kind == TextKind::label && !item.property("truncated").toBool()) {
            const qreal contentWidth = item.property("contentWidth").toReal();
            const qreal contentHeight = item.property("contentHeight").toReal();
            if (contentWidth > item.width() + tolerance || contentHeight > item.height() + tolerance)
                faults << u"%1 needs %2×%3 but has %4×%5 and neither elides nor wraps"_s.arg(description)
                              .arg(qRound(contentWidth))
                              .arg(qRound(contentHeight))
                              .arg(qRound(item.width()))
                              .arg(qRound(item.height()));
        }
        for (const QString& cut : cuts)
            faults << u"%1 %2"_s.arg(description, cut);
        m_shown.push_back({&item, description, rect, layerOf(&item)});
    }

    // A handle as long as its track tells of more to scroll to where there
    // is none.
    void scrollBar(const QQuickItem& bar)
    {
        const auto* handle = bar.property("contentItem").value<QQuickItem*>();
        if (!handle || !handle->isVisible() || handle->opacity() <= 0.01 || bar.property("size").toReal() < 1.0)
            return;
        QString where;
        for (const QQuickItem* ancestor = bar.parentItem(); ancestor && where.isEmpty(); ancestor = ancestor->parentItem())
            where = ancestor->objectName();
        faults << u"a scroll bar%1 shows where nothing scrolls"_s.arg(where.isEmpty() ? QString() : u" in "_s + where);
    }

    // A placeholder row draws shapes where a loading row's texts will be: a
    // text over it is as unreadable as a text over those texts.
    void standIn(const QQuickItem& item)
    {
        QRectF rect = sceneRect(item);
        for (const QQuickItem* ancestor = item.parentItem(); ancestor; ancestor = ancestor->parentItem())
            if (ancestor->clip())
                rect = rect.intersected(sceneRect(*ancestor));
        rect = rect.intersected(m_window);
        if (!rect.isEmpty())
            m_shown.push_back({&item, describe(item, u"placeholder row"_s), rect, layerOf(&item)});
    }

    void compareOverlaps()
    {
        for (std::size_t a = 0; a < m_shown.size(); ++a)
            for (std::size_t b = a + 1; b < m_shown.size(); ++b) {
                const ShownText& first = m_shown[a];
                const ShownText& second = m_shown[b];
                if (first.layer != second.layer)
                    continue;
                const QRectF both = first.shown.intersected(second.shown);
                if (both.width() > tolerance && both.height() > tolerance)
                    faults << u"%1 and %2 are drawn over each other at %3"_s.arg(first.description, second.description,
                                                                               rectText(both));
            }
    }

    QRectF m_window;
    std::vector<ShownText> m_shown;
};

} // namespace

QStringList textLayoutFaults(QQuickWindow& window)
{
    return Walk(window).faults;
}

} // namespace orvane::test

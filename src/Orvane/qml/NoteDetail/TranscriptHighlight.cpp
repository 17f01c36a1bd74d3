/*
 * Paints a rectangle over each stretch of a text document that the given ranges cover, one per
 * line touched. A new document, new ranges or a new size go to placeAgain(), which only requests a
 * polish; updatePolish() then works out the marks from the line layout, and updatePaintNode()
 * turns them into scene graph nodes. A new colour moves nothing and goes straight to repainting.
 */
#include "NoteDetail/TranscriptHighlight.h"

#include <QAbstractTextDocumentLayout>
#include <QQuickWindow>
#include <QSGRectangleNode>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>

namespace orvane {

TranscriptHighlight::TranscriptHighlight(QQuickItem* parent) : QQuickItem(parent)
{
    // Without this flag Qt Quick does not call updatePaintNode().
    setFlag(ItemHasContents);
}

void TranscriptHighlight::setDocument(QQuickTextDocument* document)
{
    if (document == m_document)
        return;
    disconnect(m_relaidOut);
    m_document = document;
    // A new width breaks the lines elsewhere, and the marks move with them.
    if (QTextDocument* text = document ? document->textDocument() : nullptr)
        m_relaidOut =
            connect(text->documentLayout(), &QAbstractTextDocumentLayout::update, this, &TranscriptHighlight::placeAgain);
    placeAgain();
    Q_EMIT documentChanged();
}

void TranscriptHighlight::setRanges(const QList<int>& ranges)
{
    if (ranges == m_ranges)
        return;
    const bool wasMarked = !m_ranges.isEmpty();
    m_ranges = ranges;
    if (wasMarked || !m_ranges.isEmpty())
        placeAgain();
    Q_EMIT rangesChanged();
}

void TranscriptHighlight::setColor(const QColor& color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
    Q_EMIT colorChanged();
}

// Cuts the ranges, a flat list of start and length pairs, down to one line and counts them from
// its start. For the pair 5, 10 and a line at position 8 of length 20, from is 8 and to is 15,
// which gives {0, 7}. A range that ends where the line begins gives nothing.
QList<std::pair<int, int>> TranscriptHighlight::rangesWithin(int position, int length) const
{
    QList<std::pair<int, int>> within;
    for (qsizetype i = 0; i + 1 < m_ranges.size(); i += 2) {
        const int from = std::max(m_ranges.at(i), position);
        const int to = std::min(m_ranges.at(i) + m_ranges.at(i + 1), position + length);
        if (from < to)
            within.append({from - position, to - from});
    }
    return within;
}

void TranscriptHighlight::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // Marks are in the item's own coordinates, so a move alone leaves them valid.
    if (newGeometry.size() != oldGeometry.size())
        placeAgain();
}

void TranscriptHighlight::placeAgain()
{
    // Old marks count too: after the ranges are cleared, one more pass has to remove them.
    if (m_ranges.isEmpty() && m_marks.isEmpty())
        return;
    polish();
}

void TranscriptHighlight::updatePolish()
{
    QList<QRectF> marks;
    QTextDocument* text = m_document ? m_document->textDocument() : nullptr;
    // Without a document or ranges the loop does not run, and the empty list clears the old marks
    // below.
    for (QTextBlock block = text && !m_ranges.isEmpty() ? text->begin() : QTextBlock(); block.isValid(); block = block.next()) {
        const QTextLayout* layout = block.layout();
        const QPointF origin = text->documentLayout()->blockBoundingRect(block).topLeft();
        for (int index = 0; layout && index < layout->lineCount(); ++index) {
            const QTextLine line = layout->lineAt(index);
            // Lines count from their block but ranges from the document, so the block's position
            // is added for the lookup and left out again for cursorToX().
            for (const auto& [start, length] : rangesWithin(block.position() + line.textStart(), line.textLength())) {
                const int from = line.textStart() + start;
                const qreal left = line.cursorToX(from);
                const qreal right = line.cursorToX(from + length);
                // In right-to-left text the end lies left of the start, hence the minimum and the
                // absolute width.
                marks.append(
                    QRectF(origin.x() + std::min(left, right), origin.y() + line.y(), std::abs(right - left), line.height()));
            }
        }
    }
    if (marks == m_marks)
        return;
    m_marks = std::move(marks);
    update();
}

// May run on the render thread, but while the GUI thread is blocked, so the members can be read
// here.
QSGNode* TranscriptHighlight::updatePaintNode(QSGNode* old, UpdatePaintNodeData*)
{
    if (m_marks.isEmpty() || !window()) {
        delete old;
        return nullptr;
    }
    QSGNode* marks = old ? old : new QSGNode;
    // Nodes are reused between frames. Deleting a child also detaches it from its parent, so the
    // count falls; once it matches, nodes and marks are walked side by side.
    while (marks->childCount() > m_marks.size())
        delete marks->lastChild();
    while (marks->childCount() < m_marks.size()) {
        QSGRectangleNode* mark = window()->createRectangleNode();
        mark->setFlag(QSGNode::OwnedByParent);
        marks->appendChildNode(mark);
    }
    QSGNode* child = marks->firstChild();
    for (const QRectF& place : std::as_const(m_marks)) {
        auto* mark = static_cast<QSGRectangleNode*>(child);
        mark->setRect(place);
        mark->setColor(m_color);
        child = child->nextSibling();
    }
    return marks;
}

} // namespace orvane

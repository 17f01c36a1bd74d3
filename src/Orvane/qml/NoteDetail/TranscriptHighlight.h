#pragma once

#include <QColor>
#include <QList>
#include <QPointer>
#include <QQuickItem>
#include <QQuickTextDocument>
#include <QRectF>
#include <QtQml/qqmlregistration.h>

#include <utility>

namespace orvane {

// Puts a segment's search occurrences on the highlight, as rectangles laid
// under the lines of its plain text where they fall. The text itself never
// changes for a search: rich text had every matching row on screen parse
// its HTML, lay itself out and build its glyphs again at each keystroke.
class TranscriptHighlight : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    // The document of the text shown above, in this item's coordinates.
    Q_PROPERTY(QQuickTextDocument* document READ document WRITE setDocument NOTIFY documentChanged)
    // Start and length of each occurrence, one after the other, in the
    // text's UTF-16 offsets.
    Q_PROPERTY(QList<int> ranges READ ranges WRITE setRanges NOTIFY rangesChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)

public:
    explicit TranscriptHighlight(QQuickItem* parent = nullptr);

    QQuickTextDocument* document() const { return m_document; }
    void setDocument(QQuickTextDocument* document);
    const QList<int>& ranges() const { return m_ranges; }
    void setRanges(const QList<int>& ranges);
    QColor color() const { return m_color; }
    void setColor(const QColor& color);

    // The part of each occurrence that falls on a line of text that starts
    // at position and holds length characters: (start in the line, length).
    QList<std::pair<int, int>> rangesWithin(int position, int length) const;
    // Where the occurrences are drawn, as of the last polish.
    const QList<QRectF>& marks() const { return m_marks; }

Q_SIGNALS:
    void documentChanged();
    void rangesChanged();
    void colorChanged();

protected:
    void updatePolish() override;
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData* data) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

private:
    void placeAgain();

    QPointer<QQuickTextDocument> m_document;
    QMetaObject::Connection m_relaidOut;
    QList<int> m_ranges;
    QColor m_color;
    QList<QRectF> m_marks;
};

} // namespace orvane

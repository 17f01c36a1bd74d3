#pragma once

#include <QColor>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQuickTextDocument>
#include <QtQml/qqmlregistration.h>

class QSyntaxHighlighter;

namespace orvane {

// Puts a segment's search occurrences on the highlight in its plain text's
// layout. Rich text would parse the segment as HTML again and build a new
// document at every keystroke; this only changes the formats of the lines
// already laid out.
class TranscriptHighlight : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickTextDocument* document READ document WRITE setDocument NOTIFY documentChanged)
    // Start and length of each occurrence, one after the other, in the
    // text's UTF-16 offsets.
    Q_PROPERTY(QList<int> ranges READ ranges WRITE setRanges NOTIFY rangesChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)

public:
    explicit TranscriptHighlight(QObject* parent = nullptr);
    ~TranscriptHighlight() override;

    QQuickTextDocument* document() const { return m_document; }
    void setDocument(QQuickTextDocument* document);
    const QList<int>& ranges() const { return m_ranges; }
    void setRanges(const QList<int>& ranges);
    QColor color() const { return m_color; }
    void setColor(const QColor& color);

    // The formats for one line of text that starts at position in the
    // document.
    QList<std::pair<int, int>> rangesWithin(int position, int length) const;

Q_SIGNALS:
    void documentChanged();
    void rangesChanged();
    void colorChanged();

private:
    void apply();

    QPointer<QQuickTextDocument> m_document;
    QList<int> m_ranges;
    QColor m_color;
    // Made with the first occurrence shown: most segments never show one.
    QSyntaxHighlighter* m_highlighter = nullptr;
};

} // namespace orvane

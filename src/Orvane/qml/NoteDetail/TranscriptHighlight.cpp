#include "NoteDetail/TranscriptHighlight.h"

#include <QSyntaxHighlighter>
#include <QTextDocument>

#include <algorithm>

namespace orvane {

namespace {

class OccurrenceFormats : public QSyntaxHighlighter {
public:
    explicit OccurrenceFormats(TranscriptHighlight* owner) : QSyntaxHighlighter(owner), m_owner(owner) {}

protected:
    void highlightBlock(const QString& text) override
    {
        QTextCharFormat marked;
        marked.setBackground(m_owner->color());
        for (const auto& [start, length] : m_owner->rangesWithin(currentBlock().position(), int(text.size())))
            setFormat(start, length, marked);
    }

private:
    TranscriptHighlight* m_owner;
};

} // namespace

TranscriptHighlight::TranscriptHighlight(QObject* parent) : QObject(parent) {}

TranscriptHighlight::~TranscriptHighlight() = default;

void TranscriptHighlight::setDocument(QQuickTextDocument* document)
{
    if (document == m_document)
        return;
    m_document = document;
    if (m_highlighter)
        m_highlighter->setDocument(document ? document->textDocument() : nullptr);
    apply();
    Q_EMIT documentChanged();
}

void TranscriptHighlight::setRanges(const QList<int>& ranges)
{
    if (ranges == m_ranges)
        return;
    m_ranges = ranges;
    apply();
    Q_EMIT rangesChanged();
}

void TranscriptHighlight::setColor(const QColor& color)
{
    if (color == m_color)
        return;
    m_color = color;
    if (!m_ranges.isEmpty())
        apply();
    Q_EMIT colorChanged();
}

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

void TranscriptHighlight::apply()
{
    QTextDocument* document = m_document ? m_document->textDocument() : nullptr;
    if (!document)
        return;
    if (!m_highlighter) {
        if (m_ranges.isEmpty())
            return;
        m_highlighter = new OccurrenceFormats(this);
        m_highlighter->setDocument(document);
    }
    // At once rather than on the next turn of the event loop, which is
    // what attaching alone would do: the frame that shows the matches
    // shows them marked.
    m_highlighter->rehighlight();
}

} // namespace orvane

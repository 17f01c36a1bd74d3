/*
 * Turns parsed citation spans into Markdown with numbered markers, and turns a clicked link back
 * into its span. displayMarkdown walks the spans by position, copies the text between them and
 * adds a superscript number after each cited passage. A resolvable citation also gets a link that
 * carries the span's index in the caller's list, which span and spanIndex later decode. The same
 * span list must therefore be used for rendering and for the lookup.
 */
#include "OrvaneClient/Notes/NoteCitationDisplay.h"

#include "OrvaneClient/Wire/CitationResolution.h"

#include <QMap>
#include <QRegularExpression>

#include <algorithm>
#include <array>

using namespace Qt::StringLiterals;

namespace orvane {

namespace {

// Citations equal in kind, value and source share one number; the ordering exists so that this can
// be a QMap key.
struct RefKey {
    NoteCitations::Ref::Kind kind;
    qint64 value;
    std::optional<QString> src;

    friend bool operator<(const RefKey& a, const RefKey& b)
    {
        return std::tie(a.kind, a.value, a.src) < std::tie(b.kind, b.value, b.src);
    }
};

} // namespace

CitedNoteRendering NoteCitationDisplay::rendering(const QString& markdown, const QList<NoteCitationMeta>& citationMetadata)
{
    const NoteCitations::Parsed parsed = NoteCitations::parse(markdown);
    return CitedNoteRendering{displayMarkdown(parsed.cleanMarkdown, parsed.spans, citationMetadata), parsed.spans};
}

QString NoteCitationDisplay::displayMarkdown(const QString& cleanMarkdown, const QList<NoteCitations::Span>& spans,
                                             const QList<NoteCitationMeta>& citationMetadata)
{
    return displayMarkdown(cleanMarkdown, spans, [&](const NoteCitations::Span& span) {
        return CitationResolution::isResolvable(span.ref, citationMetadata);
    });
}

QString NoteCitationDisplay::displayMarkdown(const QString& cleanMarkdown, const QList<NoteCitations::Span>& spans,
                                             const std::function<bool(const NoteCitations::Span&)>& resolvedBy)
{
    if (spans.isEmpty())
        return cleanMarkdown;
    QList<qsizetype> order(spans.size());
    for (qsizetype i = 0; i < spans.size(); ++i)
        order[i] = i;
    // Indices are sorted rather than the spans, because the links need positions in the original
    // list. Among spans with the same start, the one listed first stays first.
    std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) { return spans[a].start < spans[b].start; });

    QString result;
    qsizetype cursor = 0;
    QMap<RefKey, qint64> numbers;
    for (const qsizetype index : order) {
        const NoteCitations::Span& span = spans[index];
        // A span that begins inside one already written would repeat its text.
        if (span.start < cursor)
            continue;
        result += QStringView(cleanMarkdown).mid(cursor, span.start - cursor);
        const RefKey key{span.ref.kind, span.ref.value, span.ref.src};
        // Numbers follow first appearance in the text: references A, B, A are shown as 1, 2, 1.
        auto number = numbers.constFind(key);
        if (number == numbers.cend())
            number = numbers.insert(key, numbers.size() + 1);
        const QString marker = u"**"_s + superscript(*number) + u"**"_s;
        if (resolvedBy(span)) {
            const QString address = scheme + u"://"_s + QString::number(index);
            if (canBeLinkLabel(span.text))
                result += u"["_s + span.text + marker + u"]("_s + address + u")"_s;
            else
                result += span.text + u"["_s + marker + u"]("_s + address + u")"_s;
        } else {
            result += span.text + marker;
        }
        cursor = span.end;
    }
    // The clamp leaves an empty tail when the last span ends beyond the text.
    result += QStringView(cleanMarkdown).mid(std::min(cursor, cleanMarkdown.size()));
    return result;
}

std::optional<NoteCitations::Span> NoteCitationDisplay::span(const QString& link, const QList<NoteCitations::Span>& spans)
{
    const std::optional<qint64> index = spanIndex(link);
    if (!index || *index < 0 || *index >= spans.size())
        return std::nullopt;
    return spans[*index];
}

std::optional<qint64> NoteCitationDisplay::spanIndex(const QString& link)
{
    const QString prefix = scheme + u"://"_s;
    if (!link.startsWith(prefix))
        return std::nullopt;
    QStringView authority = QStringView(link).mid(prefix.size());
    if (const qsizetype end = authority.indexOf(QRegularExpression(u"[/?#]"_s)); end >= 0)
        authority = authority.left(end);
    if (const qsizetype at = authority.lastIndexOf(u'@'); at >= 0)
        authority = authority.mid(at + 1);
    if (const qsizetype colon = authority.indexOf(u':'); colon >= 0)
        authority = authority.left(colon);
    const QString host = authority.toString();
    if (host.isEmpty())
        return std::nullopt;
    // One leading sign is accepted, so -1 parses as a number here and span then rejects it as out
    // of range.
    const qsizetype digitsFrom = (host.front() == u'+' || host.front() == u'-') ? 1 : 0;
    if (digitsFrom == host.size())
        return std::nullopt;
    for (qsizetype i = digitsFrom; i < host.size(); ++i)
        if (host[i] < u'0' || host[i] > u'9')
            return std::nullopt;
    bool ok = false;
    // The characters are already checked, so this fails only on a number too large for 64 bits.
    const qint64 value = host.toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}

// Maps each decimal digit to its superscript form, so 12 becomes ¹². A minus sign is dropped;
// displayMarkdown passes numbers from 1 upwards.
QString NoteCitationDisplay::superscript(qint64 number)
{
    static constexpr std::array<char16_t, 10> digits{u'⁰', u'¹', u'²', u'³', u'⁴', u'⁵', u'⁶', u'⁷', u'⁸', u'⁹'};
    QString text;
    for (const QChar digit : QString::number(number))
        if (digit.isDigit())
            text += QChar(digits[digit.digitValue()]);
    return text;
}

bool NoteCitationDisplay::canBeLinkLabel(const QString& text)
{
    return !text.contains(u'\n') && !text.contains(u'[') && !text.contains(u']');
}

} // namespace orvane

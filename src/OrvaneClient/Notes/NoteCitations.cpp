/*
 * Strips citation tags from Markdown and records which stretch of the remaining text each one
 * cites. parse answers from a cache or calls parseUncached, which scans with one ICU pattern and
 * builds the clean text piece by piece, noting spans as offsets into it. A complete element cites
 * its inner text, while a lone opening CIT tag may cite the sentence before it. Other lone tags
 * are just removed. Once the text is complete, spans that would split a visible character are
 * dropped. Offsets are UTF-16 units throughout, the unit that both QString and ICU count in.
 */
#include "OrvaneClient/Notes/NoteCitations.h"

#include "OrvaneClient/Wire/WireText.h"

#include <QCache>
#include <QMutex>
#include <QMutexLocker>

#include <unicode/ubrk.h>
#include <unicode/uregex.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace orvane {

namespace {

struct RegexDeleter {
    void operator()(URegularExpression* re) const { uregex_close(re); }
};
using Regex = std::unique_ptr<URegularExpression, RegexDeleter>;

// The pointer borrows the string's buffer, so the string must stay alive and unchanged for as long
// as ICU reads from it.
const UChar* utf16(const QString& text)
{
    return reinterpret_cast<const UChar*>(text.utf16());
}

Regex compile(const QString& pattern)
{
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError;
    Regex re(uregex_open(utf16(pattern), static_cast<int32_t>(pattern.size()), 0, &parseError, &status));
    if (U_FAILURE(status))
        return nullptr;
    return re;
}

// The six alternatives, tried in this order at each position, so a whole
// element wins over its opening tag.
const URegularExpression* citationPattern()
{
    static const Regex pattern = [] {
        // Group 1 captures the inner text of the lower-case form, group 2 that of the upper-case
        // form. The lookahead keeps a body from running over another opening tag of its own form:
        // with two openings and one closing tag, the first opening matches alone and the second
        // pairs with the close.
        Regex re = compile(QStringLiteral("<cite\\b[^>]*>((?:(?!<cite\\b|</cite>)[\\s\\S])*?)</cite>"
                                          "|<CIT\\s[^>]*>((?:(?!<CIT\\s|</CIT>)[\\s\\S])*?)</CIT>"
                                          "|<cite\\b[^>]*>"
                                          "|<CIT\\s[^>]*>"
                                          "|</CIT>"
                                          "|</cite>"));
        if (!re)
            std::abort();
        return re;
    }();
    return pattern.get();
}

// Attribute names for one tag form, and whether its values must stand in quotes.
struct AttributeNames {
    const char16_t* src;
    const char16_t* seg;
    const char16_t* page;
    const char16_t* chunk;
    bool quotesRequired;
};

constexpr AttributeNames citeNames{u"data-src", u"data-seg", u"data-page", u"data-chunk-id", false};
constexpr AttributeNames citNames{u"src", u"seg", u"page", u"chunk_id", true};

// Searches the tag for name, equals sign and value, and returns the value without its quotes.
// Where quotes are optional the value may end anywhere, so a quoted 12a read as digits gives 12;
// where they are required, the closing quote must follow the digits and 12a gives nothing.
std::optional<QString> attribute(const QString& tag, const QString& name, const QString& valuePattern, bool quotesRequired)
{
    const QString quote = quotesRequired ? QStringLiteral("[\"']") : QStringLiteral("[\"']?");
    const QString pattern = QStringLiteral("\\Q") + name + QStringLiteral("\\E\\s*=\\s*") + quote + QLatin1Char('(') +
                            valuePattern + QLatin1Char(')') + quote;
    Regex re = compile(pattern);
    if (!re)
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    uregex_setText(re.get(), utf16(tag), static_cast<int32_t>(tag.size()), &status);
    if (U_FAILURE(status) || !uregex_find(re.get(), 0, &status) || U_FAILURE(status))
        return std::nullopt;
    const int32_t start = uregex_start(re.get(), 1, &status);
    const int32_t end = uregex_end(re.get(), 1, &status);
    if (U_FAILURE(status) || start < 0)
        return std::nullopt;
    return tag.mid(start, end - start);
}

// Base-10 digits of ASCII only, within 64 bits; anything else is no number.
std::optional<qint64> toInt64(const QString& text)
{
    if (text.isEmpty())
        return std::nullopt;
    // ICU's digit class also matches decimal digits of other scripts, so text captured by that
    // pattern still needs this check.
    for (QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    }
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}

// Takes the first usable number in the order segment, page, chunk, so a tag with segment 7 and
// page 2 refers to segment 7. The source is optional and attached when present, but a source
// without a number gives no reference.
std::optional<NoteCitations::Ref> readRef(const QString& markup, const AttributeNames& names)
{
    // Limits the search to the opening tag, so text in the element's body that looks like an
    // attribute is not read.
    const qsizetype close = markup.indexOf(QLatin1Char('>'));
    const QString tag = close >= 0 ? markup.left(close + 1) : markup;
    const auto digits = QStringLiteral("\\d+");
    std::optional<QString> src = attribute(tag, QString::fromUtf16(names.src), QStringLiteral("\\w+"), names.quotesRequired);
    const std::pair<const char16_t*, NoteCitations::Ref::Kind> numbered[] = {
        {names.seg, NoteCitations::Ref::Kind::seg},
        {names.page, NoteCitations::Ref::Kind::page},
        {names.chunk, NoteCitations::Ref::Kind::chunk},
    };
    for (const auto& [name, kind] : numbered) {
        const auto text = attribute(tag, QString::fromUtf16(name), digits, names.quotesRequired);
        if (!text)
            continue;
        // A value that does not convert, such as one beyond 64 bits, does not end the search; the
        // next attribute is tried.
        if (const auto value = toInt64(*text))
            return NoteCitations::Ref{kind, *value, src};
    }
    return std::nullopt;
}

// A half-open range in the clean text, not yet checked against character boundaries.
struct RawSpan {
    qsizetype start;
    qsizetype end;
    NoteCitations::Ref ref;
};

// Grapheme-cluster boundaries of a text.
class GraphemeBoundaries {
public:
    // Keeps a reference to the text and gives ICU a pointer into it, so the text must outlive this
    // object unchanged.
    explicit GraphemeBoundaries(const QString& text) : m_text(text)
    {
        UErrorCode status = U_ZERO_ERROR;
        m_iterator = ubrk_open(UBRK_CHARACTER, "", utf16(m_text), static_cast<int32_t>(m_text.size()), &status);
        if (U_FAILURE(status))
            m_iterator = nullptr;
    }
    ~GraphemeBoundaries()
    {
        if (m_iterator)
            ubrk_close(m_iterator);
    }
    // A copy would close the same iterator a second time.
    GraphemeBoundaries(const GraphemeBoundaries&) = delete;
    GraphemeBoundaries& operator=(const GraphemeBoundaries&) = delete;

    bool isBoundary(qsizetype offset)
    {
        if (offset < 0 || offset > m_text.size())
            return false;
        if (offset == 0 || offset == m_text.size())
            return true;
        // Without an iterator, the check only prevents cutting a surrogate pair in two.
        if (!m_iterator)
            return !m_text.at(offset).isLowSurrogate();
        return ubrk_isBoundary(m_iterator, static_cast<int32_t>(offset)) != 0;
    }

private:
    const QString& m_text;
    UBreakIterator* m_iterator = nullptr;
};

// The last `count` grapheme clusters of a text.
QString lastCharacters(const QString& text, int count)
{
    UErrorCode status = U_ZERO_ERROR;
    UBreakIterator* it = ubrk_open(UBRK_CHARACTER, "", utf16(text), static_cast<int32_t>(text.size()), &status);
    // The fallback counts UTF-16 units instead of clusters, so it may return fewer visible
    // characters.
    if (U_FAILURE(status))
        return text.right(count);
    int32_t position = ubrk_last(it);
    for (int i = 0; i < count && position > 0; ++i)
        position = ubrk_previous(it);
    ubrk_close(it);
    if (position == UBRK_DONE)
        position = 0;
    return text.mid(position);
}

QString trimmedEnd(const QString& text)
{
    qsizetype end = text.size();
    // Half of a surrogate pair is not a character by itself, so it ends the trimming instead of
    // being tested as whitespace.
    while (end > 0 && !text.at(end - 1).isSurrogate() && WireText::isWhitespaceOrNewline(text.at(end - 1).unicode()))
        --end;
    return text.left(end);
}

} // namespace

std::optional<NoteCitations::Ref::Kind> NoteCitations::Ref::kindFromRawValue(const QString& text)
{
    if (text == QLatin1String("seg"))
        return Kind::seg;
    if (text == QLatin1String("page"))
        return Kind::page;
    if (text == QLatin1String("chunk"))
        return Kind::chunk;
    return std::nullopt;
}

// Inverse of kindFromRawValue, so the two have to change together. A value outside the enumeration
// gives an empty string, which kindFromRawValue does not accept.
QString NoteCitations::Ref::rawValue(Kind kind)
{
    switch (kind) {
    case Kind::seg:
        return QStringLiteral("seg");
    case Kind::page:
        return QStringLiteral("page");
    case Kind::chunk:
        return QStringLiteral("chunk");
    }
    return QString();
}

std::optional<NoteCitations::Ref> NoteCitations::citeTagRef(const QString& markup)
{
    return readRef(markup, citeNames);
}

std::optional<NoteCitations::Ref> NoteCitations::citTagRef(const QString& markup)
{
    return readRef(markup, citNames);
}

QString NoteCitations::trailingSentence(const QString& text)
{
    // Trimming comes first so that a separator at the very end does not leave an empty sentence:
    // "One. Two. " becomes "One. Two." and yields "Two.".
    const QString body = trimmedEnd(text);
    QString result;
    bool found = false;
    // The order is a priority, not a search for the nearest separator: "A. B; C" yields "B; C",
    // because the full stop is tried before the semicolon.
    for (const QString& separator : {QStringLiteral(". "), QStringLiteral(".\n"), QStringLiteral("; ")}) {
        const qsizetype at = body.lastIndexOf(separator);
        if (at >= 0) {
            result = body.mid(at + separator.size());
            found = true;
            break;
        }
    }
    if (!found) {
        // With no separator, the last non-empty line is used, or for a single line its last 80
        // grapheme clusters.
        if (body.contains(QLatin1Char('\n'))) {
            const QStringList pieces = body.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            result = pieces.isEmpty() ? QString() : pieces.last();
        } else {
            result = lastCharacters(body, 80);
        }
    }
    return WireText::trimmedWhitespaceAndNewlines(result);
}

namespace {

// A lone opening <CIT …> tag other than a chunk's marks the last sentence of
// the plain text before it, which begins at `plainStart` in the clean text.
std::optional<RawSpan> markedSentence(const QString& tag, const QString& plain, qsizetype plainStart)
{
    // Closing tags and lone lower-case openings also arrive here; they give no span, and the
    // caller has already left them out of the clean text.
    if (!tag.startsWith(QLatin1String("<CIT")))
        return std::nullopt;
    const auto ref = NoteCitations::citTagRef(tag);
    if (!ref || ref->kind == NoteCitations::Ref::Kind::chunk)
        return std::nullopt;
    const QString sentence = NoteCitations::trailingSentence(plain);
    if (sentence.isEmpty())
        return std::nullopt;
    // The sentence was cut from the end of this text, so its last occurrence is the right one even
    // if it is repeated earlier. With plainStart 10 and plain text "One. Two. ", "Two." is found
    // at 5 and the span is 15 to 19.
    const qsizetype at = plain.lastIndexOf(sentence);
    if (at < 0)
        return std::nullopt;
    return RawSpan{plainStart + at, plainStart + at + sentence.size(), *ref};
}

// A span whose end would split a grapheme cluster is left out.
QList<NoteCitations::Span> wholeClusterSpans(const QString& clean, const std::vector<RawSpan>& raw)
{
    QList<NoteCitations::Span> spans;
    GraphemeBoundaries boundaries(clean);
    for (const RawSpan& span : raw) {
        if (!boundaries.isBoundary(span.start) || !boundaries.isBoundary(span.end))
            continue;
        spans.append(NoteCitations::Span{span.start, span.end, clean.mid(span.start, span.end - span.start), span.ref});
    }
    return spans;
}

} // namespace

NoteCitations::Parsed NoteCitations::parseUncached(const QString& markdown)
{
    Parsed parsed;
    UErrorCode status = U_ZERO_ERROR;
    // A URegularExpression holds its text and match position, so each scan works on its own clone
    // of the shared pattern. If cloning fails, the Markdown is returned unchanged with no spans.
    Regex re(uregex_clone(citationPattern(), &status));
    if (U_FAILURE(status) || !re) {
        parsed.cleanMarkdown = markdown;
        return parsed;
    }
    uregex_setText(re.get(), utf16(markdown), static_cast<int32_t>(markdown.size()), &status);

    QString& clean = parsed.cleanMarkdown;
    std::vector<RawSpan> raw;
    qsizetype cursor = 0;
    // An engine error (such as its backtracking limit on a huge element) ends
    // the scan; the rest of the text then stays as written.
    while (U_SUCCESS(status) && uregex_findNext(re.get(), &status) && U_SUCCESS(status)) {
        const int32_t matchStart = uregex_start(re.get(), 0, &status);
        const int32_t matchEnd = uregex_end(re.get(), 0, &status);
        // A group that took no part in the match reports -1, while an empty element reports a
        // start equal to its end. Testing for a start of at least 0 therefore tells elements from
        // lone tags.
        const int32_t citeStart = uregex_start(re.get(), 1, &status);
        const int32_t citeEnd = uregex_end(re.get(), 1, &status);
        const int32_t citStart = uregex_start(re.get(), 2, &status);
        const int32_t citEnd = uregex_end(re.get(), 2, &status);
        if (U_FAILURE(status))
            break;

        const QString plain = markdown.mid(cursor, matchStart - cursor);
        // Read before the plain text is appended, because markedSentence needs the place where
        // that text begins.
        const qsizetype segmentStart = clean.size();
        clean += plain;
        cursor = matchEnd;
        const QString matched = markdown.mid(matchStart, matchEnd - matchStart);

        if (citeStart >= 0 || citStart >= 0) {
            const bool citeForm = citeStart >= 0;
            const int32_t innerStart = citeForm ? citeStart : citStart;
            const int32_t innerEnd = citeForm ? citeEnd : citEnd;
            // The span covers only what is appended next: "A " before an element containing "b",
            // followed by " c", gives the clean text "A b c" and the span 2 to 3.
            const qsizetype spanStart = clean.size();
            clean += QStringView(markdown).mid(innerStart, innerEnd - innerStart);
            const auto ref = citeForm ? citeTagRef(matched) : citTagRef(matched);
            // Without a readable reference the inner text stays in the clean text, but nothing is
            // cited.
            if (ref)
                raw.push_back(RawSpan{spanStart, clean.size(), *ref});
            continue;
        }
        if (const auto span = markedSentence(matched, plain, segmentStart))
            raw.push_back(*span);
    }
    if (cursor < markdown.size())
        clean += QStringView(markdown).mid(cursor);

    // Has to wait for the complete text, since a combining mark after a closing tag can join the
    // last character of the span before it.
    parsed.spans = wholeClusterSpans(clean, raw);
    return parsed;
}

NoteCitations::Parsed NoteCitations::parse(const QString& markdown)
{
    static QMutex mutex;
    static QCache<QString, Parsed> cache(cacheLimit);
    {
        // The hit is copied while the lock is held, as another thread's insert could evict and
        // delete it. Parsing then runs unlocked, so two threads may both parse the same text, and
        // the later insert replaces the earlier.
        QMutexLocker lock(&mutex);
        if (const Parsed* hit = cache.object(markdown))
            return *hit;
    }
    Parsed parsed = parseUncached(markdown);
    QMutexLocker lock(&mutex);
    // The cache takes ownership of the copy and may delete it at any later insert, so the local
    // value is what gets returned.
    cache.insert(markdown, new Parsed(parsed));
    return parsed;
}

} // namespace orvane

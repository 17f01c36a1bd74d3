/*
 * Searches transcript text with ICU's collation-based string search at primary strength. matches
 * and matchingTurns make one Containment per call and put each segment's text to it, while
 * occurrences uses a root collator and also reports positions. An ICU failure shows as fewer or no
 * matches, not as an error. A search object points to its pattern, text and collator without
 * copying them, so these must stay alive and unchanged while it is used.
 */
#include "OrvaneClient/Transcript/TranscriptSearch.h"

#include <unicode/ucol.h>
#include <unicode/usearch.h>

#include <algorithm>
#include <memory>

namespace orvane {

namespace {

struct CollatorCloser {
    void operator()(UCollator* collator) const { ucol_close(collator); }
};

struct SearchCloser {
    void operator()(UStringSearch* search) const { usearch_close(search); }
};

// QString already holds UTF-16, so this is a view of its buffer with no copy, usable only while
// text lives unmodified.
const UChar* utf16(const QString& text)
{
    return reinterpret_cast<const UChar*>(text.utf16());
}

// One primary-strength collator per query: letters compare by base letter
// only, as the locale defines base letters.
class Containment {
public:
    Containment(const QString& query, const QLocale& locale) : m_query(query.trimmed())
    {
        UErrorCode status = U_ZERO_ERROR;
        // A locale without its own rules falls back to the root collation with a warning, which
        // U_FAILURE does not count. After a real failure the collator stays null and foundIn
        // answers false.
        m_collator.reset(ucol_open(locale.name().toUtf8().constData(), &status));
        if (U_FAILURE(status))
            m_collator.reset();
        else
            ucol_setStrength(m_collator.get(), UCOL_PRIMARY);
    }

    bool isEmpty() const { return m_query.isEmpty(); }

    // One search serves every text: opening one per text cost most of a
    // long transcript's search.
    bool foundIn(const QString& text) const
    {
        if (text.isEmpty() || !m_collator)
            return false;
        UErrorCode status = U_ZERO_ERROR;
        // The text of the previous call may be gone by now, so the search must be given the new
        // one before it is used again. This changes m_search inside a const method, so one object
        // must not serve two threads at once.
        if (m_search) {
            usearch_setText(m_search.get(), utf16(text), static_cast<int32_t>(text.size()), &status);
        } else {
            m_search.reset(usearch_openFromCollator(utf16(m_query), static_cast<int32_t>(m_query.size()), utf16(text),
                                                    static_cast<int32_t>(text.size()), m_collator.get(), nullptr, &status));
        }
        if (U_FAILURE(status)) {
            // Dropping the search lets the next text open a new one instead of reusing one in a
            // doubtful state.
            m_search.reset();
            return false;
        }
        const int32_t first = usearch_first(m_search.get(), &status);
        return U_SUCCESS(status) && first != USEARCH_DONE;
    }

private:
    // The open search points into this string, so it must not change after construction.
    QString m_query;
    std::unique_ptr<UCollator, CollatorCloser> m_collator;
    // Declared after the collator it uses, so it is closed first.
    mutable std::unique_ptr<UStringSearch, SearchCloser> m_search;
};

} // namespace

QStringList TranscriptSearch::matches(const QList<TranscriptSegment>& segments, const QString& query, const QLocale& locale)
{
    QStringList ids;
    const Containment containment(query, locale);
    // A query of blanks alone is empty once trimmed and matches nothing; ICU does not accept an
    // empty pattern.
    if (containment.isEmpty())
        return ids;
    for (const TranscriptSegment& segment : segments)
        if (containment.foundIn(segment.text))
            ids.append(segment.id);
    return ids;
}

QStringList TranscriptSearch::matchingTurns(const QList<TranscriptTurn>& turns, const QString& query, const QLocale& locale)
{
    QStringList ids;
    const Containment containment(query, locale);
    if (containment.isEmpty())
        return ids;
    // Each segment is searched by itself, so a phrase split over two segments of a turn is not
    // found. The first hit settles the turn, which adds its id once.
    for (const TranscriptTurn& turn : turns)
        if (std::any_of(turn.segments.cbegin(), turn.segments.cend(),
                        [&](const TranscriptSegment& segment) { return containment.foundIn(segment.text); }))
            ids.append(turn.id);
    return ids;
}

QList<std::pair<qsizetype, qsizetype>> TranscriptSearch::occurrences(const QString& text, const QString& query)
{
    // The root collation at primary strength: base letters only, in no
    // language's particular order.
    thread_local const std::unique_ptr<UCollator, CollatorCloser> root = [] {
        // Runs once per thread, on the first call. A failure is kept as well, so later calls on
        // that thread find nothing.
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<UCollator, CollatorCloser> made(ucol_open("", &status));
        if (U_FAILURE(status))
            return std::unique_ptr<UCollator, CollatorCloser>();
        ucol_setStrength(made.get(), UCOL_PRIMARY);
        return made;
    }();
    QList<std::pair<qsizetype, qsizetype>> found;
    const QString trimmed = query.trimmed();
    if (trimmed.isEmpty() || text.isEmpty() || !root)
        return found;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UStringSearch, SearchCloser> search(usearch_openFromCollator(
        utf16(trimmed), int32_t(trimmed.size()), utf16(text), int32_t(text.size()), root.get(), nullptr, &status));
    if (U_FAILURE(status))
        return found;
    // Positions and lengths count UTF-16 units, as QString does. The matched length is asked for
    // because it can differ from the query's: an e with a separate combining accent takes two
    // units. An error midway keeps the hits found so far.
    for (int32_t at = usearch_first(search.get(), &status); U_SUCCESS(status) && at != USEARCH_DONE;
         at = usearch_next(search.get(), &status))
        found.append({at, usearch_getMatchedLength(search.get())});
    return found;
}

} // namespace orvane

/*
 * Splits text into grapheme clusters with ICU and cuts it to a UTF-8 byte limit without breaking a
 * cluster.
 */
#include "OrvaneClient/Delivery/Graphemes.h"

#include <unicode/ubrk.h>

#include <memory>

namespace orvane {

namespace {

// Lets unique_ptr close the ICU iterator on every way out of split.
struct BreakIteratorCloser {
    void operator()(UBreakIterator* iterator) const { ubrk_close(iterator); }
};

} // namespace

// The views point into text's own buffer, so text must outlive them unchanged.
QList<QStringView> Graphemes::split(const QString& text)
{
    QList<QStringView> clusters;
    if (text.isEmpty())
        return clusters;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UBreakIterator, BreakIteratorCloser> iterator(
        ubrk_open(UBRK_CHARACTER, "", reinterpret_cast<const UChar*>(text.utf16()), static_cast<int32_t>(text.size()), &status));
    if (U_FAILURE(status)) {
        // Without break rules every code unit counts alone; never silently lose text.
        for (qsizetype i = 0; i < text.size(); ++i)
            clusters.append(QStringView(text).mid(i, 1));
        return clusters;
    }
    // ICU counts UTF-16 units, as QStringView does. For "e", a combining accent and "x" the
    // boundaries are 0, 2 and 3, giving clusters of two units and one.
    int32_t start = ubrk_first(iterator.get());
    for (int32_t end = ubrk_next(iterator.get()); end != UBRK_DONE; end = ubrk_next(iterator.get())) {
        clusters.append(QStringView(text).mid(start, end - start));
        start = end;
    }
    return clusters;
}

QString Graphemes::prefixWithinUtf8Bytes(const QString& text, qsizetype maxBytes)
{
    QString prefix;
    qsizetype bytes = 0;
    for (const QStringView cluster : split(text)) {
        const qsizetype clusterBytes = cluster.toUtf8().size();
        // With maxBytes 2, "aé" gives "a", since 1 + 2 exceeds 2.
        if (bytes + clusterBytes > maxBytes)
            break;
        prefix += cluster;
        bytes += clusterBytes;
    }
    return prefix;
}

} // namespace orvane

/*
 * Builds a note's file name from its date, title and template name so that it fits the byte limit
 * and differs from the names already taken. Both texts are sanitized first; then the title is
 * shortened, and the template name only if that is not enough.
 */
#include "OrvaneClient/Delivery/NoteFilename.h"

#include "OrvaneClient/Delivery/Graphemes.h"

#include <QLocale>

using namespace Qt::StringLiterals;

namespace orvane {

namespace {

bool isForbiddenScalar(char32_t scalar)
{
    switch (scalar) {
    case U'/':
    case U'\\':
    case U':':
    case U'*':
    case U'?':
    case U'"':
    case U'<':
    case U'>':
    case U'|':
        return true;
    default:
        break;
    }
    const QChar::Category category = QChar::category(scalar);
    // Format characters include the zero-width joiner, so an emoji joined from several is dropped
    // as a whole cluster.
    return category == QChar::Other_Control || category == QChar::Other_Format;
}

bool holdsForbiddenScalar(QStringView cluster)
{
    // Decoded to UCS-4 so that a surrogate pair is judged as one character.
    for (const char32_t scalar : cluster.toUcs4())
        if (isForbiddenScalar(scalar))
            return true;
    return false;
}

// Shortens a part so that it fits the byte budget; trailing white space left
// by the cut would make an odd-looking name, so it goes too.
QString fitTitle(const QString& title, qsizetype budget)
{
    if (title.toUtf8().size() <= budget)
        return title;
    return Graphemes::prefixWithinUtf8Bytes(title, std::max<qsizetype>(budget, 0)).trimmed();
}

QString fitName(const QString& datePart, const QString& titlePart, const QString& templatePart, const QString& ending)
{
    const QString separator = u" — "_s;
    // Everything but the title. A 10-byte date, a space, the 5-byte separator, "Notat" and ".md"
    // take 24 bytes, leaving 231 for the title.
    const qsizetype fixedBytes = (datePart + u' ' + separator + templatePart + ending).toUtf8().size();
    const QString title = fitTitle(titlePart, NoteFilename::maximumNameBytes - fixedBytes);
    QString base = datePart + u' ' + title + separator + templatePart;
    // A template name that alone overflows the budget is cut too; the date and
    // the ending always stay.
    const qsizetype budget = NoteFilename::maximumNameBytes - ending.toUtf8().size();
    if (base.toUtf8().size() > budget)
        base = Graphemes::prefixWithinUtf8Bytes(base, budget).trimmed();
    return base + ending;
}

} // namespace

std::optional<QString> NoteFilename::sanitize(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    QString kept;
    for (const QStringView cluster : Graphemes::split(*text))
        if (!holdsForbiddenScalar(cluster))
            kept += cluster;
    QString folded;
    folded.reserve(kept.size());
    // Removing characters can leave double spaces: "a / b" becomes "a  b" and then "a b". This is
    // a single pass over pairs, so four spaces become two.
    for (qsizetype i = 0; i < kept.size(); ++i) {
        folded += kept[i];
        if (kept[i] == u' ' && i + 1 < kept.size() && kept[i + 1] == u' ')
            ++i;
    }
    folded = folded.trimmed();
    if (folded.isEmpty())
        return std::nullopt;
    return folded;
}

QString NoteFilename::make(const QDateTime& date, const std::optional<QString>& title, const std::optional<QString>& templateName,
                           const QSet<QString>& existingNames, const QTimeZone& timeZone)
{
    const QLocale posix = QLocale::c();
    // The zone can change the day: 23:30 UTC on 1 March is named 2 March at UTC+1.
    const QDateTime local = date.toTimeZone(timeZone);
    const QString datePart = posix.toString(local, u"yyyy-MM-dd"_s);
    // A title with nothing left after cleaning falls back to the time, written with a dot because
    // a colon is forbidden in names.
    const QString titlePart = sanitize(title).value_or(u"Møte "_s + posix.toString(local, u"HH.mm"_s));
    const QString templatePart = sanitize(templateName).value_or(u"Notat"_s);

    const QString plain = fitName(datePart, titlePart, templatePart, u".md"_s);
    if (!existingNames.contains(plain))
        return plain;
    // Each candidate is fitted again because a longer ending leaves less room: " (2).md" takes 7
    // bytes instead of 3. The numbers make the endings differ, so a free name is found in the end.
    for (qint64 number = 2;; ++number) {
        const QString candidate = fitName(datePart, titlePart, templatePart, u" (%1).md"_s.arg(number));
        if (!existingNames.contains(candidate))
            return candidate;
    }
}

} // namespace orvane

/*
 * Words a session's creation time and title in Norwegian, falling back from title to date to a
 * bare word.
 */
#include "NotesList/SessionDisplayTitle.h"

#include "OrvaneClient/Presentation/RecordingRowText.h"

#include <QDateTime>
#include <QLocale>

using namespace Qt::StringLiterals;

namespace orvane {

namespace {

std::optional<QString> formatted(const std::optional<QString>& createdAt, const QString& pattern)
{
    if (!createdAt || createdAt->isEmpty())
        return std::nullopt;
    const std::optional<QDateTime> date = RecordingRowText::parseDate(*createdAt);
    if (!date)
        return std::nullopt;
    // Fixed to Norwegian, so month names do not follow the system's language.
    static const QLocale norwegian(QLocale::NorwegianBokmal, QLocale::Norway);
    return norwegian.toString(date->toLocalTime(), pattern);
}

} // namespace

std::optional<QString> sessionShortDateText(const std::optional<QString>& createdAt)
{
    return formatted(createdAt, u"d. MMM HH:mm"_s);
}

std::optional<QString> sessionLongDateText(const std::optional<QString>& createdAt)
{
    // The quotes keep the letters of "kl." from being read as date fields: "3. mai 2024 kl.
    // 14:05".
    return formatted(createdAt, u"d. MMMM yyyy 'kl.' HH:mm"_s);
}

QString sessionDisplayTitle(const SessionListItem& session)
{
    // A title of spaces alone trims to nothing and counts as missing.
    const QString title = session.title.value_or(QString()).trimmed();
    if (!title.isEmpty())
        return title;
    if (const std::optional<QString> date = sessionLongDateText(session.createdAt))
        return u"Opptak "_s + *date;
    return u"Opptak"_s;
}

} // namespace orvane

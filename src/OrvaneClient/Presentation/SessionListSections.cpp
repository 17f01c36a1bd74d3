/*
 * Groups rows in one pass, with a hash from title to position in the result, so a title that comes
 * back later joins its existing section instead of opening a second one.
 */
#include "OrvaneClient/Presentation/SessionListSections.h"

#include "OrvaneClient/Presentation/RecordingRowText.h"

#include <QHash>

namespace orvane {

QList<SessionListSection> SessionListSections::group(const QList<SessionListItem>& rows, const QDateTime& now)
{
    const RecordingRowText::Calendar calendar = RecordingRowText::defaultCalendar();
    QList<SessionListSection> sections;
    QHash<QString, qsizetype> indexByTitle;
    for (const SessionListItem& row : rows) {
        const QString title = RecordingRowText::sectionTitle(row.createdAt, now, calendar);
        const auto found = indexByTitle.constFind(title);
        if (found != indexByTitle.constEnd()) {
            sections[*found].sessions.append(row);
            continue;
        }
        // The size before the append is the index the new section gets, so the insert must come
        // first.
        indexByTitle.insert(title, sections.size());
        sections.append({title, {row}});
    }
    return sections;
}

} // namespace orvane

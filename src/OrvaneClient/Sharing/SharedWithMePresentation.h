#pragma once

#include "OrvaneClient/Sharing/ShareTargetType.h"
#include "OrvaneClient/Sharing/SharedNoteItem.h"

#include <QString>

#include <optional>

namespace orvane {

// How a note shared with the user reads in the shared-with-me list.
struct SharedWithMePresentation {
    struct Row {
        QString noteID;
        QString title;
        std::optional<QString> subtitle;

        friend bool operator==(const Row&, const Row&) = default;
    };

    // Titled by the session when it has a title (an empty one included),
    // with the note's title beneath when that differs; else by the note.
    static Row row(const SharedNoteItem& item);
    // The session title, else the note title, else "Uten tittel".
    static QString title(const std::optional<QString>& sessionTitle, const std::optional<QString>& noteTitle);
    // "Delt med organisasjonen", "Via gruppen <group>", "Delt av <name>" or "Delt med deg".
    static QString originText(const ShareTargetType& shareType, const std::optional<QString>& sharedByName,
                              const std::optional<QString>& groupName);
    // The row's second line: the origin, then " · " and the date text when
    // there is one. dateText is the list rows' date text of the item's
    // sharedAt for the current time and calendar, empty when it has none.
    static QString subtitle(const SharedNoteItem& item, const QString& dateText);
    // "building.2", "person.2" or "person".
    static QString symbolName(const ShareTargetType& shareType);
    // Trimmed of spaces and tabs (not line breaks) at both ends; none when
    // nothing is left.
    static std::optional<QString> trimmedNonEmpty(const QString& text);
};

} // namespace orvane

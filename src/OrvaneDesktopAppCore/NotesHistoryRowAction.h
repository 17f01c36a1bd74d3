#pragma once

#include <QString>

namespace orvane {

// What a click on a row of the notes history does.
struct NotesHistoryRowAction {
    enum class Kind {
        select,
        // Opens the session in a window of its own.
        openDocument,
    };

    Kind kind = Kind::select;
    QString sessionID;

    // Exactly two clicks open the session; any other count selects it.
    static NotesHistoryRowAction dispatch(int clickCount, const QString& sessionID);

    friend bool operator==(const NotesHistoryRowAction&, const NotesHistoryRowAction&) = default;
};

} // namespace orvane

/*
 * Maps a click count to a row action: 2 opens, 1 or 3 selects.
 */
#include "OrvaneDesktopAppCore/NotesHistoryRowAction.h"

namespace orvane {

NotesHistoryRowAction NotesHistoryRowAction::dispatch(int clickCount, const QString& sessionID)
{
    return {clickCount == 2 ? Kind::openDocument : Kind::select, sessionID};
}

} // namespace orvane

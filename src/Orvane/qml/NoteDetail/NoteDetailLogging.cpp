#include "NoteDetail/NoteDetailLogging.h"

namespace orvane {

Q_LOGGING_CATEGORY(lcNoteDetail, "orvane.notedetail")

} // namespace orvane

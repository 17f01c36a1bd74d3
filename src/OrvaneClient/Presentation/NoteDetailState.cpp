#include "OrvaneClient/Presentation/NoteDetailState.h"

#include "OrvaneClient/Wire/NoteContent.h"
#include "OrvaneClient/Wire/WireText.h"

namespace orvane {

NoteDetailState NoteDetailState::forNote(const NoteContent& note)
{
    // Blank means nothing but white space and line breaks; a note that is
    // not blank is shown exactly as received.
    const bool blank = WireText::trimmedWhitespaceAndNewlines(note.markdown).isEmpty();
    switch (note.status.kind()) {
    case NoteStatus::draft:
    case NoteStatus::finalized:
    case NoteStatus::cancelled:
        return blank ? empty() : ready(note.markdown);
    case NoteStatus::generating:
    case NoteStatus::processing:
        return generating();
    case NoteStatus::queued:
        return note.retryCount >= 1 ? queuedRetry() : queued();
    case NoteStatus::failed: {
        const QString error = note.aiError ? WireText::trimmedWhitespaceAndNewlines(*note.aiError) : QString();
        return failed(error.isEmpty() ? std::nullopt : std::optional<QString>(error));
    }
    case NoteStatus::unknown:
        break;
    }
    return blank ? generating() : ready(note.markdown);
}

} // namespace orvane

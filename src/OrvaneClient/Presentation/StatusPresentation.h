#pragma once

#include "OrvaneClient/Presentation/StatusBadge.h"
#include "OrvaneClient/Wire/InputStatus.h"
#include "OrvaneClient/Wire/NoteStatus.h"

#include <QList>
#include <QString>

#include <array>
#include <optional>

namespace orvane {

struct SessionInput;
struct SessionListItem;
struct SessionPrimaryInput;

// Badges, menu words and retry decisions of the note and input statuses.
struct StatusPresentation {
    // The statuses the user may set by hand, in menu order.
    static const std::array<NoteStatus, 2>& userSelectableNoteStatuses();

    static QString noteStatusMenuLabel(const NoteStatus& status);
    static QString noteStatusMenuSymbol(const NoteStatus& status);
    static StatusBadge inputBadge(const InputStatus& status);
    // True while a row with a known state is live (recording, transcribing,
    // generating); the notes list keeps refreshing meanwhile.
    static bool anyNonTerminal(const QList<SessionListItem>& rows);
    // The trimmed error text when there is one, else the sentence for a
    // source that can or cannot be retried.
    static QString failureMessage(const std::optional<QString>& reason, bool canRetry);
    // Only a primary input that says it is retryable.
    static bool canRetry(const std::optional<SessionPrimaryInput>& primary);
    // The failed input's own flag when it carries one, else the primary
    // input's.
    static bool canRetry(const std::optional<SessionInput>& failed, const std::optional<SessionPrimaryInput>& primary);
};

} // namespace orvane

#pragma once

#include "OrvaneClient/Presentation/PresentationState.h"
#include "OrvaneClient/Wire/NoteContent.h"
#include "OrvaneClient/Wire/SessionInput.h"
#include "OrvaneClient/Wire/SessionPrimaryInput.h"

#include <QString>

#include <optional>

namespace orvane {

// What the note area of a session's detail shows in place of (or as) the
// note: chosen from the pane's state alone, so it never loads anything.
struct NoteContentState {
    enum class Kind {
        loadFailed,
        loading,
        failedSource,
        noteFailed,
        sessionState,
        document,
        generating,
        queued,
        queuedRetry,
        recordingNow,
        stateMissing,
    };
    // What the one button does.
    enum class Action { none, reloadNote, retryGeneration, retryTranscription };
    // The waiting placeholders' colour.
    enum class Tint { none, blue, orange };

    // The pane's state that decides.
    struct Input {
        bool noteLoadFailed = false;
        std::optional<NoteContent> note;
        std::optional<PresentationState> sessionState;
        // The session's inputs, in the server's order.
        QList<SessionInput> inputs;
        std::optional<SessionPrimaryInput> primaryInput;
        // This application records this very session now.
        bool recordingThisSession = false;
        // This application stopped the recording, and the session's state
        // does not know it yet.
        bool savingThisSession = false;
    };

    Kind kind = Kind::loading;
    QString icon;
    QString title;
    // None: no message line.
    std::optional<QString> message;
    Tint tint = Tint::none;
    Action action = Action::none;
    // Empty without a button. A waiting placeholder offers its retry only
    // after its own time-out, and then under its own label.
    QString actionLabel;
    // The input a transcription retry asks for.
    QString retryInputID;

    static NoteContentState choose(const Input& input);
    // Of the inputs, the first whose transcription failed.
    static std::optional<SessionInput> firstFailedInput(const QList<SessionInput>& inputs);
    // Of the inputs, the first that failed, but only while the session's
    // state blames its capture or its transcription.
    static std::optional<SessionInput> failedSourceInput(const std::optional<PresentationState>& sessionState,
                                                         const QList<SessionInput>& inputs);

    friend bool operator==(const NoteContentState&, const NoteContentState&) = default;
};

} // namespace orvane

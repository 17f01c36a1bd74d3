#pragma once

#include <QString>

#include <optional>

namespace orvane {

struct NoteContent;

// What the detail pane of one note shows.
struct NoteDetailState {
    enum class Kind {
        // The note failed; the message is the server's error text when it has one.
        failed,
        // Show the note.
        ready,
        generating,
        // Waiting for its turn.
        queued,
        // Waiting for a new attempt after an earlier one.
        queuedRetry,
        // Done, but without content.
        empty,
    };

    Kind kind = Kind::empty;
    // Set only for ready.
    QString markdown;
    // Set only for failed.
    std::optional<QString> message;

    static NoteDetailState failed(std::optional<QString> message) { return {Kind::failed, {}, std::move(message)}; }
    static NoteDetailState ready(QString markdown) { return {Kind::ready, std::move(markdown), std::nullopt}; }
    static NoteDetailState generating() { return {Kind::generating, {}, std::nullopt}; }
    static NoteDetailState queued() { return {Kind::queued, {}, std::nullopt}; }
    static NoteDetailState queuedRetry() { return {Kind::queuedRetry, {}, std::nullopt}; }
    static NoteDetailState empty() { return {}; }

    // A status this client does not know shows the Markdown when there is
    // some, else waits as if generating.
    static NoteDetailState forNote(const NoteContent& note);

    friend bool operator==(const NoteDetailState&, const NoteDetailState&) = default;
};

} // namespace orvane

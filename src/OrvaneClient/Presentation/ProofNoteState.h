#pragma once

#include <QString>

#include <optional>

namespace orvane {

// What the onboarding trial step knows of its note.
struct ProofNoteState {
    enum class Kind {
        // Finished, with its Markdown.
        ready,
        // Failed, with the server's message when it has one.
        failed,
        // No note is expected (the trial used no template).
        none,
        // Awaited or being made.
        working,
    };

    Kind kind = Kind::none;
    // Set only for ready.
    QString markdown;
    // Set only for failed.
    std::optional<QString> message;

    static ProofNoteState ready(QString markdown) { return {Kind::ready, std::move(markdown), std::nullopt}; }
    static ProofNoteState failed(std::optional<QString> message) { return {Kind::failed, {}, std::move(message)}; }
    static ProofNoteState none() { return {}; }
    static ProofNoteState working() { return {Kind::working, {}, std::nullopt}; }

    friend bool operator==(const ProofNoteState&, const ProofNoteState&) = default;
};

} // namespace orvane

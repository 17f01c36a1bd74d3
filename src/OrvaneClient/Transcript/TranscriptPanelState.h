#pragma once

#include <QString>

#include <optional>

namespace orvane {

// What a session's transcript panel shows.
struct TranscriptPanelState {
    enum class Kind {
        // Transcription failed; the message is the server's text when it gave one.
        failed,
        loading,
        // The server is still transcribing.
        transcribing,
        ready,
        // There is no transcript.
        unavailable,
    };

    Kind kind = Kind::loading;
    // Set only for failed.
    std::optional<QString> message;

    static TranscriptPanelState failed(std::optional<QString> message) { return {Kind::failed, std::move(message)}; }
    static TranscriptPanelState loading() { return {Kind::loading, std::nullopt}; }
    static TranscriptPanelState transcribing() { return {Kind::transcribing, std::nullopt}; }
    static TranscriptPanelState ready() { return {Kind::ready, std::nullopt}; }
    static TranscriptPanelState unavailable() { return {Kind::unavailable, std::nullopt}; }

    friend bool operator==(const TranscriptPanelState&, const TranscriptPanelState&) = default;
};

} // namespace orvane

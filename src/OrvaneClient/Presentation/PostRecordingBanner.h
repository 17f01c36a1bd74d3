#pragma once

#include <QString>

#include <optional>

namespace orvane {

// What the menu-bar panel shows about the last finished recording.
struct PostRecordingBanner {
    enum class Kind {
        // Started from a routine whose note is delivered to a folder.
        routineDelivered,
        // No banner: a new recording started, or the user followed it.
        none,
        // Saved; its notes will appear in the notes list.
        notes,
    };

    Kind kind = Kind::none;
    // Only for routineDelivered; absent when no folder name was found.
    std::optional<QString> folderName;

    static PostRecordingBanner routineDelivered(std::optional<QString> folderName)
    {
        return {Kind::routineDelivered, std::move(folderName)};
    }
    static PostRecordingBanner none() { return {}; }
    static PostRecordingBanner notes() { return {Kind::notes, std::nullopt}; }

    friend bool operator==(const PostRecordingBanner&, const PostRecordingBanner&) = default;
};

} // namespace orvane

#pragma once

#include <QString>

#include <optional>

namespace orvane {

// Where the live recording is filed: among the notes, in a folder or in none.
struct RecordingHome {
    std::optional<QString> folderID;

    static RecordingHome notes(std::optional<QString> folderID = std::nullopt) { return {std::move(folderID)}; }

    friend bool operator==(const RecordingHome&, const RecordingHome&) = default;
};

} // namespace orvane

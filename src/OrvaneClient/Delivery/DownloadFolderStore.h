#pragma once

#include "OrvanePlatform/UserDefaults.h"

#include <QString>

#include <optional>

namespace orvane {

// The folder auto-save writes into; there is none until the user picks one.
struct DownloadFolderStore {
    UserDefaults* defaults = nullptr;

    std::optional<QString> folder() const;
    // nullopt removes the choice.
    void setFolder(const std::optional<QString>& folder) const;
};

} // namespace orvane

#pragma once

#include "OrvanePlatform/UserDefaults.h"

#include <QJsonObject>
#include <QString>

#include <optional>

namespace orvane {

// The user defaults' one JSON file: read at the load, with the copy of the
// last start that read well as the fallback for a damaged file, and written
// over atomically at every change. Callers hold the store's lock.
struct UserDefaultsFile {
    struct Loaded {
        QJsonObject root;
        // Set when a damaged file was found; the repaired store is already
        // written by then.
        std::optional<UserDefaults::Reset> reset;
    };

    static Loaded read(const QString& filePath);
    static void save(const QString& filePath, const QJsonObject& root);
};

} // namespace orvane

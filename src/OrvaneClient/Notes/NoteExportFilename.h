#pragma once

#include <QString>

#include <optional>

namespace orvane {

// The name a save panel proposes when a note is exported by hand.
struct NoteExportFilename {
    static QString pdf(const std::optional<QString>& title);
    static QString markdown(const std::optional<QString>& title);
    // extension carries its leading dot.
    static QString make(const std::optional<QString>& title, const QString& extension);
};

} // namespace orvane

#pragma once

#include <QDBusConnection>
#include <QString>

#include <functional>

namespace orvane {

// Shows a file selected in the desktop's file manager
// (org.freedesktop.FileManager1), or opens the folder that holds it when no
// file manager answers on the bus. Never blocks: the bus and the opener
// answer later, and `done` hears once whether anything was shown, so the
// user can be told where nothing opens.
struct FileManagerReveal {
    using Done = std::function<void(bool shown)>;

    // The desktop's own way of opening a folder in its file manager.
    static inline const QString folderOpener = QStringLiteral("xdg-open");

    static void reveal(const QString& filePath, QDBusConnection bus = QDBusConnection::sessionBus(), Done done = {},
                       const QString& opener = folderOpener);
    // Opens the folder itself.
    static void openFolder(const QString& folderPath, Done done = {}, const QString& opener = folderOpener);
};

} // namespace orvane

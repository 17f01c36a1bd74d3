#pragma once

#include <QDBusConnection>
#include <QString>

namespace orvane {

// Shows a file selected in the desktop's file manager
// (org.freedesktop.FileManager1), or opens the folder that holds it when no
// file manager answers on the bus. Never blocks: the bus answers later.
struct FileManagerReveal {
    static void reveal(const QString& filePath, QDBusConnection bus = QDBusConnection::sessionBus());
    // Opens the folder itself.
    static void openFolder(const QString& folderPath);
};

} // namespace orvane

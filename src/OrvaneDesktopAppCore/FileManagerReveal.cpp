#include "OrvaneDesktopAppCore/FileManagerReveal.h"

#include "OrvaneDesktopAppCore/DesktopLogging.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace orvane {

using namespace Qt::StringLiterals;

void FileManagerReveal::openFolder(const QString& folderPath)
{
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(folderPath)))
        qCWarning(lcDesktop).noquote() << "the folder could not be opened:" << folderPath;
}

void FileManagerReveal::reveal(const QString& filePath, QDBusConnection bus)
{
    const QString folder = QFileInfo(filePath).absolutePath();
    if (!bus.isConnected()) {
        openFolder(folder);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(u"org.freedesktop.FileManager1"_s, u"/org/freedesktop/FileManager1"_s,
                                                       u"org.freedesktop.FileManager1"_s, u"ShowItems"_s);
    call.setArguments({QStringList{QUrl::fromLocalFile(filePath).toString(QUrl::FullyEncoded)}, QString()});
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [watcher, folder] {
        if (watcher->isError())
            openFolder(folder);
        watcher->deleteLater();
    });
}

} // namespace orvane

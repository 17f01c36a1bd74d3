#include "OrvaneDesktopAppCore/FileManagerReveal.h"

#include "OrvaneDesktopAppCore/DesktopLogging.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

namespace orvane {

using namespace Qt::StringLiterals;

void FileManagerReveal::openFolder(const QString& folderPath, Done done, const QString& opener)
{
    // The opener's exit status is the only word of a desktop that has no
    // program for folders. The process is left without a parent: a file
    // manager the opener waits on outlives the application, and the process
    // object goes once it ends.
    auto* process = new QProcess;
    const auto finish = [process, folderPath, done](bool shown) {
        if (!shown)
            qCWarning(lcDesktop).noquote() << "the folder could not be opened:" << folderPath;
        if (done)
            done(shown);
        process->deleteLater();
    };
    QObject::connect(process, &QProcess::finished, process, [finish](int exitCode, QProcess::ExitStatus status) {
        finish(status == QProcess::NormalExit && exitCode == 0);
    });
    QObject::connect(process, &QProcess::errorOccurred, process, [finish](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            finish(false);
    });
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->start(opener, {QUrl::fromLocalFile(folderPath).toString(QUrl::FullyEncoded)});
}

void FileManagerReveal::reveal(const QString& filePath, QDBusConnection bus, Done done, const QString& opener)
{
    const QString folder = QFileInfo(filePath).absolutePath();
    if (!bus.isConnected()) {
        openFolder(folder, std::move(done), opener);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(u"org.freedesktop.FileManager1"_s, u"/org/freedesktop/FileManager1"_s,
                                                       u"org.freedesktop.FileManager1"_s, u"ShowItems"_s);
    call.setArguments({QStringList{QUrl::fromLocalFile(filePath).toString(QUrl::FullyEncoded)}, QString()});
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [watcher, folder, done, opener] {
        if (watcher->isError())
            openFolder(folder, done, opener);
        else if (done)
            done(true);
        watcher->deleteLater();
    });
}

} // namespace orvane

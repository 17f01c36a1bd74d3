// One launch of the application's crash reporting in a process of its own:
// the application log with its daily file under <data>/<bundle id>/Logs, the
// crash reporter installed on that folder as the application installs it,
// and then the end the test asks for.
//
//   orvane-crash-driver <data> <end>
//
// end: one of
//   exit               leaves without marking a clean exit (as a force quit)
//   clean              marks a clean exit and leaves
//   segv               writes through a null pointer
//   stack-overflow     recurses until the stack runs out
//   abort              std::abort
//   bus                reads a mapped page beyond the end of its file
//   ill                an illegal instruction
//   trap               raises SIGTRAP
//   usr1               raises SIGUSR1, a signal the reporter leaves alone
//   exception          throws std::runtime_error out of main
//   orvane-exception   throws orvane::CancelledError out of main
//   sigterm            quits on the SIGTERM it sends itself, by the
//                      application's quit road
//   sigterm-recording  the same while a recording runs (the deferred quit)
#include "CrashReporter.h"
#include "QuitRequests.h"

#include "OrvaneAppCore/Application/AppDelegate.h"
#include "OrvaneAppCore/Logging/AppLogger.h"
#include "OrvanePlatform/CancelledError.h"
#include "OrvanePlatform/SystemClock.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QObject>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <stdexcept>
#include <sys/mman.h>
#include <unistd.h>

using namespace orvane;
using namespace Qt::StringLiterals;

namespace {

volatile bool keepRecursing = true;

int recurse(int depth)
{
    volatile char frame[4096];
    frame[0] = char(depth);
    if (!keepRecursing)
        return frame[0];
    return recurse(depth + 1) + frame[0];
}

void readBeyondTheEndOfAMappedFile(const QString& folder)
{
    const QByteArray path = QFile::encodeName(QDir(folder).filePath(u"empty-mapped-file"_s));
    const int descriptor = ::open(path.constData(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    void* page = ::mmap(nullptr, 4096, PROT_READ, MAP_SHARED, descriptor, 0);
    if (descriptor < 0 || page == MAP_FAILED)
        std::exit(3);
    std::printf("%d\n", *static_cast<volatile char*>(page));
}

QCoro::Task<void> pauseAtOnce()
{
    co_return;
}

// The quit road of the application (a SIGTERM becomes the delegate's quit
// request, the terminate ends the event loop, the loop's end tells the
// delegate once more) with the reporter marking the clean exit.
int quitOnSigterm(AppLogger& logger, bool recording)
{
    QObject model;
    AppDelegate::Shell shell;
    shell.markCleanExit = [] { CrashReporter::shared().markCleanExit(); };
    shell.terminate = [] { QCoreApplication::quit(); };
    AppDelegate delegate(std::move(shell), SystemClock::uptime());
    AppDelegate::Model access;
    access.hasActiveRecording = [recording] { return recording; };
    access.pauseForTermination = [] { return pauseAtOnce(); };
    access.log = [&logger](const QString& line) { logger.log(line); };
    delegate.attachModel(&model, std::move(access));
    QuitRequests quitRequests(delegate);
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, &delegate, [&delegate] { delegate.willTerminate(); });
    QTimer::singleShot(0, &delegate, [] { ::kill(::getpid(), SIGTERM); });
    return QCoreApplication::exec();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 3) {
        std::fputs("usage: orvane-crash-driver <data> <end>\n", stderr);
        return 2;
    }
    const QString data = arguments.at(1);
    const QString end = arguments.at(2);

    Clock& wall = SystemClock::wall();
    AppLogger logger(AppLogger::applicationCapacity, AppLogger::makeDefaultDiskSink(data, wall), wall);
    CrashReporter::shared().install(logger.diskLogDirectoryURL(), logger);

    if (end == u"exit"_s)
        return 0;
    if (end == u"clean"_s) {
        CrashReporter::shared().markCleanExit();
        return 0;
    }
    if (end == u"sigterm"_s || end == u"sigterm-recording"_s)
        return quitOnSigterm(logger, end == u"sigterm-recording"_s);
    if (end == u"segv"_s) {
        int* volatile nowhere = nullptr;
        *nowhere = 1;
    } else if (end == u"stack-overflow"_s) {
        return recurse(0);
    } else if (end == u"abort"_s) {
        std::abort();
    } else if (end == u"bus"_s) {
        readBeyondTheEndOfAMappedFile(data);
    } else if (end == u"ill"_s) {
        __builtin_trap();
    } else if (end == u"trap"_s) {
        std::raise(SIGTRAP);
    } else if (end == u"usr1"_s) {
        std::raise(SIGUSR1);
    } else if (end == u"exception"_s) {
        throw std::runtime_error("thrown by the crash driver");
    } else if (end == u"orvane-exception"_s) {
        throw CancelledError();
    }
    std::fputs("the driver outlived its end\n", stderr);
    return 4;
}

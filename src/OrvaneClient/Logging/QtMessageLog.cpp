#include "OrvaneClient/Logging/QtMessageLog.h"

#include "OrvaneClient/Logging/DiskLogSink.h"
#include "OrvanePlatform/SystemClock.h"

#include <QMutexLocker>
#include <QRecursiveMutex>

namespace orvane {

namespace {

struct Route {
    std::shared_ptr<DiskLogSink> sink;
    Clock* clock = nullptr;
    QtMessageHandler previous = nullptr;
};

// Qt takes a plain function as its handler, so the route it writes to is
// process-wide; the lock lets a message from another thread finish before
// the route is taken down. It is recursive because writing a line may itself
// raise a message on the same thread.
QRecursiveMutex routeLock;
Route route;

// Such a message goes only to the previous handler instead of recursing.
thread_local bool writing = false;

QString levelText(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return QStringLiteral("debug");
    case QtInfoMsg:
        return QStringLiteral("info");
    case QtWarningMsg:
        return QStringLiteral("warning");
    case QtCriticalMsg:
        return QStringLiteral("critical");
    case QtFatalMsg:
        return QStringLiteral("fatal");
    }
    return QStringLiteral("debug");
}

void handle(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    QtMessageHandler previous = nullptr;
    {
        QMutexLocker locker(&routeLock);
        previous = route.previous;
        if (route.sink && !writing) {
            writing = true;
            const QDateTime now = SystemClock::toDateTime(route.clock->now()).toLocalTime();
            route.sink->write(QtMessageLog::line(type, context.category, text, now));
            writing = false;
        }
    }
    if (previous)
        previous(type, context, text);
}

} // namespace

QtMessageLog::QtMessageLog(std::shared_ptr<DiskLogSink> sink, Clock& wallClock)
{
    QMutexLocker locker(&routeLock);
    route.sink = std::move(sink);
    route.clock = &wallClock;
    route.previous = qInstallMessageHandler(handle);
}

QtMessageLog::~QtMessageLog()
{
    QMutexLocker locker(&routeLock);
    qInstallMessageHandler(route.previous);
    route = {};
}

QString QtMessageLog::line(QtMsgType type, const char* category, const QString& text, const QDateTime& localTime)
{
    const QString categoryText = category ? QString::fromUtf8(category) : QStringLiteral("default");
    return QStringLiteral("[%1] %2 %3: %4")
        .arg(localTime.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")), categoryText, levelText(type), text);
}

} // namespace orvane

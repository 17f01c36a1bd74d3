#pragma once

#include <QDateTime>
#include <QString>
#include <QtGlobal>

#include <memory>

namespace orvane {

class Clock;
class DiskLogSink;

// While it lives, every message that Qt's logging lets through (the modules'
// categories, Qt's and QML's own warnings) is written to the daily log file as
// one line and then handed on to the handler installed before it (the
// terminal). One at a time; built and destroyed on the main thread, while
// messages may come from any thread.
class QtMessageLog {
public:
    // wallClock: time since the Unix epoch, for the line's time stamp.
    QtMessageLog(std::shared_ptr<DiskLogSink> sink, Clock& wallClock);
    ~QtMessageLog();
    QtMessageLog(const QtMessageLog&) = delete;
    QtMessageLog& operator=(const QtMessageLog&) = delete;

    // "[2026-03-10 09:15:02.123] qml warning: <text>": the application log's
    // time stamp in local time, then the category and the level.
    static QString line(QtMsgType type, const char* category, const QString& text, const QDateTime& localTime);
};

} // namespace orvane

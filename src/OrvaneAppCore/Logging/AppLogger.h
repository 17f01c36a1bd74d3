#pragma once

#include "OrvaneClient/Logging/DiskLogSink.h"
#include "OrvanePlatform/Clock.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>
#include <optional>

namespace orvane {

// The one application log. Every component's lines end here on the main
// thread: the newest ones stay in memory for the diagnostics view, and every
// line goes on to the daily log file when there is one. A line reads
// "[yyyy-MM-dd HH:mm:ss.SSS] " and the message, in the user's local time.
class AppLogger : public QObject {
    Q_OBJECT
    Q_PROPERTY(QStringList lines READ lines NOTIFY linesChanged)

public:
    // capacity: how many lines the memory keeps; must not be negative.
    // diskSink: the daily log file, none when it could not be made.
    // wallClock stamps the lines; it must outlive the logger.
    AppLogger(qsizetype capacity, std::unique_ptr<DiskLogSink> diskSink, Clock& wallClock, QObject* parent = nullptr);
    ~AppLogger() override;

    // Oldest first, each already formatted.
    const QStringList& lines() const { return m_lines; }
    qsizetype capacity() const { return m_capacity; }
    DiskLogSink* diskSink() const { return m_diskSink.get(); }

    // The message is used as it is: no level, no trimming, a line break
    // stays inside the one entry.
    Q_INVOKABLE void log(const QString& message);
    // Empties the memory; today's file keeps its lines.
    Q_INVOKABLE void clear();
    // Today's file when it can be read and is not empty, else the memory
    // lines joined by line breaks.
    Q_INVOKABLE QString exportText() const;

    std::optional<QUrl> diskLogCurrentFileURL() const;
    std::optional<QUrl> diskLogDirectoryURL() const;

    // The sink for base / bundle id / "Logs", or, without a base, for
    // "Logs" in the application's support folder; 5,000,000 bytes a file,
    // 7 days kept. None when the folder cannot be made, and the application
    // then logs to memory only.
    static std::unique_ptr<DiskLogSink> makeDefaultDiskSink(const std::optional<QString>& base, Clock& wallClock);

    static constexpr qsizetype applicationCapacity = 500;
    static constexpr qint64 diskFileLimitBytes = 5'000'000;
    static constexpr qint64 diskRetentionDays = 7;

Q_SIGNALS:
    void linesChanged();

private:
    QString timestamp() const;

    const qsizetype m_capacity;
    std::unique_ptr<DiskLogSink> m_diskSink;
    Clock* m_clock;
    QStringList m_lines;
};

} // namespace orvane

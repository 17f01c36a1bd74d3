/*
 * Keeps the newest log lines in memory and passes each new one to a disk sink if there is one; a
 * null sink means logging in memory alone. An export prefers the sink's current file, which is not
 * cut to the memory's capacity. The factory at the end builds a sink for the constructor, or gives
 * null where none can be made.
 */
#include "OrvaneAppCore/Logging/AppLogger.h"

#include "OrvaneClient/Config/OrvaneBrand.h"
#include "OrvanePlatform/SystemClock.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace orvane {

// The clock is held by pointer and must outlive the logger. A negative capacity counts as 0.
AppLogger::AppLogger(qsizetype capacity, std::unique_ptr<DiskLogSink> diskSink, Clock& wallClock, QObject* parent)
    : QObject(parent),
      m_capacity(qMax<qsizetype>(0, capacity)),
      m_diskSink(std::move(diskSink)),
      m_clock(&wallClock)
{
}

AppLogger::~AppLogger() = default;

QString AppLogger::timestamp() const
{
    return SystemClock::toDateTime(m_clock->now()).toLocalTime().toString(u"yyyy-MM-dd HH:mm:ss.zzz"_s);
}

void AppLogger::log(const QString& message)
{
    const QString line = u'[' + timestamp() + u"] "_s + message;
    m_lines.append(line);
    // The oldest lines go first: with a capacity of 500, the 501st line pushes out one. At 0 no
    // line stays in memory, but the sink still gets it.
    if (m_lines.size() > m_capacity)
        m_lines.remove(0, m_lines.size() - m_capacity);
    Q_EMIT linesChanged();
    if (m_diskSink)
        m_diskSink->write(line);
}

// Leaves the disk file alone, so an export can still return lines cleared here.
void AppLogger::clear()
{
    m_lines.clear();
    Q_EMIT linesChanged();
}

QString AppLogger::exportText() const
{
    if (m_diskSink) {
        QFile file(m_diskSink->currentFilePath());
        if (file.open(QIODevice::ReadOnly)) {
            const QString text = QString::fromUtf8(file.readAll());
            // An empty or unreadable file falls through to the lines in memory.
            if (!text.isEmpty())
                return text;
        }
    }
    return m_lines.join(u'\n');
}

std::optional<QUrl> AppLogger::diskLogCurrentFileURL() const
{
    if (!m_diskSink)
        return std::nullopt;
    return QUrl::fromLocalFile(m_diskSink->currentFilePath());
}

std::optional<QUrl> AppLogger::diskLogDirectoryURL() const
{
    if (!m_diskSink)
        return std::nullopt;
    return QUrl::fromLocalFile(m_diskSink->directory());
}

std::unique_ptr<DiskLogSink> AppLogger::makeDefaultDiskSink(const std::optional<QString>& base, Clock& wallClock)
{
    // Without a base the support folder is already the application's own
    // (the cache and queue live beside the logs there).
    QString folder;
    if (base) {
        folder = QDir(*base).filePath(OrvaneBrand::bundleIdentifier());
    } else {
        folder = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
        if (folder.isEmpty())
            return nullptr;
    }
    try {
        return std::make_unique<DiskLogSink>(QDir(folder).filePath(u"Logs"_s), diskFileLimitBytes, diskRetentionDays, wallClock);
    } catch (const DiskLogSink::Error&) {
        return nullptr;
    }
}

} // namespace orvane

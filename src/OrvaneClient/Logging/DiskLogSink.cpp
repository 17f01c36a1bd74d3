/*
 * Appends log lines to a file named after the local day and keeps both that file and its folder
 * bounded. Each write compares today's date with the cached one; on a new day it switches files
 * and prunes old ones, then it appends and trims the file if it has grown too large. The cached
 * day and path change together under m_lock, which the methods ending in Locked expect to be held
 * already.
 */
#include "OrvaneClient/Logging/DiskLogSink.h"

#include "OrvanePlatform/SystemClock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>

namespace orvane {

namespace {
const QString prefix = QStringLiteral("orvane-");
const QString extension = QStringLiteral("log");

QDate localDay(const Clock& clock)
{
    return SystemClock::toDateTime(clock.now()).toLocalTime().date();
}

// Year first and zero-padded, so comparing two of these strings as text orders them by date;
// pruneLocked depends on that.
QString formatDay(QDate day)
{
    return day.toString(QStringLiteral("yyyy-MM-dd"));
}
} // namespace

DiskLogSink::DiskLogSink(QString directory, qint64 maxBytes, qint64 retentionDays, Clock& clock)
    : m_directory(std::move(directory)),
      m_maxBytes(maxBytes),
      m_retentionDays(retentionDays),
      m_clock(&clock)
{
    m_currentDayString = dayString();
    m_currentFilePath = filePath(m_currentDayString);
    // Opening a file does not create its parent folders, so this has to come before
    // createIfMissing.
    if (!QDir().mkpath(m_directory))
        throw Error(QStringLiteral("Could not create the log folder ") + m_directory);
    QMutexLocker locker(&m_lock);
    createIfMissing(m_currentFilePath);
    pruneLocked();
}

QString DiskLogSink::dayString() const
{
    return formatDay(localDay(*m_clock));
}

QString DiskLogSink::filePath(const QString& day) const
{
    return QDir(m_directory).filePath(prefix + day + QLatin1Char('.') + extension);
}

void DiskLogSink::createIfMissing(const QString& path) const
{
    // Opening with WriteOnly alone truncates, so without this check a restart would wipe the day's
    // earlier lines.
    if (QFileInfo::exists(path))
        return;
    QFile file(path);
    (void)file.open(QIODevice::WriteOnly);
}

void DiskLogSink::write(const QString& line)
{
    QMutexLocker locker(&m_lock);
    const QString day = dayString();
    if (day != m_currentDayString) {
        m_currentDayString = day;
        m_currentFilePath = filePath(day);
        createIfMissing(m_currentFilePath);
        pruneLocked();
    }
    const QByteArray bytes = line.toUtf8() + '\n';
    {
        // The inner block closes the file, flushing its buffer, before boundSizeLocked measures
        // and reopens it.
        QFile file(m_currentFilePath);
        if (!file.exists() || !file.open(QIODevice::WriteOnly | QIODevice::Append))
            return;
        (void)file.write(bytes);
    }
    boundSizeLocked();
}

QString DiskLogSink::currentFilePath() const
{
    QMutexLocker locker(&m_lock);
    return m_currentFilePath;
}

void DiskLogSink::boundSizeLocked() const
{
    const QFileInfo info(m_currentFilePath);
    if (!info.exists() || info.size() <= m_maxBytes)
        return;
    QFile file(m_currentFilePath);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray whole = file.readAll();
    file.close();
    // The cut usually lands inside a line, so everything up to the first line feed goes too. With
    // a limit of 10, three lines of four letters (15 bytes) leave the last 10 bytes, and then only
    // the third line.
    QByteArray kept = whole.right(m_maxBytes);
    const qsizetype newline = kept.indexOf('\n');
    if (newline >= 0)
        kept.remove(0, newline + 1);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        (void)file.write(kept);
}

void DiskLogSink::pruneLocked() const
{
    const QDir folder(m_directory);
    if (!folder.exists())
        return;
    // Today counts as one of the retained days: with a retention of 7 on 2026-03-10 the cut-off is
    // 2026-03-04, and that day's file is kept.
    const QString cutOff = formatDay(localDay(*m_clock).addDays(-(m_retentionDays - 1)));
    const QStringList entries = folder.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : entries) {
        const QFileInfo info(name);
        if (info.suffix() != extension)
            continue;
        const QString stem = info.completeBaseName();
        if (!stem.startsWith(prefix))
            continue;
        if (stem.mid(prefix.size()) < cutOff)
            (void)QFile::remove(folder.filePath(name));
    }
}

} // namespace orvane

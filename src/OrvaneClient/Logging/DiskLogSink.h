#pragma once

#include "OrvanePlatform/Clock.h"
#include "OrvanePlatform/OrvaneError.h"

#include <QMutex>
#include <QString>

namespace orvane {

// The application log on disk: one "orvane-<yyyy-MM-dd>.log" per local
// calendar day in one folder, files older than the retention deleted by the
// day in their name, and the current file cut from the front to stay within
// maxBytes. Any thread may write.
class DiskLogSink {
public:
    class Error : public OrvaneError {
    public:
        explicit Error(QString text) : m_text(std::move(text)) {}
        QString description() const override { return m_text; }

    private:
        QString m_text;
    };

    // clock: the wall clock (time since the Unix epoch). Throws Error when
    // the folder cannot be created.
    DiskLogSink(QString directory, qint64 maxBytes, qint64 retentionDays, Clock& clock);
    DiskLogSink(const DiskLogSink&) = delete;
    DiskLogSink& operator=(const DiskLogSink&) = delete;

    // Appends the line and a line feed; never fails (a line that cannot be
    // written is lost).
    void write(const QString& line);

    QString currentFilePath() const;
    const QString& directory() const { return m_directory; }

private:
    QString dayString() const;
    QString filePath(const QString& day) const;
    void createIfMissing(const QString& path) const;
    void pruneLocked() const;
    void boundSizeLocked() const;

    const QString m_directory;
    const qint64 m_maxBytes;
    const qint64 m_retentionDays;
    mutable QMutex m_lock;
    Clock* m_clock;
    QString m_currentDayString;
    QString m_currentFilePath;
};

} // namespace orvane

#pragma once

#include <QString>
#include <QUrl>

namespace orvane {

// Told about each note file that delivery has just written for the first
// time, so the note-ready notification can open it.
class NoteSaveReporting {
public:
    virtual ~NoteSaveReporting() = default;
    // On the main thread.
    virtual void noteSaved(const QString& sessionID, const QUrl& fileURL) = 0;
};

} // namespace orvane

#pragma once

#include <QString>
#include <QUrl>

namespace orvane {

// Told by local delivery, on the main thread, each time it has written a
// session's note to a Markdown file.
class NoteSaveReporting {
public:
    virtual ~NoteSaveReporting() = default;

    virtual void noteSaved(const QString& sessionID, const QUrl& fileURL) = 0;

protected:
    NoteSaveReporting() = default;
    NoteSaveReporting(const NoteSaveReporting&) = default;
    NoteSaveReporting& operator=(const NoteSaveReporting&) = default;
};

} // namespace orvane

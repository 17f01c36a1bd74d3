#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QUrl>

namespace orvane {

// A temporary address of an input's audio.
struct AudioDownloadURL {
    QUrl url;
    qint64 expiresIn = 0;

    // A "url" text that is not a valid URL fails the reading.
    static AudioDownloadURL fromJson(const QJsonValue& value, const QString& path = {});
    QJsonObject toJson() const;
};

} // namespace orvane

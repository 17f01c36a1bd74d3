#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

namespace orvane {

// The body of a note rename: the custom title kept beside the template name.
struct UpdateNoteTitleBody {
    QString customTitle;

    static UpdateNoteTitleBody fromJson(const QJsonValue& value, const QString& path = {});
    QJsonObject toJson() const { return QJsonObject{{QStringLiteral("custom_title"), customTitle}}; }
};

} // namespace orvane

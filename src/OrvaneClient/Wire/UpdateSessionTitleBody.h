#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

namespace orvane {

// The body of a session rename.
struct UpdateSessionTitleBody {
    QString title;

    static UpdateSessionTitleBody fromJson(const QJsonValue& value, const QString& path = {});
    QJsonObject toJson() const { return QJsonObject{{QStringLiteral("title"), title}}; }
};

} // namespace orvane

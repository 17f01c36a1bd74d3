#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

namespace orvane {

// The answer to a dictionary import; all three counts are required.
struct DictionaryImportResult {
    qint64 imported = 0;
    qint64 skipped = 0;
    qint64 rejected = 0;

    static DictionaryImportResult fromJson(const QJsonValue& value, const QString& path = {});
    QJsonObject toJson() const;

    friend bool operator==(const DictionaryImportResult&, const DictionaryImportResult&) = default;
};

} // namespace orvane

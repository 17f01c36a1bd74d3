#pragma once

#include "OrvaneClient/Wire/DictionaryEntryType.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace orvane {

// One entry of the dictionary export and import file (camelCase keys).
struct DictionaryExportEntry {
    DictionaryEntryType type = DictionaryEntryType::term;
    QString original;
    std::optional<QString> replacement;
    bool caseSensitive = false;
    bool isEnabled = true;

    static DictionaryExportEntry fromJson(const QJsonValue& value, const QString& path = {});
    QJsonObject toJson() const;

    friend bool operator==(const DictionaryExportEntry&, const DictionaryExportEntry&) = default;
};

} // namespace orvane

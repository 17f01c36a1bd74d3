#pragma once

#include <QJsonValue>
#include <QString>

#include <optional>

namespace orvane {

// A dictionary entry's type; strict: any other text or value fails.
enum class DictionaryEntryType { term, correction };

struct DictionaryEntryTypes {
    static std::optional<DictionaryEntryType> fromRawValue(const QString& text);
    static QString rawValue(DictionaryEntryType type);
    static DictionaryEntryType fromJson(const QJsonValue& value, const QString& path = {});
};

} // namespace orvane

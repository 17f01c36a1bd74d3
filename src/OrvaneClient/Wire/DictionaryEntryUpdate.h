#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

namespace orvane {

// The body that changes a dictionary entry; absent fields are left out.
struct DictionaryEntryUpdate {
    std::optional<QString> original;
    std::optional<QString> replacement;
    std::optional<bool> caseSensitive;
    std::optional<bool> isEnabled;

    QJsonObject toJson() const;

    friend bool operator==(const DictionaryEntryUpdate&, const DictionaryEntryUpdate&) = default;
};

} // namespace orvane

/*
 * Describes a dictionary entry as a plain value that is copied, compared and converted to and from
 * JSON.
 */
#pragma once

#include "OrvaneClient/Wire/DictionaryEntryType.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace orvane {

// One entry of the user's dictionary as the back-end returns it.
struct DictionaryEntry {
    QString id;
    DictionaryEntryType entryType = DictionaryEntryType::term;
    QString original;
    std::optional<QString> replacement;
    bool caseSensitive = false;
    bool isEnabled = true;
    QString source = QStringLiteral("manual");
    // Kept as the text received; nothing here parses it as a time.
    std::optional<QString> createdAt;
    std::optional<QString> updatedAt;

    // Returns a changed copy and leaves this entry as it was, so the caller must store the result.
    DictionaryEntry settingEnabled(bool enabled) const
    {
        DictionaryEntry copy = *this;
        copy.isEnabled = enabled;
        return copy;
    }

    static DictionaryEntry fromJson(const QJsonValue& value, const QString& path = {});
    QJsonObject toJson() const;

    // Compares every member, so two entries with the same id but different times are unequal.
    friend bool operator==(const DictionaryEntry&, const DictionaryEntry&) = default;
};

} // namespace orvane

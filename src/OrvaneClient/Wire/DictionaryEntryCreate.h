/*
 * Carries what a new dictionary entry is made of, without an id or an enabled state.
 */
#pragma once

#include "OrvaneClient/Wire/DictionaryEntryType.h"

#include <QJsonObject>
#include <QString>

#include <optional>

namespace orvane {

// The body that creates a dictionary entry.
struct DictionaryEntryCreate {
    DictionaryEntryType entryType = DictionaryEntryType::term;
    QString original;
    // Absent for a term when the body comes from a DictionaryDraft.
    std::optional<QString> replacement;
    bool caseSensitive = false;

    QJsonObject toJson() const;

    friend bool operator==(const DictionaryEntryCreate&, const DictionaryEntryCreate&) = default;
};

} // namespace orvane

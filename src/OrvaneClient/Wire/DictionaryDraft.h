#pragma once

#include "OrvaneClient/Wire/DictionaryEntry.h"
#include "OrvaneClient/Wire/DictionaryEntryCreate.h"
#include "OrvaneClient/Wire/DictionaryEntryType.h"
#include "OrvaneClient/Wire/DictionaryEntryUpdate.h"

#include <QString>

namespace orvane {

// The editable form of one dictionary entry.
struct DictionaryDraft {
    DictionaryEntryType entryType = DictionaryEntryType::term;
    QString original;
    // Empty for a term.
    QString replacement;
    bool caseSensitive = false;

    static DictionaryDraft fromEntry(const DictionaryEntry& entry);

    // A non-blank original, and for a correction a non-blank replacement.
    bool isValid() const;
    // Neither payload checks validity; texts are trimmed and a term carries
    // no replacement.
    DictionaryEntryCreate createPayload() const;
    DictionaryEntryUpdate updatePayload() const;

    friend bool operator==(const DictionaryDraft&, const DictionaryDraft&) = default;
};

} // namespace orvane

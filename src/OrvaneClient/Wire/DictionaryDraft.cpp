/*
 * Fills a draft from a stored entry, checks it and turns it into the body for creating or changing
 * an entry; callers ask isValid() first, since the payloads are built from blank texts too.
 */
#include "OrvaneClient/Wire/DictionaryDraft.h"

#include "OrvaneClient/Wire/WireText.h"

namespace orvane {

DictionaryDraft DictionaryDraft::fromEntry(const DictionaryEntry& entry)
{
    // The values follow the declaration order of the struct's fields; an absent replacement
    // becomes the empty text.
    return {entry.entryType, entry.original, entry.replacement.value_or(QString()), entry.caseSensitive};
}

bool DictionaryDraft::isValid() const
{
    if (WireText::trimmedWhitespaceAndNewlines(original).isEmpty())
        return false;
    // A term is valid whatever its replacement holds, since the payloads leave that text out.
    if (entryType == DictionaryEntryType::term)
        return true;
    return !WireText::trimmedWhitespaceAndNewlines(replacement).isEmpty();
}

DictionaryEntryCreate DictionaryDraft::createPayload() const
{
    DictionaryEntryCreate body;
    body.entryType = entryType;
    body.original = WireText::trimmedWhitespaceAndNewlines(original);
    if (entryType == DictionaryEntryType::correction)
        body.replacement = WireText::trimmedWhitespaceAndNewlines(replacement);
    body.caseSensitive = caseSensitive;
    return body;
}

DictionaryEntryUpdate DictionaryDraft::updatePayload() const
{
    // The enabled state is not part of a draft, so it stays unset and its key is left out.
    DictionaryEntryUpdate body;
    body.original = WireText::trimmedWhitespaceAndNewlines(original);
    if (entryType == DictionaryEntryType::correction)
        body.replacement = WireText::trimmedWhitespaceAndNewlines(replacement);
    body.caseSensitive = caseSensitive;
    return body;
}

} // namespace orvane

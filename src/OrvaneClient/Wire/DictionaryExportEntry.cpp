/*
 * Reads and writes one entry of the export file, whose keys differ from those of DictionaryEntry:
 * "type" here, "entry_type" there.
 */
#include "OrvaneClient/Wire/DictionaryExportEntry.h"

#include "OrvaneClient/Wire/WireJson.h"
#include "OrvaneClient/Wire/WireObject.h"

namespace orvane {

DictionaryExportEntry DictionaryExportEntry::fromJson(const QJsonValue& value, const QString& path)
{
    const WireObject o(value, path);
    DictionaryExportEntry e;
    e.type = o.required(QStringLiteral("type"), &DictionaryEntryTypes::fromJson);
    // Required here, whereas DictionaryEntry falls back to an empty text.
    e.original = o.requiredString(QStringLiteral("original"));
    e.replacement = o.optionalString(QStringLiteral("replacement"));
    // A file without the two flags gives an enabled entry that ignores case sensitivity, the same
    // defaults as in the header.
    e.caseSensitive = o.boolean(QStringLiteral("caseSensitive"), false);
    e.isEnabled = o.boolean(QStringLiteral("isEnabled"), true);
    return e;
}

QJsonObject DictionaryExportEntry::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("type"), DictionaryEntryTypes::rawValue(type));
    o.insert(QStringLiteral("original"), original);
    // A missing replacement is left out.
    WireJson::putOptional(o, QStringLiteral("replacement"), replacement);
    o.insert(QStringLiteral("caseSensitive"), caseSensitive);
    o.insert(QStringLiteral("isEnabled"), isEnabled);
    return o;
}

} // namespace orvane

/*
 * Translates a dictionary entry between the back-end's snake_case JSON and the struct. Reading
 * insists on the id and the type and fills gaps elsewhere with defaults or absent values, while
 * writing always puts out the defaulted members, so a sparse object comes back fuller than it was
 * read.
 */
#include "OrvaneClient/Wire/DictionaryEntry.h"

#include "OrvaneClient/Wire/WireJson.h"
#include "OrvaneClient/Wire/WireObject.h"

namespace orvane {

DictionaryEntry DictionaryEntry::fromJson(const QJsonValue& value, const QString& path)
{
    const WireObject o(value, path);
    DictionaryEntry e;
    e.id = o.requiredString(QStringLiteral("id"));
    // An unknown type word throws, so the entry is not read at all.
    e.entryType = o.required(QStringLiteral("entry_type"), &DictionaryEntryTypes::fromJson);
    e.original = o.string(QStringLiteral("original"), QString());
    e.replacement = o.optionalString(QStringLiteral("replacement"));
    // These fallbacks repeat the member defaults in the header and must change together with them.
    e.caseSensitive = o.boolean(QStringLiteral("case_sensitive"), false);
    e.isEnabled = o.boolean(QStringLiteral("is_enabled"), true);
    e.source = o.string(QStringLiteral("source"), QStringLiteral("manual"));
    e.createdAt = o.optionalString(QStringLiteral("created_at"));
    e.updatedAt = o.optionalString(QStringLiteral("updated_at"));
    return e;
}

QJsonObject DictionaryEntry::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("id"), id);
    o.insert(QStringLiteral("entry_type"), DictionaryEntryTypes::rawValue(entryType));
    o.insert(QStringLiteral("original"), original);
    // Left out when absent, as are both times below, so absence survives a round trip.
    WireJson::putOptional(o, QStringLiteral("replacement"), replacement);
    o.insert(QStringLiteral("case_sensitive"), caseSensitive);
    o.insert(QStringLiteral("is_enabled"), isEnabled);
    o.insert(QStringLiteral("source"), source);
    WireJson::putOptional(o, QStringLiteral("created_at"), createdAt);
    WireJson::putOptional(o, QStringLiteral("updated_at"), updatedAt);
    return o;
}

} // namespace orvane

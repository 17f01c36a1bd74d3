/*
 * Writes a partial change in which only the members that are set get a key, so with nothing set
 * the result is an empty object.
 */
#include "OrvaneClient/Wire/DictionaryEntryUpdate.h"

#include "OrvaneClient/Wire/WireJson.h"

namespace orvane {

QJsonObject DictionaryEntryUpdate::toJson() const
{
    QJsonObject o;
    WireJson::putOptional(o, QStringLiteral("original"), original);
    WireJson::putOptional(o, QStringLiteral("replacement"), replacement);
    WireJson::putOptional(o, QStringLiteral("case_sensitive"), caseSensitive);
    WireJson::putOptional(o, QStringLiteral("is_enabled"), isEnabled);
    return o;
}

} // namespace orvane

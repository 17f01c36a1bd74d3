/*
 * Writes the creation body, leaving out the replacement key when there is none and always sending
 * the other three, even at their default values.
 */
#include "OrvaneClient/Wire/DictionaryEntryCreate.h"

#include "OrvaneClient/Wire/WireJson.h"

namespace orvane {

QJsonObject DictionaryEntryCreate::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("entry_type"), DictionaryEntryTypes::rawValue(entryType));
    o.insert(QStringLiteral("original"), original);
    WireJson::putOptional(o, QStringLiteral("replacement"), replacement);
    o.insert(QStringLiteral("case_sensitive"), caseSensitive);
    return o;
}

} // namespace orvane

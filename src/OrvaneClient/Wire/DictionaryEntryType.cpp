/*
 * Maps the two entry types to their wire words and back, with fromJson() turning the absent result
 * of fromRawValue() into an error.
 */
#include "OrvaneClient/Wire/DictionaryEntryType.h"

#include "OrvaneClient/Wire/WireObject.h"

namespace orvane {

std::optional<DictionaryEntryType> DictionaryEntryTypes::fromRawValue(const QString& text)
{
    // The comparison is exact and case-sensitive: "Term" gives no type.
    if (text == QLatin1String("term"))
        return DictionaryEntryType::term;
    if (text == QLatin1String("correction"))
        return DictionaryEntryType::correction;
    return std::nullopt;
}

QString DictionaryEntryTypes::rawValue(DictionaryEntryType type)
{
    // Any type but term is written as a correction, so a new enumerator needs its own branch here.
    return type == DictionaryEntryType::term ? QStringLiteral("term") : QStringLiteral("correction");
}

DictionaryEntryType DictionaryEntryTypes::fromJson(const QJsonValue& value, const QString& path)
{
    const QString text = WireObject::readString(value, path);
    if (const auto type = fromRawValue(text))
        return *type;
    // The error carries the path, which tells where in the document the bad word stood.
    throw WireDecodingError(WireDecodingError::Kind::dataCorrupted, path,
                            QStringLiteral("Cannot initialize DictionaryEntryType from invalid String value ") + text);
}

} // namespace orvane

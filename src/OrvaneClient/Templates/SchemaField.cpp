/*
 * Converts a schema field between JSON and its struct form. Reading turns the type word into an
 * enum value through one text table, and writing goes back through the same table, so both
 * directions agree on the words. The strict reader throws on an unknown type, and the tolerant one
 * wraps it and turns that error into an empty result.
 */
#include "OrvaneClient/Templates/SchemaField.h"

#include "OrvaneClient/Wire/WireJson.h"
#include "OrvaneClient/Wire/WireObject.h"

#include <QJsonArray>

#include <array>

namespace orvane {

namespace {
// Indexed by the numeric value of FieldType, so the order must match the enum's declaration:
// "date" sits at index 2 because FieldType::date is 2. A type added or moved in only one of the
// two shifts the meaning of the texts after it.
constexpr std::array<QStringView, 8> fieldTypeTexts{u"string", u"text", u"date",  u"array",
                                                    u"select", u"file", u"audio", u"document"};
}

bool SchemaField::isFormFieldType(FieldType type)
{
    // There is no default case, so a compiler that checks enum switches can point out a type added
    // later.
    switch (type) {
    case FieldType::string:
    case FieldType::text:
    case FieldType::date:
    case FieldType::array:
    case FieldType::select:
        return true;
    case FieldType::file:
    case FieldType::audio:
    case FieldType::document:
        break;
    }
    return false;
}

std::optional<SchemaField::FieldType> SchemaField::fieldTypeFromRawValue(const QString& text)
{
    for (std::size_t i = 0; i < fieldTypeTexts.size(); ++i) {
        if (text == fieldTypeTexts[i])
            return static_cast<FieldType>(i);
    }
    return std::nullopt;
}

QString SchemaField::rawValue(FieldType type)
{
    return fieldTypeTexts[static_cast<std::size_t>(type)].toString();
}

SchemaField SchemaField::fromJson(const QJsonValue& value, const QString& path)
{
    const WireObject o(value, path);
    SchemaField field;
    const QString typeText = o.requiredString(QStringLiteral("type"));
    const auto type = fieldTypeFromRawValue(typeText);
    if (!type)
        throw WireDecodingError(WireDecodingError::Kind::dataCorrupted, o.pathOf(QStringLiteral("type")),
                                QStringLiteral("Cannot initialize FieldType from invalid String value ") + typeText);
    field.type = *type;
    field.label = o.requiredString(QStringLiteral("label"));
    field.optional = o.optionalBool(QStringLiteral("optional"));
    field.placeholder = o.optionalString(QStringLiteral("placeholder"));
    field.options = o.optionalStringList(QStringLiteral("options"));
    field.advanced = o.optionalBool(QStringLiteral("advanced"));
    return field;
}

std::optional<SchemaField> SchemaField::fromJsonTolerant(const QJsonValue& value, const QString& path)
{
    try {
        return fromJson(value, path);
    } catch (const WireDecodingError&) {
        // Only decoding errors become an empty result; any other exception still reaches the
        // caller.
        return std::nullopt;
    }
}

QJsonObject SchemaField::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("type"), rawValue(type));
    o.insert(QStringLiteral("label"), label);
    WireJson::putOptional(o, QStringLiteral("optional"), optional);
    WireJson::putOptional(o, QStringLiteral("placeholder"), placeholder);
    // An empty list is written as an empty array; only an absent one leaves the key out.
    if (options)
        o.insert(QStringLiteral("options"), QJsonArray::fromStringList(*options));
    WireJson::putOptional(o, QStringLiteral("advanced"), advanced);
    return o;
}

} // namespace orvane

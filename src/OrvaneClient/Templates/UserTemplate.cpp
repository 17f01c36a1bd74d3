/*
 * Reads a template from JSON through WireObject and can hand back a copy with its schema entries
 * put in a given order. QJsonObject iterates by sorted key, so fromJson alone yields sorted
 * entries; withFieldOrder is a separate later step that needs the order from another source, such
 * as TemplateFieldOrder.
 */
#include "OrvaneClient/Templates/UserTemplate.h"

#include "OrvaneClient/Wire/WireObject.h"

namespace orvane {

namespace {

// A schema that is not an object counts as none; fields that fail are
// dropped without a message.
std::optional<QList<SchemaFieldEntry>> readSchema(const WireObject& o)
{
    const QString key = QStringLiteral("input_schema");
    const QJsonValue value = o.value(key);
    // None and an empty list stay distinct: a schema of {} gives an empty list.
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject schema = value.toObject();
    QList<SchemaFieldEntry> entries;
    for (auto it = schema.constBegin(); it != schema.constEnd(); ++it) {
        if (auto field = SchemaField::fromJsonTolerant(it.value(), o.pathOf(key) + QLatin1Char('.') + it.key()))
            entries.append(SchemaFieldEntry{it.key(), *field});
    }
    return entries;
}

} // namespace

UserTemplate UserTemplate::fromJson(const QJsonValue& value, const QString& path)
{
    const WireObject o(value, path);
    UserTemplate t;
    t.id = o.requiredString(QStringLiteral("id"));
    t.name = o.requiredString(QStringLiteral("name"));
    t.description = o.optionalString(QStringLiteral("description"));
    t.type = o.string(QStringLiteral("type"), QStringLiteral("custom"));
    t.icon = o.optionalString(QStringLiteral("icon"));
    t.isFavorite = o.boolean(QStringLiteral("is_favorite"), false);
    t.useCount = o.int64(QStringLiteral("use_count"), 0);
    t.lastUsedAt = o.optionalString(QStringLiteral("last_used_at"));
    t.acceptedInputTypes = o.optionalStringList(QStringLiteral("accepted_input_types"));
    t.inputSchema = readSchema(o);
    t.category = o.lenientString(QStringLiteral("category"));
    t.slug = o.lenientString(QStringLiteral("slug"));
    return t;
}

UserTemplate UserTemplate::withFieldOrder(const std::optional<QStringList>& order) const
{
    if (!order || !inputSchema)
        return *this;
    QList<SchemaFieldEntry> remaining = *inputSchema;
    QList<SchemaFieldEntry> result;
    result.reserve(remaining.size());
    // With entries a, b, c and the order c, x, a, first c is placed, x matches nothing, a follows,
    // and b is left over: c, a, b.
    for (const QString& key : *order) {
        for (qsizetype i = 0; i < remaining.size(); ++i) {
            if (remaining.at(i).key == key) {
                // Taking the entry out means a key named twice in order cannot place it twice. The
                // list shifts under i, so the inner loop has to end here.
                result.append(remaining.takeAt(i));
                break;
            }
        }
    }
    // Appending the leftovers keeps the entry count unchanged even when order is empty or out of
    // date.
    result.append(remaining);
    UserTemplate copy = *this;
    copy.inputSchema = result;
    return copy;
}

} // namespace orvane

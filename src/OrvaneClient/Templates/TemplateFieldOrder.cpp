/*
 * Walks the raw bytes with the order-keeping OrderedJSON parser and notes, for each array element
 * that has both an id and a schema object, the schema's keys as they come. The result can be
 * handed to UserTemplate::withFieldOrder, one id at a time.
 */
#include "OrvaneClient/Templates/TemplateFieldOrder.h"

#include "OrvaneClient/Templates/OrderedJSON.h"

#include <optional>

namespace orvane {

QHash<QString, QStringList> TemplateFieldOrder::fieldOrder(const QByteArray& body)
{
    QHash<QString, QStringList> result;
    OrderedJSON::Value top;
    try {
        top = OrderedJSON::parse(body);
    } catch (const OrderedJSON::ParseError&) {
        return result;
    }
    const auto* elements = top.array();
    if (!elements)
        return result;
    for (const OrderedJSON::Value& element : *elements) {
        const auto* pairs = element.object();
        if (!pairs || pairs->empty())
            continue;
        std::optional<QString> id;
        std::optional<QStringList> keys;
        // The loop does not stop at the first hit, so a later usable pair replaces an earlier one;
        // a value of the wrong type is passed over.
        for (const OrderedJSON::Pair& pair : *pairs) {
            if (pair.key == QLatin1String("id")) {
                if (const QString* text = pair.value.string())
                    id = *text;
            } else if (pair.key == QLatin1String("input_schema")) {
                if (const auto* schema = pair.value.object()) {
                    QStringList names;
                    names.reserve(static_cast<qsizetype>(schema->size()));
                    for (const OrderedJSON::Pair& field : *schema)
                        names.append(field.key);
                    keys = names;
                }
            }
        }
        // An empty schema object still counts and gives an empty list. Where two elements share an
        // id, the later one replaces the earlier.
        if (id && keys)
            result.insert(*id, *keys);
    }
    return result;
}

} // namespace orvane

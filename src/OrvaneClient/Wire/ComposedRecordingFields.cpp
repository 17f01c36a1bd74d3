#include "OrvaneClient/Wire/ComposedRecordingFields.h"

#include "OrvaneClient/Templates/TemplateSchemaMerge.h"

#include <QSet>

namespace orvane {

QMap<QString, FieldValue> ComposedRecordingFields::compose(const QMap<QString, FieldValue>& entered,
                                                           const QList<UserTemplate>& templates)
{
    QSet<QString> keys;
    for (const SchemaFieldEntry& entry : TemplateSchemaMerge::mergedEntries(templates))
        keys.insert(entry.key);
    QMap<QString, FieldValue> kept;
    for (auto it = entered.constBegin(); it != entered.constEnd(); ++it) {
        if (keys.contains(it.key()) && !it.value().isEmpty())
            kept.insert(it.key(), it.value());
    }
    return kept;
}

} // namespace orvane

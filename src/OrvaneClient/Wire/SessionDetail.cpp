#include "OrvaneClient/Wire/SessionDetail.h"

#include "OrvaneClient/Wire/WireObject.h"

namespace orvane {

SessionDetail SessionDetail::fromJson(const QJsonValue& value, const QString& path)
{
    const WireObject o(value, path);
    SessionDetail detail;
    const QJsonValue fields = o.value(QStringLiteral("fields"));
    // An empty object still sets the map, which keeps "no fields filled" apart from "no fields
    // sent".
    if (fields.isObject()) {
        const QJsonObject object = fields.toObject();
        QMap<QString, FieldValue> kept;
        for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
            // The try sits inside the loop so that one bad value leaves its neighbours in place.
            try {
                kept.insert(it.key(), FieldValue::fromJson(it.value()));
            } catch (const WireDecodingError&) {
                // A value that is no field value is dropped, not the detail.
            }
        }
        detail.fields = kept;
    }
    detail.notes = o.list<NoteSummary>(QStringLiteral("notes"), &NoteSummary::fromJson);
    detail.presentation =
        o.optional(QStringLiteral("presentation"), &SessionPresentation::fromJson).value_or(SessionPresentation::unknown());
    return detail;
}

} // namespace orvane

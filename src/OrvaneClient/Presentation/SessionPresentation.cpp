/*
 * Carries a session's presentation between JSON and the struct, keeping the raw state text beside
 * the parsed state so that a value this client does not know survives the round trip.
 */
#include "OrvaneClient/Presentation/SessionPresentation.h"

#include "OrvaneClient/Wire/WireObject.h"

namespace orvane {

SessionPresentation SessionPresentation::fromJson(const QJsonValue& value, const QString& path)
{
    const WireObject o(value, path);
    SessionPresentation p;
    p.rawState = o.string(QStringLiteral("state"), QString());
    p.state = PresentationStates::fromRawValue(p.rawState);
    p.needsYou = o.boolean(QStringLiteral("needs_you"), false);
    p.readyNotes = o.int64(QStringLiteral("ready_notes"), 0);
    p.totalNotes = o.int64(QStringLiteral("total_notes"), 0);
    return p;
}

QJsonObject SessionPresentation::toJson() const
{
    QJsonObject o;
    // A parsed state wins over rawState, so changing state alone is enough to change what is
    // written.
    o.insert(QStringLiteral("state"), state ? PresentationStates::rawValue(*state) : rawState);
    o.insert(QStringLiteral("needs_you"), needsYou);
    o.insert(QStringLiteral("ready_notes"), readyNotes);
    o.insert(QStringLiteral("total_notes"), totalNotes);
    return o;
}

} // namespace orvane

/*
 * Converts the main input of a session between JSON and its struct. The id and the status key must
 * be there, and the other fields are optional, so absence survives a round trip as a left-out key.
 * Optional fields are still type-checked when present, and a mismatch throws out of the whole
 * read.
 */
#include "OrvaneClient/Wire/SessionPrimaryInput.h"

#include "OrvaneClient/Wire/WireJson.h"
#include "OrvaneClient/Wire/WireObject.h"

namespace orvane {

SessionPrimaryInput SessionPrimaryInput::fromJson(const QJsonValue& value, const QString& path)
{
    const WireObject o(value, path);
    SessionPrimaryInput input;
    input.id = o.requiredString(QStringLiteral("id"));
    const QString statusKey = QStringLiteral("status");
    // The status reader gets only the value and cannot name the key, so the missing key is
    // reported here, before the read. With the path "items[2].primary_input" the error points to
    // "items[2].primary_input.status".
    if (!o.contains(statusKey))
        throw WireDecodingError(WireDecodingError::Kind::keyNotFound, o.pathOf(statusKey),
                                QStringLiteral("No value associated with key \"status\"."));
    input.status = InputStatus::fromJson(o.value(statusKey));
    input.sourceType = o.optionalString(QStringLiteral("source_type"));
    input.contentType = o.optionalString(QStringLiteral("content_type"));
    input.sourceKind = o.optional(QStringLiteral("source_kind"), &PrimaryInputKind::fromJson);
    input.origin = o.optionalString(QStringLiteral("origin"));
    input.failureStage = o.optional(QStringLiteral("failure_stage"), &InputFailureStage::fromJson);
    input.createdAt = o.optionalString(QStringLiteral("created_at"));
    input.updatedAt = o.optionalString(QStringLiteral("updated_at"));
    input.pausedAt = o.optionalString(QStringLiteral("paused_at"));
    input.completedAt = o.optionalString(QStringLiteral("completed_at"));
    // Absent stays distinct from a duration of 0; a fraction such as 2.5 fails the read instead of
    // being rounded.
    input.totalDurationMs = o.optionalInt64(QStringLiteral("total_duration_ms"));
    input.originalFilename = o.optionalString(QStringLiteral("original_filename"));
    input.title = o.optionalString(QStringLiteral("title"));
    input.error = o.optionalString(QStringLiteral("error"));
    input.retryable = o.optionalBool(QStringLiteral("retryable"));
    return input;
}

QJsonObject SessionPrimaryInput::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("id"), id);
    o.insert(QStringLiteral("status"), status.toJson());
    WireJson::putOptional(o, QStringLiteral("source_type"), sourceType);
    WireJson::putOptional(o, QStringLiteral("content_type"), contentType);
    // putOptional takes optional texts, 64-bit integers and booleans, so the two members with
    // types of their own are tested here and written through their own toJson.
    if (sourceKind)
        o.insert(QStringLiteral("source_kind"), sourceKind->toJson());
    WireJson::putOptional(o, QStringLiteral("origin"), origin);
    if (failureStage)
        o.insert(QStringLiteral("failure_stage"), failureStage->toJson());
    WireJson::putOptional(o, QStringLiteral("created_at"), createdAt);
    WireJson::putOptional(o, QStringLiteral("updated_at"), updatedAt);
    WireJson::putOptional(o, QStringLiteral("paused_at"), pausedAt);
    WireJson::putOptional(o, QStringLiteral("completed_at"), completedAt);
    // The test is for presence, not for value, so a duration of 0 is written too.
    WireJson::putOptional(o, QStringLiteral("total_duration_ms"), totalDurationMs);
    WireJson::putOptional(o, QStringLiteral("original_filename"), originalFilename);
    WireJson::putOptional(o, QStringLiteral("title"), title);
    WireJson::putOptional(o, QStringLiteral("error"), error);
    WireJson::putOptional(o, QStringLiteral("retryable"), retryable);
    return o;
}

} // namespace orvane

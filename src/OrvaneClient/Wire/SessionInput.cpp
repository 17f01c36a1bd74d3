/*
 * Holds the JSON conversion of a session's input and the searches that pick one input from a list.
 * The searches share a single helper and differ in their predicate, so list order settles ties in
 * each of them.
 */
#include "OrvaneClient/Wire/SessionInput.h"

#include "OrvaneClient/Wire/WireJson.h"
#include "OrvaneClient/Wire/WireObject.h"

namespace orvane {

namespace {

// Returns a copy of the first match, so the result does not depend on the list's lifetime; an
// empty list or no match gives none.
template <typename Pred>
std::optional<SessionInput> firstWhere(const QList<SessionInput>& inputs, Pred pred)
{
    for (const SessionInput& input : inputs) {
        if (pred(input))
            return input;
    }
    return std::nullopt;
}

} // namespace

std::optional<SessionInput> SessionInput::firstTranscribed(const QList<SessionInput>& inputs)
{
    return firstWhere(inputs, [](const SessionInput& i) { return i.status.isTranscribed(); });
}

std::optional<SessionInput> SessionInput::firstWithTranscript(const QList<SessionInput>& inputs)
{
    return firstWhere(inputs, [](const SessionInput& i) { return i.status.hasTranscript(); });
}

std::optional<SessionInput> SessionInput::transcriptInput(const QList<SessionInput>& inputs)
{
    // Same choice as firstWithTranscript, so a change to that predicate changes this result too.
    return firstWithTranscript(inputs);
}

std::optional<SessionInput> SessionInput::firstTranscriptOrLive(const QList<SessionInput>& inputs)
{
    return firstWhere(inputs, [](const SessionInput& i) {
        // Both conditions are tested per input, not in two passes: a paused recording at position
        // 0 is chosen over an input with a transcript at position 1.
        if (i.status.hasTranscript())
            return true;
        const bool liveStatus = i.status == InputStatus::active || i.status == InputStatus::paused;
        // An absent source kind does not equal recording, so a live input without one is passed
        // over.
        return liveStatus && i.sourceKind == PrimaryInputKind(PrimaryInputKind::recording);
    });
}

SessionInput SessionInput::fromJson(const QJsonValue& value, const QString& path)
{
    const WireObject o(value, path);
    SessionInput input;
    input.id = o.requiredString(QStringLiteral("id"));
    input.status = InputStatus::fromJson(o.value(QStringLiteral("status")));
    input.totalDurationMs = o.int64(QStringLiteral("total_duration_ms"), 0);
    input.error = o.optionalString(QStringLiteral("error"));
    input.title = o.optionalString(QStringLiteral("title"));
    input.language = o.optionalString(QStringLiteral("language"));
    input.sourceType = o.optionalString(QStringLiteral("source_type"));
    // Absent stays none, whereas an unfamiliar word becomes the unknown kind; a value that is not
    // a text fails the input.
    input.sourceKind = o.optional(QStringLiteral("source_kind"), &PrimaryInputKind::fromJson);
    input.fieldKey = o.optionalString(QStringLiteral("field_key"));
    input.retryable = o.optionalBool(QStringLiteral("retryable"));
    return input;
}

QJsonObject SessionInput::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("id"), id);
    o.insert(QStringLiteral("status"), status.toJson());
    o.insert(QStringLiteral("total_duration_ms"), totalDurationMs);
    WireJson::putOptional(o, QStringLiteral("error"), error);
    WireJson::putOptional(o, QStringLiteral("title"), title);
    WireJson::putOptional(o, QStringLiteral("language"), language);
    WireJson::putOptional(o, QStringLiteral("source_type"), sourceType);
    // The kind is converted by its own toJson first, and the key is left out when there is none,
    // so absence reads back as absence.
    if (sourceKind)
        o.insert(QStringLiteral("source_kind"), sourceKind->toJson());
    WireJson::putOptional(o, QStringLiteral("field_key"), fieldKey);
    WireJson::putOptional(o, QStringLiteral("retryable"), retryable);
    return o;
}

} // namespace orvane

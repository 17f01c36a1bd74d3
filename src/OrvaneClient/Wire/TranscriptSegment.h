/*
 * Declares the value type for a timed transcript piece, with its JSON conversion and memberwise
 * equality.
 */
#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace orvane {

// One timed piece of an input's transcript.
struct TranscriptSegment {
    QString id;
    QString text;
    // Stays 0 when the JSON has no start time, so 0 alone does not prove one was sent.
    qint64 startTimeMs = 0;
    qint64 endTimeMs = 0;
    std::optional<QString> speaker;

    static TranscriptSegment fromJson(const QJsonValue& value, const QString& path = {});
    QJsonObject toJson() const;

    friend bool operator==(const TranscriptSegment&, const TranscriptSegment&) = default;
};

} // namespace orvane

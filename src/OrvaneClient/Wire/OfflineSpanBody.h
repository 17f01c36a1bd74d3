#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace orvane {

// The report of one stretch of a live recording without a realtime
// connection.
struct OfflineSpanBody {
    QDateTime offlineStartedAt;
    QDateTime offlineEndedAt;
    qint64 offlineDurationMs = 0;
    // "replayed" or "stopped_preserved".
    QString outcome;
    // "socket_disconnect".
    QString trigger;
    std::optional<qint64> chunksBuffered;
    std::optional<qint64> chunksReplayed;
    std::optional<qint64> replayDurationMs;

    // Instants are written in UTC with three fractional digits
    // (2026-03-01T09:15:02.123Z) and only such texts are read; any other
    // text fails with "not a valid ISO8601 date: " and the text.
    static QString formatTimestamp(const QDateTime& instant);
    static std::optional<QDateTime> parseTimestamp(const QString& text);

    static OfflineSpanBody fromJson(const QJsonValue& value, const QString& path = {});
    QJsonObject toJson() const;
};

} // namespace orvane

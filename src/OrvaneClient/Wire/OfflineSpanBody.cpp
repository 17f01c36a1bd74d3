/*
 * Encodes and decodes the report of an offline stretch, with its own strict timestamp format.
 * Parsing checks the shape first, then the calendar and clock values, then the zone, and ends in
 * UTC. A timestamp that fails becomes a WireDecodingError carrying the path of its key.
 */
#include "OrvaneClient/Wire/OfflineSpanBody.h"

#include "OrvaneClient/Wire/WireJson.h"
#include "OrvaneClient/Wire/WireObject.h"

#include <QRegularExpression>

namespace orvane {

QString OfflineSpanBody::formatTimestamp(const QDateTime& instant)
{
    // The conversion to UTC has to precede formatting, because the Z is simply appended.
    // Milliseconds are padded: 7 ms gives ".007".
    return instant.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QLatin1Char('Z');
}

std::optional<QDateTime> OfflineSpanBody::parseTimestamp(const QString& text)
{
    // Exactly three fractional digits and a zone are demanded. \z is used since $ would also match
    // before a trailing newline.
    static const QRegularExpression shape(
        QStringLiteral("\\A(\\d{4})-(\\d{2})-(\\d{2})T(\\d{2}):(\\d{2}):(\\d{2})\\.(\\d{3})(Z|([+-])(\\d{2}):(\\d{2}))\\z"));
    const auto m = shape.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    // The pattern checks digits, not ranges, so 2026-02-30 or 25:00:00 gets this far and is turned
    // away by the validity test.
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(), m.captured(7).toInt());
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    int offsetSeconds = 0;
    if (m.captured(8) != QLatin1String("Z")) {
        const int hours = m.captured(10).toInt();
        const int minutes = m.captured(11).toInt();
        if (hours > 23 || minutes > 59)
            return std::nullopt;
        // Seconds east of UTC: "-05:30" gives (5 * 3600 + 30 * 60) * -1 = -19800. With "+01:00"
        // the offset is 3600, so 10:15:02.123 becomes 09:15:02.123 in UTC.
        offsetSeconds = (hours * 3600 + minutes * 60) * (m.captured(9) == QLatin1String("-") ? -1 : 1);
    }
    const QDateTime local(date, time, Qt::OffsetFromUTC, offsetSeconds);
    return local.toUTC();
}

namespace {

QDateTime readTimestamp(const QString& text, const QString& path)
{
    if (auto instant = OfflineSpanBody::parseTimestamp(text))
        return *instant;
    throw WireDecodingError(WireDecodingError::Kind::dataCorrupted, path, QStringLiteral("not a valid ISO8601 date: ") + text);
}

} // namespace

OfflineSpanBody OfflineSpanBody::fromJson(const QJsonValue& value, const QString& path)
{
    const WireObject o(value, path);
    const QString startKey = QStringLiteral("offline_started_at");
    const QString endKey = QStringLiteral("offline_ended_at");
    // Both texts are fetched before either is parsed, so a missing end key is reported ahead of a
    // malformed start.
    const QString startText = o.requiredString(startKey);
    const QString endText = o.requiredString(endKey);
    OfflineSpanBody body;
    body.offlineStartedAt = readTimestamp(startText, o.pathOf(startKey));
    body.offlineEndedAt = readTimestamp(endText, o.pathOf(endKey));
    // Taken as sent; it is not compared with the difference between the two instants.
    body.offlineDurationMs = o.requiredInt64(QStringLiteral("offline_duration_ms"));
    body.outcome = o.requiredString(QStringLiteral("outcome"));
    body.trigger = o.requiredString(QStringLiteral("trigger"));
    body.chunksBuffered = o.optionalInt64(QStringLiteral("chunks_buffered"));
    body.chunksReplayed = o.optionalInt64(QStringLiteral("chunks_replayed"));
    body.replayDurationMs = o.optionalInt64(QStringLiteral("replay_duration_ms"));
    return body;
}

QJsonObject OfflineSpanBody::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("offline_started_at"), formatTimestamp(offlineStartedAt));
    o.insert(QStringLiteral("offline_ended_at"), formatTimestamp(offlineEndedAt));
    o.insert(QStringLiteral("offline_duration_ms"), offlineDurationMs);
    o.insert(QStringLiteral("outcome"), outcome);
    o.insert(QStringLiteral("trigger"), trigger);
    WireJson::putOptional(o, QStringLiteral("chunks_buffered"), chunksBuffered);
    WireJson::putOptional(o, QStringLiteral("chunks_replayed"), chunksReplayed);
    WireJson::putOptional(o, QStringLiteral("replay_duration_ms"), replayDurationMs);
    return o;
}

} // namespace orvane

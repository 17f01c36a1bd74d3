#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace orvane {

// One passage a note's citation markup can point at. Every key is optional
// on reading; a present key of the wrong type fails the entry.
struct NoteCitationMeta {
    // "seg", "page" or "chunk_id".
    QString refType;
    qint64 refValue = -1;
    std::optional<QString> src;
    std::optional<QString> inputID;
    std::optional<QString> filename;
    // "transcript", "pdf" or another kind of source.
    QString sourceType;
    std::optional<qint64> timestampStartMs;
    std::optional<qint64> timestampEndMs;
    std::optional<QString> speaker;
    std::optional<qint64> segmentNumber;
    std::optional<qint64> pageNumber;

    static NoteCitationMeta fromJson(const QJsonValue& value, const QString& path = {});
    QJsonObject toJson() const;

    friend bool operator==(const NoteCitationMeta&, const NoteCitationMeta&) = default;
};

} // namespace orvane

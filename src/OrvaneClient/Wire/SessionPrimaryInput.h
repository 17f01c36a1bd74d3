#pragma once

#include "OrvaneClient/Wire/InputFailureStage.h"
#include "OrvaneClient/Wire/InputStatus.h"
#include "OrvaneClient/Wire/PrimaryInputKind.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace orvane {

// The main input of a session.
struct SessionPrimaryInput {
    QString id;
    // The key is required; any value it holds (null too) reads tolerantly.
    InputStatus status;
    std::optional<QString> sourceType;
    std::optional<QString> contentType;
    std::optional<PrimaryInputKind> sourceKind;
    // "mac_app", "ios_app" or another word, as sent.
    std::optional<QString> origin;
    std::optional<InputFailureStage> failureStage;
    std::optional<QString> createdAt;
    std::optional<QString> updatedAt;
    std::optional<QString> pausedAt;
    std::optional<QString> completedAt;
    std::optional<qint64> totalDurationMs;
    std::optional<QString> originalFilename;
    std::optional<QString> title;
    std::optional<QString> error;
    std::optional<bool> retryable;

    PrimaryInputKind kind() const { return sourceKind.value_or(PrimaryInputKind::unknown); }

    static SessionPrimaryInput fromJson(const QJsonValue& value, const QString& path = {});
    QJsonObject toJson() const;

    friend bool operator==(const SessionPrimaryInput&, const SessionPrimaryInput&) = default;
};

} // namespace orvane

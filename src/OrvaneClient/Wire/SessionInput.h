#pragma once

#include "OrvaneClient/Wire/InputStatus.h"
#include "OrvaneClient/Wire/PrimaryInputKind.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

namespace orvane {

// One input of a session as its input list returns it.
struct SessionInput {
    QString id;
    InputStatus status;
    qint64 totalDurationMs = 0;
    std::optional<QString> error;
    std::optional<QString> title;
    std::optional<QString> language;
    std::optional<QString> sourceType;
    std::optional<PrimaryInputKind> sourceKind;
    std::optional<QString> fieldKey;
    std::optional<bool> retryable;

    PrimaryInputKind kind() const { return sourceKind.value_or(PrimaryInputKind::unknown); }
    double durationSeconds() const { return static_cast<double>(totalDurationMs) / 1000.0; }
    bool isTranscribed() const { return status.isTranscribed(); }

    // Selectors over inputs in the server's order; each returns the first
    // match or none.
    static std::optional<SessionInput> firstTranscribed(const QList<SessionInput>& inputs);
    static std::optional<SessionInput> firstWithTranscript(const QList<SessionInput>& inputs);
    static std::optional<SessionInput> transcriptInput(const QList<SessionInput>& inputs);
    // The first input that has a transcript or is a live (active or paused)
    // recording, whichever comes first.
    static std::optional<SessionInput> firstTranscriptOrLive(const QList<SessionInput>& inputs);

    static SessionInput fromJson(const QJsonValue& value, const QString& path = {});
    QJsonObject toJson() const;
};

} // namespace orvane

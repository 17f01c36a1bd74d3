#pragma once

#include "OrvaneClient/Presentation/PresentationState.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace orvane {

// The server's presentation of one session.
struct SessionPresentation {
    // None when rawState is none of the known raw values.
    std::optional<PresentationState> state;
    // The "state" text exactly as received.
    QString rawState;
    bool needsYou = false;
    qint64 readyNotes = 0;
    qint64 totalNotes = 0;

    // No state, empty text, false, 0, 0: what a row or detail holds when it
    // carries no presentation.
    static SessionPresentation unknown() { return {}; }

    // Every key may be absent or null; a present key of another JSON type fails.
    static SessionPresentation fromJson(const QJsonValue& value, const QString& path = {});
    // Always all four keys; an unknown state goes back as its raw text.
    QJsonObject toJson() const;

    friend bool operator==(const SessionPresentation&, const SessionPresentation&) = default;
};

} // namespace orvane

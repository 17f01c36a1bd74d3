#pragma once

#include "OrvaneClient/Wire/InputStatus.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace orvane {

// What the coordinator does with an input status the server pushed while a
// recording runs.
struct RemoteStatusAction {
    enum class Kind { teardownLocally, none, mirrorPause, mirrorResume, ignoreStaleEcho };

    Kind kind = Kind::none;
    // The pushed status's raw text; set only for teardownLocally.
    QString reason;

    // A pushed pause or resume this soon after a local pause change is the
    // server echoing that change, possibly after a newer one.
    static constexpr double localPauseGraceWindow = 3.0;

    static RemoteStatusAction teardownLocally(QString reason) { return {Kind::teardownLocally, std::move(reason)}; }
    static RemoteStatusAction none() { return {}; }
    static RemoteStatusAction mirrorPause() { return {Kind::mirrorPause, {}}; }
    static RemoteStatusAction mirrorResume() { return {Kind::mirrorResume, {}}; }
    static RemoteStatusAction ignoreStaleEcho() { return {Kind::ignoreStaleEcho, {}}; }

    // isActive must be false for a push that names another input than the
    // live recording's: such a push may never end or pause this recording.
    // pauseEmitPending: a local pause has not reached the server yet, so a
    // pushed "active" is older than it, however long ago it was made.
    static RemoteStatusAction from(const InputStatus& status, const std::optional<InputStatus>& previous, bool isActive,
                                   bool isPaused, bool localTerminalInProgress,
                                   const std::optional<QDateTime>& lastLocalPauseChangeAt, const QDateTime& now,
                                   bool pauseEmitPending = false);

    friend bool operator==(const RemoteStatusAction&, const RemoteStatusAction&) = default;
};

} // namespace orvane

#pragma once

#include "OrvaneClient/Wire/Organisation.h"
#include "OrvaneClient/Wire/UserProfile.h"

#include <QList>
#include <QString>

#include <cstddef>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace orvane {

// Where the user stands between signed out and working in an organisation,
// and the coarse recording phase the interface is in. The session
// coordinator owns the one live value (it names this type
// SessionCoordinator::Phase); it sits in the client library so that the
// recording and desktop status rules below the coordinator can read it.
// A plain value with no equality of its own: the coordinator announces every
// assignment, whether or not anything changed.
struct SessionPhase {
    // Signed out; the text, when present, is the message of the sign-in surface.
    struct SignedOut {
        std::optional<QString> error;
    };
    // Signed in, but without an organisation the client may use.
    struct NoAccess {
        QString message;
    };
    // Signed in; the user must pick one of orgs.
    struct OrgPicking {
        UserProfile user;
        QList<Organisation> orgs;
    };
    // Signed in with org active and no recording.
    struct Ready {
        UserProfile user;
        Organisation org;
    };
    // A recording of that session and audio input is live.
    struct Recording {
        QString sessionID;
        QString inputID;
    };
    // A restore or sign-in is fetching the user and the organisations.
    struct SigningIn {};
    struct StartingRecording {};
    // The live recording is stopping and the organisation state is refreshed.
    struct Finishing {};

    // In the order of Value's alternatives.
    enum class Kind { signedOut, noAccess, orgPicking, ready, recording, signingIn, startingRecording, finishing };

    using Value = std::variant<SignedOut, NoAccess, OrgPicking, Ready, Recording, SigningIn, StartingRecording, Finishing>;

    Value value;

    Kind kind() const { return static_cast<Kind>(value.index()); }

    // The kind by its enumerator's name, as the views compare it.
    static QString kindName(Kind kind);

    template <typename T>
    const T* as() const
    {
        return std::get_if<T>(&value);
    }

    static SessionPhase signedOut(std::optional<QString> error = std::nullopt) { return {SignedOut{std::move(error)}}; }
    static SessionPhase noAccess(QString message) { return {NoAccess{std::move(message)}}; }
    static SessionPhase orgPicking(UserProfile user, QList<Organisation> orgs)
    {
        return {OrgPicking{std::move(user), std::move(orgs)}};
    }
    static SessionPhase ready(UserProfile user, Organisation org) { return {Ready{std::move(user), std::move(org)}}; }
    static SessionPhase recording(QString sessionID, QString inputID)
    {
        return {Recording{std::move(sessionID), std::move(inputID)}};
    }
    static SessionPhase signingIn() { return {SigningIn{}}; }
    static SessionPhase startingRecording() { return {StartingRecording{}}; }
    static SessionPhase finishing() { return {Finishing{}}; }
};

static_assert(std::variant_size_v<SessionPhase::Value> == std::size_t(SessionPhase::Kind::finishing) + 1);
static_assert(
    std::is_same_v<std::variant_alternative_t<std::size_t(SessionPhase::Kind::ready), SessionPhase::Value>, SessionPhase::Ready>);

inline QString SessionPhase::kindName(Kind kind)
{
    switch (kind) {
    case Kind::signedOut:
        return QStringLiteral("signedOut");
    case Kind::noAccess:
        return QStringLiteral("noAccess");
    case Kind::orgPicking:
        return QStringLiteral("orgPicking");
    case Kind::ready:
        return QStringLiteral("ready");
    case Kind::recording:
        return QStringLiteral("recording");
    case Kind::signingIn:
        return QStringLiteral("signingIn");
    case Kind::startingRecording:
        return QStringLiteral("startingRecording");
    case Kind::finishing:
        return QStringLiteral("finishing");
    }
    return QStringLiteral("signedOut");
}

} // namespace orvane

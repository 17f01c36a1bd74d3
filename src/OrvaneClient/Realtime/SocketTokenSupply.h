#pragma once

#include "OrvaneClient/Realtime/SocketIoAuthPayload.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace orvane {

// Which access token each connection attempt of the socket sends: the one
// its owner has just connected with, or one asked anew of the token source,
// which hears the token the server refused and decides what to give.
class SocketTokenSupply {
public:
    using TokenSource = std::function<QCoro::Task<QString>(std::optional<QString> refusedToken)>;
    using Log = std::function<void(const QString&)>;
    // A token fetched for an attempt, which later attempts go on with.
    using Adopt = std::function<void(const QString&)>;

    // life guards the owner: an answer that arrives after it is gone is dropped.
    SocketTokenSupply(std::weak_ptr<void> life, Log log, Adopt adopt)
        : m_life(std::move(life)), m_log(std::move(log)), m_adopt(std::move(adopt))
    {
    }

    void setSource(TokenSource source) { m_source = std::move(source); }
    bool hasSource() const { return bool(m_source); }

    // The owner connects with a token it has just asked for.
    void ownerConnects(const QString& token);
    // An attempt goes out with this token; a retry or reconnection of the
    // socket's own has no fresh token of the owner's.
    void attemptStarts(const QString& token, bool ownersConnect);
    void connected();
    // The attempt under way ended: the next one asks anew.
    void attemptEnded() { m_freshToken.reset(); }
    // The server no longer takes the token of the attempt: the next attempt
    // asks for another instead of sending it again.
    void refused();

    // Answers the client's request for the auth payload of an attempt.
    void supply(SocketIoAuthPayload::Answer answer);

private:
    static QCoro::Task<void> fetch(std::weak_ptr<void> life, SocketTokenSupply* self, TokenSource source,
                                   std::optional<QString> refused, SocketIoAuthPayload::Answer answer);

    std::weak_ptr<void> m_life;
    Log m_log;
    Adopt m_adopt;
    TokenSource m_source;
    // The token of the attempt under way, and the last one the server
    // refused since the last successful connect.
    std::optional<QString> m_attemptToken;
    std::optional<QString> m_refusedToken;
    // The token of the owner's connect, for the attempt it starts.
    std::optional<QString> m_freshToken;
};

} // namespace orvane

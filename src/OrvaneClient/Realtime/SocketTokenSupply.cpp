/*
 * Chooses the token for each namespace connect and answers with a token payload, or with nothing
 * to keep the payload already set. A token from ownerConnects() serves one supply() call;
 * otherwise the source is asked and told which token was refused, until connected() or a new
 * ownerConnects() clears that.
 */
#include "OrvaneClient/Realtime/SocketTokenSupply.h"

#include "OrvanePlatform/OrvaneError.h"

#include <QJsonObject>

#include <utility>

namespace orvane {

void SocketTokenSupply::ownerConnects(const QString& token)
{
    m_freshToken = token;
    m_refusedToken.reset();
}

void SocketTokenSupply::attemptStarts(const QString& token, bool ownersConnect)
{
    if (!ownersConnect)
        m_freshToken.reset();
    m_attemptToken = token;
}

void SocketTokenSupply::connected()
{
    m_refusedToken.reset();
    m_freshToken.reset();
}

void SocketTokenSupply::refused()
{
    if (m_source && m_attemptToken)
        m_refusedToken = m_attemptToken;
}

// The fresh token is used up even when a remembered refusal sends this call to the source.
void SocketTokenSupply::supply(SocketIoAuthPayload::Answer answer)
{
    // The token the owner has just asked for and connected with serves the
    // attempt it started; every later attempt asks anew.
    if (const std::optional<QString> fresh = std::exchange(m_freshToken, std::nullopt); fresh && !m_refusedToken) {
        m_attemptToken = fresh;
        answer(std::nullopt);
        return;
    }
    // The coroutine may outlast this object, so it gets a weak pointer to test and its own copy of
    // the source.
    fetch(m_life, this, m_source, m_refusedToken, std::move(answer));
}

QCoro::Task<void> SocketTokenSupply::fetch(std::weak_ptr<void> life, SocketTokenSupply* self, TokenSource source,
                                           std::optional<QString> refused, SocketIoAuthPayload::Answer answer)
{
    QString token;
    QString failure;
    try {
        token = co_await source(std::move(refused));
    } catch (const std::exception& error) {
        failure = describeError(error);
    } catch (...) {
        failure = QStringLiteral("unknown error");
    }
    // Until this lock succeeds self must not be used; if the owner is gone, no answer is given.
    const std::shared_ptr<void> owner = life.lock();
    if (!owner)
        co_return;
    // A thrown error leaves the token empty, so both failures end here.
    if (token.isEmpty()) {
        if (failure.isEmpty())
            failure = QStringLiteral("empty token");
        self->m_log(QStringLiteral("socket: no valid token for this attempt — ") + failure + QStringLiteral("; trying the last one"));
        answer(std::nullopt);
        co_return;
    }
    self->m_adopt(token);
    self->m_attemptToken = token;
    answer(QJsonObject{{QStringLiteral("token"), token}});
}

} // namespace orvane

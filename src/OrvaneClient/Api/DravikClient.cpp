/*
 * Builds, sends and tracks the client's HTTP requests as coroutines. makeRequest() assembles the
 * URL, token and headers, makeJsonRequest() adds a JSON body, and execute() sends the result and
 * waits for the reply. Two things can change during a wait: the client may be destroyed, or the
 * active organisation may switch. A weak reference to m_alive detects the first and the epoch
 * counter the second, and both end the request with CancelledError. After a wait, m_alive must be
 * checked before any member is used.
 */
#include "OrvaneClient/Api/DravikClient.h"

#include "OrvaneClient/Network/OfflineSimulation.h"
#include "OrvaneClient/Network/ReplyTimeoutWatch.h"
#include "OrvanePlatform/CancelledError.h"

#include <QCoro/QCoroNetworkReply>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QUuid>

#include <exception>
#include <memory>
#include <utility>

namespace orvane {

namespace {

// Qt drops a header whose value is a null byte array; an empty text must
// still be sent as an empty value.
QByteArray headerValue(const QString& text)
{
    QByteArray value = text.toUtf8();
    return value.isNull() ? QByteArray("") : value;
}

QByteArray newTraceID()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toLatin1();
}

// Deletion waits for the event loop because the coroutine may be resumed from the reply's own
// finished signal, where deleting the sender at once would be unsafe.
struct ReplyDeleter {
    void operator()(QNetworkReply* reply) const { reply->deleteLater(); }
};

} // namespace

DravikClient::DravikClient(Configuration configuration, AccessTokenProvider accessTokenProvider, QNetworkAccessManager& session,
                           std::optional<QString> clientVersion, std::optional<QString> clientPlatform,
                           std::function<void()> onUpgradeRequired, OfflineSimulation& offlineSimulation, Clock& clock)
    : m_configuration(std::move(configuration)),
      m_accessTokenProvider(std::move(accessTokenProvider)),
      m_session(session),
      m_clientVersion(std::move(clientVersion)),
      m_clientPlatform(std::move(clientPlatform)),
      m_onUpgradeRequired(std::move(onUpgradeRequired)),
      m_offlineSimulation(offlineSimulation),
      m_clock(clock)
{
}

// Adapts the simpler provider by dropping the refused-token argument. The closure owns the
// provider, so every copy of the stored function carries its own.
DravikClient::DravikClient(Configuration configuration, FixedTokenProvider accessTokenProvider, QNetworkAccessManager& session,
                           std::optional<QString> clientVersion, std::optional<QString> clientPlatform,
                           std::function<void()> onUpgradeRequired, OfflineSimulation& offlineSimulation, Clock& clock)
    : DravikClient(
          std::move(configuration), [provider = std::move(accessTokenProvider)](std::optional<QString>) { return provider(); },
          session, std::move(clientVersion), std::move(clientPlatform), std::move(onUpgradeRequired), offlineSimulation, clock)
{
}

DravikClient::~DravikClient()
{
    // Nobody is left to read the answers; the requests resume (and end with
    // CancelledError) after the client is gone.
    abandonInFlight();
}

// Exchanging the list for an empty one first means a reply is abandoned once, and requests started
// later are not affected.
void DravikClient::abandonInFlight()
{
    // Queued: the abandoned callers resume on a later turn, not inside the
    // caller that abandoned them.
    for (const QPointer<QNetworkReply>& reply : std::exchange(m_inFlight, {})) {
        // A reply may already be gone, which leaves its QPointer null. Qt also drops the queued
        // call if the reply is destroyed before it is delivered.
        if (reply)
            QMetaObject::invokeMethod(reply.data(), &QNetworkReply::abort, Qt::QueuedConnection);
    }
}

void DravikClient::setActiveOrganisationID(std::optional<QString> id)
{
    // Setting the same id again must not cancel requests that are still meant for it.
    if (id == m_activeOrganisationID)
        return;
    m_activeOrganisationID = std::move(id);
    // The epoch also stops requests that have no reply to abort, such as those still waiting for a
    // token, and those whose answer has already arrived.
    ++m_organisationEpoch;
    abandonInFlight();
}

void DravikClient::throwIfOrganisationChanged(std::uint64_t epoch) const
{
    if (epoch != m_organisationEpoch)
        throw CancelledError();
}

QString DravikClient::pathSegment(const QString& id)
{
    // Percent-encoding leaves dots as they are, so "." and ".." would still act as relative path
    // steps. Other ids are encoded: "a/b" becomes "a%2Fb".
    if (id.isEmpty() || id == QLatin1String(".") || id == QLatin1String(".."))
        throw APIError::encoding(QStringLiteral("the id \"%1\" cannot stand as one path segment").arg(id));
    return QString::fromLatin1(QUrl::toPercentEncoding(id));
}

void DravikClient::log(const QString& line) const
{
    if (m_logger)
        m_logger(line);
}

QCoro::Task<DravikClient::Prepared> DravikClient::makeRequest(QString path, QueryItems queryItems)
{
    // Both are captured before the first wait, so they describe the client and the organisation as
    // they were when the request was begun.
    const std::weak_ptr<const bool> alive = m_alive;
    const std::uint64_t epoch = m_organisationEpoch;
    if (m_offlineSimulation.isOffline())
        throw APIError::transport(APIError::NetworkFailure::notConnectedToInternet,
                                  QStringLiteral("The Internet connection appears to be offline."));

    Prepared prepared;
    prepared.request.setUrl(requestURL(path, queryItems));
    // Zero turns off Qt's own transfer time-out; execute() measures the time with m_clock instead.
    prepared.request.setTransferTimeout(0);
    // The bearer token must not follow a redirect to another origin, which
    // the stack's default policy would allow; such an answer ends as the
    // redirect status itself.
    prepared.request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);

    const QString token = co_await fetchToken(m_accessTokenProvider);
    // This has to come first: the epoch check below reads a member, which no longer exists once
    // the client is destroyed.
    if (alive.expired())
        throw CancelledError();
    // The token fetch may have outlived the organisation it was asked for.
    throwIfOrganisationChanged(epoch);
    prepared.organisationEpoch = epoch;
    // No wait lies between the epoch check and this call, so the organisation header belongs to
    // the recorded epoch.
    setStandardHeaders(prepared.request, token);
    co_return prepared;
}

QUrl DravikClient::requestURL(const QString& path, const QueryItems& queryItems) const
{
    QUrl url = m_configuration.apiBaseURL;
    QString basePath = url.path(QUrl::FullyEncoded);
    // Paths begin with a slash, so a base path of "/v1/" and "/api/x" join as "/v1/api/x" without
    // a double slash.
    while (basePath.endsWith(QLatin1Char('/')))
        basePath.chop(1);
    // Tolerant mode keeps existing escapes such as "%2F" from pathSegment(). The default decoded
    // mode would treat the percent sign as literal text and encode it again.
    url.setPath(basePath + path, QUrl::TolerantMode);

    if (!queryItems.isEmpty()) {
        // Names and values are encoded completely ("+" and "&" included), so
        // a value reaches the back-end as the text the caller gave.
        QByteArray query;
        for (const auto& [name, value] : queryItems) {
            if (!query.isEmpty())
                query += '&';
            // A value of "a+b&c" becomes "a%2Bb%26c", so the only bare "&" and "=" are the
            // separators added here.
            query += QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
        }
        QUrl withQuery = url;
        withQuery.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
        if (withQuery.isValid())
            url = withQuery;
    }
    return url;
}

QCoro::Task<QString> DravikClient::fetchToken(AccessTokenProvider provider)
{
    // The provider is a copy in this frame: one that is itself a lambda
    // coroutine reads its captures from the closure it was called on, which
    // must outlive the wait even when the client does not.
    try {
        // Called inside the try block, so an exception thrown before the provider returns a task
        // is also turned into notAuthenticated.
        QCoro::Task<QString> fetching = provider(std::nullopt);
        co_return co_await std::move(fetching);
    } catch (...) {
        throw APIError::notAuthenticated();
    }
}

void DravikClient::setStandardHeaders(QNetworkRequest& request, const QString& token) const
{
    request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    request.setRawHeader("Accept", "application/json");
    request.setRawHeader("X-Trace-ID", newTraceID());
    // An unset value leaves the header out, whereas a set but empty one is sent with an empty
    // value.
    if (m_clientVersion)
        request.setRawHeader("X-Client-Version", headerValue(*m_clientVersion));
    if (m_clientPlatform)
        request.setRawHeader("X-Client-Platform", headerValue(*m_clientPlatform));
    if (m_activeOrganisationID)
        request.setRawHeader("X-Organisation-ID", headerValue(*m_activeOrganisationID));
}

// The body is held by reference across the token wait, so the caller's value must stay alive until
// this task finishes.
QCoro::Task<DravikClient::Prepared> DravikClient::makeJsonRequest(QString path, QByteArray method, const QJsonValue& body)
{
    Prepared prepared = co_await makeRequest(std::move(path), {});
    prepared.method = std::move(method);
    prepared.request.setRawHeader("Content-Type", "application/json");
    // QJsonDocument can hold only an object or an array at the top level, so a bare string,
    // number, boolean or null is refused.
    if (body.isObject())
        prepared.body = QJsonDocument(body.toObject()).toJson(QJsonDocument::Compact);
    else if (body.isArray())
        prepared.body = QJsonDocument(body.toArray()).toJson(QJsonDocument::Compact);
    else
        throw APIError::encoding(QStringLiteral("a request body must be a JSON object or array"));
    co_return prepared;
}

QCoro::Task<QByteArray> DravikClient::execute(Prepared prepared)
{
    const QString head = requestHead(prepared);
    // The organisation may have changed between preparing and sending; in that case nothing goes
    // out.
    throwIfOrganisationChanged(prepared.organisationEpoch);
    log(QStringLiteral("→ ") + head);
    std::unique_ptr<QNetworkReply, ReplyDeleter> reply(send(prepared));

    const std::weak_ptr<const bool> alive = m_alive;
    // Registered before the wait so that abandonInFlight() can reach the reply. Aborting it makes
    // it finish, which resumes the coroutine below.
    m_inFlight.append(QPointer<QNetworkReply>(reply.get()));
    bool timedOut = false;
    {
        // The inner scope ends the watch as soon as the wait is over, so its result is copied out
        // before it is destroyed.
        ReplyTimeoutWatch watch(m_clock, requestTimeout, reply.get());
        co_await reply.get();
        timedOut = watch.fired();
    }
    // Tested before m_inFlight and the epoch are touched, as both belong to the client. The
    // reply's own cleanup does not need the client.
    if (alive.expired())
        throw CancelledError();
    // Clears out null entries as well. After an abandonment the list no longer holds this reply,
    // and the removal simply finds nothing.
    m_inFlight.removeIf([&reply](const QPointer<QNetworkReply>& held) { return !held || held == reply.get(); });
    // Applies even to a complete answer, which is dropped unread because it was meant for the
    // previous organisation.
    if (prepared.organisationEpoch != m_organisationEpoch) {
        log(QStringLiteral("← ") + head + QStringLiteral(" abandoned: the active organisation changed"));
        throw CancelledError();
    }
    co_return readAnswer(*reply, timedOut, head);
}

QString DravikClient::requestHead(const Prepared& prepared)
{
    const QNetworkRequest& request = prepared.request;
    const QByteArray traceHeader = request.rawHeader("X-Trace-ID");
    const QString traceID = traceHeader.isEmpty() ? QStringLiteral("-") : QString::fromLatin1(traceHeader);
    const QString method = prepared.method.isEmpty() ? QStringLiteral("?") : QString::fromLatin1(prepared.method);
    // Only the path is taken, so query values such as search texts stay out of the log lines.
    const QString path = request.url().isEmpty() ? QStringLiteral("?") : request.url().path(QUrl::PrettyDecoded);
    return method + QLatin1Char(' ') + path + QStringLiteral(" trace=") + traceID;
}

QNetworkReply* DravikClient::send(const Prepared& prepared)
{
    const QNetworkRequest& request = prepared.request;
    // A present body decides first, whatever the method, so a POST with JSON goes through
    // sendCustomRequest and only one without a body reaches post().
    if (prepared.body)
        return m_session.sendCustomRequest(request, prepared.method, *prepared.body);
    if (prepared.method == "POST")
        return m_session.post(request, QByteArray());
    if (prepared.method == "GET")
        return m_session.get(request);
    // Remaining methods without a body, such as DELETE, are sent under their own name.
    return m_session.sendCustomRequest(request, prepared.method);
}

} // namespace orvane

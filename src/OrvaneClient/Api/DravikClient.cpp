#include "OrvaneClient/Api/DravikClient.h"

#include "OrvaneClient/Auth/AuthError.h"
#include "OrvaneClient/Network/OfflineSimulation.h"
#include "OrvanePlatform/CancelledError.h"

#include <QCoro/QCoroNetworkReply>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QStringDecoder>
#include <QUuid>

#include <memory>
#include <utility>

namespace orvane {

namespace {

QString textOf(const QByteArray& bytes, bool* valid)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    *valid = !decoder.hasError();
    return text;
}

// Qt drops a header whose value is a null byte array; an empty text must
// still be sent as an empty value.
QByteArray headerValue(const QString& text)
{
    QByteArray value = text.toUtf8();
    return value.isNull() ? QByteArray("") : value;
}

struct ReplyDeleter {
    void operator()(QNetworkReply* reply) const { reply->deleteLater(); }
};

// Aborts a reply that has waited longer than the time-out for data; every
// sign of progress starts the wait again.
class TimeoutWatch {
public:
    TimeoutWatch(Clock& clock, QNetworkReply* reply) : m_clock(clock), m_reply(reply)
    {
        rearm();
        QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [this] { rearm(); });
        QObject::connect(reply, &QNetworkReply::uploadProgress, reply, [this] { rearm(); });
        QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [this] { rearm(); });
    }
    ~TimeoutWatch()
    {
        if (m_reply)
            QObject::disconnect(m_reply, nullptr, m_reply, nullptr);
    }
    TimeoutWatch(const TimeoutWatch&) = delete;
    TimeoutWatch& operator=(const TimeoutWatch&) = delete;

    bool fired() const { return m_fired; }

private:
    void rearm()
    {
        if (m_fired)
            return;
        m_alarm = m_clock.arm(m_clock.now() + DravikClient::requestTimeout, [this] {
            m_fired = true;
            // Queued: the coroutine must not resume inside the clock's ring,
            // which still owns the alarm this watch is about to destroy.
            if (m_reply)
                QMetaObject::invokeMethod(m_reply.data(), &QNetworkReply::abort, Qt::QueuedConnection);
        });
    }

    Clock& m_clock;
    QPointer<QNetworkReply> m_reply;
    std::unique_ptr<Clock::Alarm> m_alarm;
    bool m_fired = false;
};

} // namespace

// MARK: APIError

DravikClient::APIError DravikClient::APIError::http(qint64 status, QString body)
{
    APIError error(Kind::http);
    error.m_status = status;
    error.m_body = std::move(body);
    return error;
}

DravikClient::APIError DravikClient::APIError::encoding(QString underlyingDescription)
{
    APIError error(Kind::encoding);
    error.m_underlying = std::move(underlyingDescription);
    return error;
}

DravikClient::APIError DravikClient::APIError::decoding(QString underlyingDescription)
{
    APIError error(Kind::decoding);
    error.m_underlying = std::move(underlyingDescription);
    return error;
}

DravikClient::APIError DravikClient::APIError::transport(NetworkFailure failure, QString underlyingDescription,
                                                         QNetworkReply::NetworkError code)
{
    APIError error(Kind::transport);
    error.m_networkFailure = failure;
    error.m_underlying = std::move(underlyingDescription);
    error.m_networkCode = code;
    return error;
}

DravikClient::APIError DravikClient::APIError::notAuthenticated()
{
    return APIError(Kind::notAuthenticated);
}

QString DravikClient::APIError::description() const
{
    switch (m_kind) {
    case Kind::http:
        return QStringLiteral("HTTP ") + QString::number(m_status) + QStringLiteral(": ") + m_body;
    case Kind::encoding:
        return QStringLiteral("Request encoding failed: ") + m_underlying;
    case Kind::decoding:
        return QStringLiteral("Response decoding failed: ") + m_underlying;
    case Kind::transport:
        return QStringLiteral("Network error: ") + m_underlying;
    case Kind::notAuthenticated:
        return QStringLiteral("Not signed in");
    }
    return {};
}

// MARK: Client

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

DravikClient::~DravikClient()
{
    // Nobody is left to read the answers; the requests resume (and end with
    // CancelledError) after the client is gone.
    abandonInFlight();
}

void DravikClient::abandonInFlight()
{
    // Queued: the abandoned callers resume on a later turn, not inside the
    // caller that abandoned them.
    for (const QPointer<QNetworkReply>& reply : std::exchange(m_inFlight, {})) {
        if (reply)
            QMetaObject::invokeMethod(reply.data(), &QNetworkReply::abort, Qt::QueuedConnection);
    }
}

void DravikClient::setActiveOrganisationID(std::optional<QString> id)
{
    if (id == m_activeOrganisationID)
        return;
    m_activeOrganisationID = std::move(id);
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
    if (id.isEmpty() || id == QLatin1String(".") || id == QLatin1String(".."))
        throw APIError::encoding(QStringLiteral("the id \"%1\" cannot stand as one path segment").arg(id));
    return QString::fromLatin1(QUrl::toPercentEncoding(id));
}

QJsonValue DravikClient::parseAnswer(const QByteArray& body)
{
    if (body.isEmpty())
        throw APIError::decoding(QStringLiteral("the answer has no body"));
    bool valid = false;
    textOf(body, &valid);
    if (!valid)
        throw APIError::decoding(QStringLiteral("the answer is not valid UTF-8"));
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        throw APIError::decoding(QStringLiteral("the answer is not JSON (%1 at offset %2)")
                                     .arg(parseError.errorString(), QString::number(parseError.offset)));
    if (document.isArray())
        return document.array();
    if (document.isObject())
        return document.object();
    throw APIError::decoding(QStringLiteral("the answer is neither a JSON object nor an array"));
}

void DravikClient::log(const QString& line) const
{
    if (m_logger)
        m_logger(line);
}

QCoro::Task<DravikClient::Prepared> DravikClient::makeRequest(QString path, QueryItems queryItems)
{
    const std::weak_ptr<const bool> alive = m_alive;
    const std::uint64_t epoch = m_organisationEpoch;
    if (m_offlineSimulation.isOffline())
        throw APIError::transport(APIError::NetworkFailure::notConnectedToInternet,
                                  QStringLiteral("The Internet connection appears to be offline."));

    Prepared prepared;
    prepared.request.setUrl(requestURL(path, queryItems));
    prepared.request.setTransferTimeout(0);
    // The bearer token must not follow a redirect to another origin, which
    // the stack's default policy would allow; such an answer ends as the
    // redirect status itself.
    prepared.request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);

    const QString token = co_await fetchToken(m_accessTokenProvider);
    if (alive.expired())
        throw CancelledError();
    // The token fetch may have outlived the organisation it was asked for.
    throwIfOrganisationChanged(epoch);
    prepared.organisationEpoch = epoch;
    setStandardHeaders(prepared.request, token);
    co_return prepared;
}

QUrl DravikClient::requestURL(const QString& path, const QueryItems& queryItems) const
{
    QUrl url = m_configuration.apiBaseURL;
    QString basePath = url.path(QUrl::FullyEncoded);
    while (basePath.endsWith(QLatin1Char('/')))
        basePath.chop(1);
    url.setPath(basePath + path, QUrl::TolerantMode);

    if (!queryItems.isEmpty()) {
        // Names and values are encoded completely ("+" and "&" included), so
        // a value reaches the back-end as the text the caller gave.
        QByteArray query;
        for (const auto& [name, value] : queryItems) {
            if (!query.isEmpty())
                query += '&';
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
        QCoro::Task<QString> fetching = provider();
        co_return co_await std::move(fetching);
    } catch (const AuthError& error) {
        // An identity provider out of reach leaves the user signed in: the
        // request failed for want of a network, like any other transport failure.
        if (error.isProviderUnavailable())
            throw APIError::transport(APIError::NetworkFailure::other, error.description());
        throw APIError::notAuthenticated();
    } catch (...) {
        throw APIError::notAuthenticated();
    }
}

void DravikClient::setStandardHeaders(QNetworkRequest& request, const QString& token) const
{
    request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    request.setRawHeader("Accept", "application/json");
    request.setRawHeader("X-Trace-ID", QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toLatin1());
    if (m_clientVersion)
        request.setRawHeader("X-Client-Version", headerValue(*m_clientVersion));
    if (m_clientPlatform)
        request.setRawHeader("X-Client-Platform", headerValue(*m_clientPlatform));
    if (m_activeOrganisationID)
        request.setRawHeader("X-Organisation-ID", headerValue(*m_activeOrganisationID));
}

QCoro::Task<DravikClient::Prepared> DravikClient::makeJsonRequest(QString path, QByteArray method, const QJsonValue& body)
{
    Prepared prepared = co_await makeRequest(std::move(path), {});
    prepared.method = std::move(method);
    prepared.request.setRawHeader("Content-Type", "application/json");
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
    throwIfOrganisationChanged(prepared.organisationEpoch);
    log(QStringLiteral("→ ") + head);
    std::unique_ptr<QNetworkReply, ReplyDeleter> reply(send(prepared));

    const std::weak_ptr<const bool> alive = m_alive;
    m_inFlight.append(QPointer<QNetworkReply>(reply.get()));
    bool timedOut = false;
    {
        TimeoutWatch watch(m_clock, reply.get());
        co_await reply.get();
        timedOut = watch.fired();
    }
    if (alive.expired())
        throw CancelledError();
    m_inFlight.removeIf([&reply](const QPointer<QNetworkReply>& held) { return !held || held == reply.get(); });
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
    const QString path = request.url().isEmpty() ? QStringLiteral("?") : request.url().path(QUrl::PrettyDecoded);
    return method + QLatin1Char(' ') + path + QStringLiteral(" trace=") + traceID;
}

QNetworkReply* DravikClient::send(const Prepared& prepared)
{
    const QNetworkRequest& request = prepared.request;
    if (prepared.body)
        return m_session.sendCustomRequest(request, prepared.method, *prepared.body);
    if (prepared.method == "POST")
        return m_session.post(request, QByteArray());
    if (prepared.method == "GET")
        return m_session.get(request);
    return m_session.sendCustomRequest(request, prepared.method);
}

QByteArray DravikClient::readAnswer(QNetworkReply& reply, bool timedOut, const QString& head)
{
    const QVariant statusAttribute = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!statusAttribute.isValid()) {
        if (timedOut || reply.error() != QNetworkReply::NoError) {
            const APIError error =
                timedOut ? APIError::transport(APIError::NetworkFailure::timedOut, QStringLiteral("The request timed out."),
                                               QNetworkReply::TimeoutError)
                         : APIError::transport(APIError::NetworkFailure::other, reply.errorString(), reply.error());
            log(QStringLiteral("← ") + head + QStringLiteral(" network: ") + error.underlyingDescription());
            throw error;
        }
        throw APIError::http(-1, QStringLiteral("non-HTTP response"));
    }

    const int status = statusAttribute.toInt();
    const QByteArray body = reply.readAll();
    log(QStringLiteral("← ") + head + QStringLiteral(" status=") + QString::number(status));
    if (status >= 200 && status <= 299)
        return body;

    if (status == 426 && m_onUpgradeRequired)
        m_onUpgradeRequired();
    bool valid = false;
    QString text = textOf(body, &valid);
    if (!valid)
        text.clear();
    log(QStringLiteral("✗ ") + head + QStringLiteral(" status=") + QString::number(status) + QStringLiteral(" bodyBytes=") +
        QString::number(body.size()));
    throw APIError::http(status, std::move(text));
}

// MARK: Request forms

QCoro::Task<QJsonValue> DravikClient::get(QString path, QueryItems queryItems)
{
    Prepared prepared = co_await makeRequest(std::move(path), std::move(queryItems));
    prepared.method = "GET";
    const QByteArray body = co_await execute(std::move(prepared));
    co_return parseAnswer(body);
}

QCoro::Task<QJsonValue> DravikClient::post(QString path, QJsonValue body)
{
    Prepared prepared = co_await makeJsonRequest(std::move(path), "POST", body);
    const QByteArray answer = co_await execute(std::move(prepared));
    co_return parseAnswer(answer);
}

QCoro::Task<QJsonValue> DravikClient::postEncoded(QString path, QByteArray body)
{
    Prepared prepared = co_await makeRequest(std::move(path), {});
    prepared.method = "POST";
    prepared.request.setRawHeader("Content-Type", "application/json");
    prepared.body = std::move(body);
    const QByteArray answer = co_await execute(std::move(prepared));
    co_return parseAnswer(answer);
}

QCoro::Task<void> DravikClient::postIgnoringAnswer(QString path, QJsonValue body)
{
    Prepared prepared = co_await makeJsonRequest(std::move(path), "POST", body);
    co_await execute(std::move(prepared));
}

QCoro::Task<QJsonValue> DravikClient::patch(QString path, QJsonValue body)
{
    Prepared prepared = co_await makeJsonRequest(std::move(path), "PATCH", body);
    const QByteArray answer = co_await execute(std::move(prepared));
    co_return parseAnswer(answer);
}

QCoro::Task<void> DravikClient::patchIgnoringAnswer(QString path, QJsonValue body)
{
    Prepared prepared = co_await makeJsonRequest(std::move(path), "PATCH", body);
    co_await execute(std::move(prepared));
}

QCoro::Task<void> DravikClient::postWithoutBody(QString path)
{
    Prepared prepared = co_await makeRequest(std::move(path), {});
    prepared.method = "POST";
    prepared.request.setRawHeader("Content-Type", "application/json");
    co_await execute(std::move(prepared));
}

QCoro::Task<void> DravikClient::deleteResource(QString path)
{
    Prepared prepared = co_await makeRequest(std::move(path), {});
    prepared.method = "DELETE";
    co_await execute(std::move(prepared));
}

QCoro::Task<QByteArray> DravikClient::getData(QString path, QByteArray accept)
{
    Prepared prepared = co_await makeRequest(std::move(path), {});
    prepared.method = "GET";
    prepared.request.setRawHeader("Accept", accept);
    co_return co_await execute(std::move(prepared));
}

} // namespace orvane

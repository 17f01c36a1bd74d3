/*
 * Provides the request shapes on which the typed calls are built. Each one prepares a request,
 * gives it a method, hands it to execute and then parses the answer, drops it or returns it raw.
 * The choice matters for empty answers: parseAnswer rejects an empty body, so an endpoint that may
 * send none needs a form that does not parse.
 */
#include "OrvaneClient/Api/DravikClient.h"

namespace orvane {

QCoro::Task<QJsonValue> DravikClient::get(QString path, QueryItems queryItems)
{
    Prepared prepared = co_await makeRequest(std::move(path), std::move(queryItems));
    // makeRequest takes no method, so it has to be set before prepared is moved into execute.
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
    // The body arrives already serialised and bypasses makeJsonRequest, so its content type is set
    // here. The bytes are passed on untouched, which preserves the caller's key order.
    prepared.request.setRawHeader("Content-Type", "application/json");
    prepared.body = std::move(body);
    const QByteArray answer = co_await execute(std::move(prepared));
    co_return parseAnswer(answer);
}

QCoro::Task<void> DravikClient::postIgnoringAnswer(QString path, QJsonValue body)
{
    Prepared prepared = co_await makeJsonRequest(std::move(path), "POST", body);
    // Dropping the answer does not hide failures: errors thrown by execute still reach the caller.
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
    // setRawHeader replaces an earlier value of the same header, so this Accept wins over one set
    // by makeRequest.
    prepared.request.setRawHeader("Accept", accept);
    co_return co_await execute(std::move(prepared));
}

} // namespace orvane

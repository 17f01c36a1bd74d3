#include "support/NodePeer.h"
#include "support/RunTask.h"

#include <QCoro/QCoroNetworkReply>
#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <gtest/gtest.h>

using namespace orvane::test;

namespace {
QCoro::Task<QByteArray> fetch(QNetworkAccessManager& nam, QUrl url)
{
    QNetworkRequest request(url);
    request.setRawHeader("X-Probe", "coroutine");
    std::unique_ptr<QNetworkReply> reply(co_await nam.get(request));
    co_return reply->readAll();
}
} // namespace

TEST(BackendPeer, CoroutineAwaitsAScriptedAnswerAndThePeerRecordsTheRequest)
{
    NodePeer peer(QStringLiteral("backend.mjs"));
    peer.start();
    peer.controlPost(QStringLiteral("/__script"),
                     QJsonDocument(QJsonObject{{"method", "GET"}, {"path", "/api/hello"},
                                               {"body", QJsonObject{{"greeting", "hei"}}}}));

    QNetworkAccessManager nam;
    QUrl url = peer.url(QStringLiteral("/api/hello"));
    url.setQuery(QStringLiteral("b=2&a=1"));
    const QByteArray body = runTask(fetch(nam, url));
    EXPECT_EQ(QJsonDocument::fromJson(body).object().value("greeting").toString(), QStringLiteral("hei"));

    const QJsonArray requests = peer.controlGet(QStringLiteral("/__requests")).array();
    ASSERT_EQ(requests.size(), 1);
    const QJsonObject recorded = requests.first().toObject();
    EXPECT_EQ(recorded.value("method").toString(), QStringLiteral("GET"));
    EXPECT_EQ(recorded.value("rawQuery").toString(), QStringLiteral("b=2&a=1"));
    EXPECT_EQ(recorded.value("headers").toObject().value("x-probe").toString(), QStringLiteral("coroutine"));
}

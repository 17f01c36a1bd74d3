/*
 * Checks that an awaited Qt network request and the scripted Node back-end work together. The
 * answer is scripted first, then fetched through a coroutine, and last the peer's own record of
 * the request is read back.
 */
#include "support/NodePeer.h"
#include "support/RunTask.h"

#include <QCoro/QCoroNetworkReply>
#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

using namespace orvane::test;

namespace {
QCoro::Task<QByteArray> fetch(QNetworkAccessManager& nam, QUrl url)
{
    QNetworkRequest request(url);
    request.setRawHeader("X-Probe", "coroutine");
    // Awaiting the reply resumes once it has finished, so readAll returns the whole body; the
    // unique_ptr then frees the reply.
    std::unique_ptr<QNetworkReply> reply(co_await nam.get(request));
    co_return reply->readAll();
}
} // namespace

TEST(BackendPeer, CoroutineAwaitsAScriptedAnswerAndThePeerRecordsTheRequest)
{
    NodePeer peer(QStringLiteral("backend.mjs"));
    peer.start();
    peer.controlPost(QStringLiteral("/__script"),
                     QJsonDocument(QJsonObject{{u"method"_s, u"GET"_s},
                                               {u"path"_s, u"/api/hello"_s},
                                               {u"body"_s, QJsonObject{{u"greeting"_s, u"hei"_s}}}}));

    QNetworkAccessManager nam;
    QUrl url = peer.url(QStringLiteral("/api/hello"));
    // The parameters are deliberately out of alphabetical order, so any sorting on the way would
    // show in rawQuery.
    url.setQuery(QStringLiteral("b=2&a=1"));
    const QByteArray body = runTask(fetch(nam, url));
    EXPECT_EQ(QJsonDocument::fromJson(body).object().value(u"greeting"_s).toString(), QStringLiteral("hei"));

    const QJsonArray requests = peer.controlGet(QStringLiteral("/__requests")).array();
    // Exactly one entry also shows that the control calls are not recorded as requests.
    ASSERT_EQ(requests.size(), 1);
    const QJsonObject recorded = requests.first().toObject();
    EXPECT_EQ(recorded.value(u"method"_s).toString(), QStringLiteral("GET"));
    EXPECT_EQ(recorded.value(u"rawQuery"_s).toString(), QStringLiteral("b=2&a=1"));
    // The header was sent as X-Probe but is looked up in lower case, as Node reports header names.
    EXPECT_EQ(recorded.value(u"headers"_s).toObject().value(u"x-probe"_s).toString(), QStringLiteral("coroutine"));
}

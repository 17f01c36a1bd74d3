#pragma once

#include "OrvaneClient/Api/DravikClient.h"
#include "OrvaneClient/Network/OfflineSimulation.h"
#include "OrvanePlatform/ManualClock.h"
#include "OrvanePlatform/Sleep.h"

#include "support/NodePeer.h"
#include "support/RunTask.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QStringList>

#include <gtest/gtest.h>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>

namespace orvane::test {

// One scripted back-end for the whole test program and a fresh client per
// test, with a manual clock for the request time-out and counters for the
// token provider and the upgrade callback.
class BackendFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_peer = new NodePeer(QStringLiteral("backend.mjs"));
        s_peer->start();
    }
    static void TearDownTestSuite()
    {
        delete s_peer;
        s_peer = nullptr;
    }

    void SetUp() override
    {
        s_peer->controlPost(QStringLiteral("/__reset"), QJsonDocument(QJsonObject{}));
        makeClient();
    }

    void makeClient(std::optional<QString> version = QStringLiteral("1.4.0 (build 77)"),
                    std::optional<QString> platform = QStringLiteral("macos"), QUrl base = {})
    {
        if (base.isEmpty())
            base = s_peer->url(QStringLiteral("/"));
        Configuration configuration;
        configuration.apiBaseURL = base;
        client = std::make_unique<DravikClient>(
            configuration,
            [this]() -> QCoro::Task<QString> {
                ++tokenRequests;
                if (tokenDelay) {
                    QCoro::Task<void> waiting = sleep(clock, *tokenDelay);
                    co_await std::move(waiting);
                }
                if (tokenError)
                    std::rethrow_exception(tokenError);
                if (!signedIn)
                    throw std::runtime_error("nobody is signed in");
                co_return QStringLiteral("token-abc");
            },
            nam, std::move(version), std::move(platform), [this] { ++upgradeCalls; }, offline, clock);
        client->setLogger([this](const QString& line) { lines << line; });
    }

    // Answers `method path` with `status` and a JSON body (or none).
    static void script(const QString& method, const QString& path, int status, std::optional<QJsonValue> body = {},
                       QJsonObject extra = {})
    {
        QJsonObject rule = extra;
        rule.insert(QStringLiteral("method"), method);
        rule.insert(QStringLiteral("path"), path);
        rule.insert(QStringLiteral("status"), status);
        if (body)
            rule.insert(QStringLiteral("body"), *body);
        s_peer->controlPost(QStringLiteral("/__script"), QJsonDocument(rule));
    }
    static void scriptRaw(const QString& method, const QString& path, int status, const QByteArray& bytes, QJsonObject extra = {})
    {
        extra.insert(QStringLiteral("rawBodyBase64"), QString::fromLatin1(bytes.toBase64()));
        script(method, path, status, std::nullopt, extra);
    }

    static QJsonArray requests() { return s_peer->controlGet(QStringLiteral("/__requests")).array(); }
    static QJsonObject onlyRequest()
    {
        const QJsonArray all = requests();
        EXPECT_EQ(all.size(), 1);
        return all.isEmpty() ? QJsonObject{} : all.first().toObject();
    }
    static QJsonValue bodyJson(const QJsonObject& request)
    {
        const QJsonDocument document = QJsonDocument::fromJson(request.value(QLatin1String("body")).toString().toUtf8());
        return document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
    }
    static QList<QPair<QString, QString>> queryOf(const QJsonObject& request)
    {
        QList<QPair<QString, QString>> items;
        for (const QJsonValue& pair : request.value(QLatin1String("query")).toArray())
            items.append({pair.toArray().at(0).toString(), pair.toArray().at(1).toString()});
        return items;
    }
    static std::optional<QString> header(const QJsonObject& request, const char* name)
    {
        const QJsonValue value = request.value(QLatin1String("headers")).toObject().value(QLatin1String(name));
        if (value.isUndefined())
            return std::nullopt;
        return value.toString();
    }

    struct ExpectedRequest {
        QString method;
        QString rawPath;
        QList<QPair<QString, QString>> query = {};
        // None: the request carries no body bytes at all.
        std::optional<QJsonValue> body = std::nullopt;
    };

    // Method, path as sent, query items in order, and the body compared as
    // JSON, so a key that is missing, null or of another type shows.
    static void expectRequest(const QJsonObject& request, const ExpectedRequest& expected)
    {
        EXPECT_EQ(request.value(QLatin1String("method")).toString(), expected.method);
        EXPECT_EQ(request.value(QLatin1String("rawPath")).toString(), expected.rawPath);
        EXPECT_EQ(queryOf(request), expected.query);
        if (expected.body) {
            EXPECT_EQ(header(request, "content-type"), QStringLiteral("application/json"));
            EXPECT_EQ(bodyJson(request), *expected.body) << request.value(QLatin1String("body")).toString().toStdString();
        } else {
            EXPECT_EQ(request.value(QLatin1String("body")).toString(), QString());
        }
    }

    template <typename T>
    T run(QCoro::Task<T> task)
    {
        return runTask(std::move(task), std::chrono::seconds(20));
    }

    // Runs the task and returns the APIError it throws; fails the test when
    // it throws nothing or something else.
    template <typename T>
    std::optional<DravikClient::APIError> failure(QCoro::Task<T> task)
    {
        try {
            runTask(std::move(task), std::chrono::seconds(20));
        } catch (const DravikClient::APIError& error) {
            return error;
        } catch (const std::exception& other) {
            ADD_FAILURE() << "unexpected exception: " << other.what();
            return std::nullopt;
        }
        ADD_FAILURE() << "the operation succeeded";
        return std::nullopt;
    }

    static inline NodePeer* s_peer = nullptr;

    QNetworkAccessManager nam;
    ManualClock clock;
    std::unique_ptr<DravikClient> client;
    QStringList lines;
    int tokenRequests = 0;
    int upgradeCalls = 0;
    bool signedIn = true;
    // Thrown by the token provider when set.
    std::exception_ptr tokenError;
    // How long the token provider waits on the manual clock before it answers.
    std::optional<std::chrono::seconds> tokenDelay;
    OfflineSimulation offline;
};

} // namespace orvane::test

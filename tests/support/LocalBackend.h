#pragma once

#include "support/TestPaths.h"

#include <QEventLoop>
#include <QHash>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>
#include <optional>

namespace orvane::test {

// scripts/lib/local-backend in a process of its own, with its data file in
// a folder of the test's; stopped (SIGTERM) when the object goes. Needs the
// build folder, whose cache holds the local environment's OAuth ids.
class LocalBackend {
public:
    LocalBackend(const QString& buildDir, const QString& dataFile)
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(sourceDir() + QStringLiteral("/scripts/lib/local-backend"), {buildDir, dataFile});
        QString out;
        while (!out.contains(QStringLiteral("\nready\n")) && m_process.waitForReadyRead(30000))
            out += QString::fromUtf8(m_process.readAllStandardOutput());
        for (const QString& line : out.split(u'\n', Qt::SkipEmptyParts)) {
            const qsizetype space = line.indexOf(u' ');
            if (space > 0)
                m_values.insert(line.left(space), line.mid(space + 1));
        }
    }
    ~LocalBackend()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(10000))
            m_process.kill();
    }

    QString value(const QString& key) const { return m_values.value(key); }

    // One of the back-end's control answers.
    QJsonDocument control(const QString& path) const { return controlCall(path, std::nullopt); }
    // A control request with a JSON body.
    QJsonDocument controlPost(const QString& path, const QJsonDocument& body) const { return controlCall(path, body); }

private:
    QJsonDocument controlCall(const QString& path, const std::optional<QJsonDocument>& body) const
    {
        QNetworkAccessManager nam;
        QNetworkRequest request(QUrl(value(QStringLiteral("control")) + path));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        std::unique_ptr<QNetworkReply> reply(body ? nam.post(request, body->toJson()) : nam.get(request));
        QEventLoop loop;
        QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
        if (!reply->isFinished())
            loop.exec();
        return QJsonDocument::fromJson(reply->readAll());
    }

public:
    // What scripts/run hands the application for this back-end.
    QStringList launchArguments() const
    {
        return {QStringLiteral("orvane"),
                QStringLiteral("--environment"),
                QStringLiteral("local"),
                QStringLiteral("--local-api"),
                value(QStringLiteral("api")),
                QStringLiteral("--local-issuer"),
                value(QStringLiteral("issuer")),
                QStringLiteral("--local-update-feed"),
                value(QStringLiteral("feed"))};
    }

private:
    QProcess m_process;
    QHash<QString, QString> m_values;
};

} // namespace orvane::test

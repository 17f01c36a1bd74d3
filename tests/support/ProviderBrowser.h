#pragma once

#include "support/TestPaths.h"

#include <QProcess>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

namespace orvane::test {

// The user's browser on the identity provider's pages (tests/peers/
// browser.mjs): follows the URL, logs in (or out) with the given account
// and returns the URL the provider sends back to the application, or none
// when it got stuck.
inline std::optional<QUrl> providerCallback(const QUrl& url, const QString& login = QStringLiteral("tester"),
                                            const QString& password = QStringLiteral("secret"))
{
    QProcess process;
    process.setWorkingDirectory(peersDir());
    process.start(QStringLiteral("node"),
                  {peersDir() + QStringLiteral("/browser.mjs"), url.toString(QUrl::FullyEncoded), login, password});
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return std::nullopt;
    const QString line = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    if (!line.startsWith(QStringLiteral("callback ")))
        return std::nullopt;
    return QUrl(line.mid(9), QUrl::StrictMode);
}

// The same browser left to itself on a page: it follows the URL for as long
// as the provider keeps it waiting. Killed when the returned process goes.
inline std::unique_ptr<QProcess> openInProviderBrowser(const QUrl& url)
{
    auto process = std::make_unique<QProcess>();
    process->setWorkingDirectory(peersDir());
    process->start(QStringLiteral("node"), {peersDir() + QStringLiteral("/browser.mjs"), url.toString(QUrl::FullyEncoded),
                                            QStringLiteral("tester"), QStringLiteral("secret")});
    process->waitForStarted(10000);
    return process;
}

} // namespace orvane::test

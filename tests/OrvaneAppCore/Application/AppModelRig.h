#pragma once

#include "OrvaneAppCore/Application/AppViewModel.h"
#include "OrvaneAppCore/LiveUpdates/SessionLiveUpdates.h"
#include "OrvaneAppCore/Logging/AppLogger.h"
#include "OrvaneClient/Auth/DefaultAuthWebSession.h"
#include "OrvaneClient/Auth/OAuthCredentials.h"
#include "OrvaneClient/Auth/TokenStore.h"
#include "OrvaneClient/Auth/UrlHandOff.h"
#include "OrvaneClient/Config/Configuration.h"
#include "OrvaneClient/Keychain/Keychain.h"
#include "OrvaneClient/Network/OfflineSimulation.h"
#include "OrvanePlatform/ManualClock.h"
#include "OrvanePlatform/SystemClock.h"
#include "OrvanePlatform/UserDefaults.h"

#include "support/NodePeer.h"
#include "support/ProviderBrowser.h"
#include "support/RunTask.h"
#include "support/TestPaths.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace orvane::test {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

inline QJsonObject organisationJson(const QString& id, const QString& name)
{
    return QJsonObject{{u"id"_s, id}, {u"name"_s, name}, {u"slug"_s, id}, {u"role"_s, u"member"_s}};
}

// The configuration of the local environment, pointed at the peers.
inline Configuration peerConfiguration(const QUrl& api, const QUrl& issuer, const QString& clientID, const QString& orgID)
{
    Configuration configuration;
    configuration.apiBaseURL = api;
    configuration.socketURL = api;
    configuration.frontendURL = QUrl(u"http://127.0.0.1"_s);
    configuration.oauth.issuer = issuer;
    configuration.oauth.clientID = clientID;
    configuration.oauth.orgID = orgID;
    configuration.oauth.redirectURI = QUrl(u"orvane://oauth/callback"_s);
    configuration.oauth.logoutRedirectURI = QUrl(u"orvane://oauth/logout"_s);
    configuration.oauth.scopes = OAuthConfiguration::scopesFor(orgID);
    return configuration;
}

// Everything one launch of the application model needs besides the peers:
// its own keyring service, support folder and preferences, clocks the test
// moves, and a browser that logs in through the identity provider's pages.
// The model is built by launch(); the last one built is `model`.
class AppModelRig {
public:
    static constexpr OrvaneEnvironment environment = OrvaneEnvironment::local;

    enum class Clocks { manual, system };

    // Manual clocks move only when the test says; the system clocks serve
    // tests where the recovery of queued audio paces itself.
    explicit AppModelRig(Configuration configuration, Clocks clocks = Clocks::manual)
        : m_configuration(std::move(configuration)),
          web(handOff, [this](const QUrl& url) { return logInInBrowser(url); })
    {
        if (clocks == Clocks::system) {
            m_wallClock = &SystemClock::wall();
            m_uptimeClock = &SystemClock::uptime();
            m_continuousClock = &SystemClock::continuous();
        }
    }

    // The keyring is cleaned while the models still live: a model's
    // services may be waiting on the keyring or the network, and nothing
    // may wake them once they are gone.
    ~AppModelRig() { runTask(Keychain(service).remove(TokenStore::accountFor(environment))); }

    AppViewModel::Platform platform()
    {
        AppViewModel::Platform platform;
        const Configuration configuration = m_configuration;
        platform.configuration = [configuration](OrvaneEnvironment) { return configuration; };
        platform.defaults = &defaults;
        platform.keyringService = service;
        platform.supportFolder = support();
        platform.wallClock = m_wallClock;
        platform.uptimeClock = m_uptimeClock;
        platform.continuousClock = m_continuousClock;
        platform.offlineSimulation = &offline;
        platform.urlSession = &nam;
        platform.webSession = &web;
        platform.sleepBus = QDBusConnection::sessionBus();
        platform.watchNetworkPath = false;
        platform.noteReadyAnnouncer = announcer;
        return platform;
    }

    // A relaunch retires the previous model rather than destroying it
    // (see the destructor): its feed stops and it lets go of its
    // organisation's files.
    AppViewModel& launch() { return launch(platform()); }
    AppViewModel& launch(AppViewModel::Platform on)
    {
        if (model) {
            if (model->liveUpdates())
                model->liveUpdates()->stop();
            model->session().resetSignedInState();
            m_retired.push_back(std::move(model));
        }
        model = std::make_unique<AppViewModel>(environment, std::move(on));
        return *model;
    }

    // Launches with nobody signed in, then the user signs in through the
    // provider's pages; returns once the organisation is ready.
    AppViewModel& launchSignedIn(AppViewModel::Platform on)
    {
        launch(std::move(on));
        // The launch's own restore has found nobody.
        EXPECT_TRUE(waitUntil([&] { return model->liveUpdates() != nullptr; }));
        bool ready = false;
        QObject context;
        QObject::connect(model.get(), &AppViewModel::organisationReady, &context, [&ready] { ready = true; });
        runTask(model->session().signIn(), 60s);
        EXPECT_TRUE(waitUntil([&] { return ready; }, 30s)) << logLines().join(u"\n"_s).toStdString();
        return *model;
    }

    // Launches and waits until the restored sign-in has made its
    // organisation ready (stores reloaded, queue open).
    AppViewModel& launchReady()
    {
        launch();
        if (!waitReady())
            ADD_FAILURE() << "the organisation did not become ready:\n" << logLines().join(u"\n"_s).toStdString();
        return *model;
    }

    bool waitReady(std::chrono::milliseconds timeout = 30s)
    {
        bool ready = false;
        QObject context;
        QObject::connect(model.get(), &AppViewModel::organisationReady, &context, [&ready] { ready = true; });
        return waitUntil([&ready] { return ready; }, timeout);
    }

    // Credentials as a sign-in leaves them, for back-ends that take any token.
    void plantCredentials()
    {
        OAuthCredentials credentials;
        credentials.accessToken = u"planted-access-token"_s;
        credentials.refreshToken = u"planted-refresh-token"_s;
        credentials.tokenType = u"Bearer"_s;
        credentials.expiresAt = QDateTime::fromMSecsSinceEpoch(
            std::chrono::duration_cast<std::chrono::milliseconds>(m_wallClock->now()).count() + 86'400'000, Qt::UTC);
        runTask(tokenStore().save(credentials));
    }

    TokenStore tokenStore() { return TokenStore(service, TokenStore::accountFor(environment), defaults); }

    QString support() const { return folder.filePath(u"support"_s); }

    // Whether the application log holds a line with exactly this message.
    bool logged(const QString& message) const
    {
        for (const QString& line : model->logger().lines()) {
            if (line.endsWith(u"] "_s + message))
                return true;
        }
        return false;
    }

    QStringList logLines() const { return model->logger().lines(); }

    // Items of this rig's keyring service, as the Secret Service lists them.
    QString keyringItems() const
    {
        QProcess tool;
        tool.start(u"secret-tool"_s, {u"search"_s, u"--all"_s, u"server"_s, service});
        tool.waitForFinished(10000);
        return QString::fromUtf8(tool.readAllStandardOutput() + tool.readAllStandardError()).trimmed();
    }

    const QString service = u"no.orvane.tests.app."_s + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QTemporaryDir folder;
    UserDefaults defaults{folder.filePath(u"defaults.json"_s)};
    ManualClock wall{std::chrono::milliseconds(QDateTime::currentMSecsSinceEpoch())};
    ManualClock uptime{std::chrono::hours(1)};
    ManualClock continuous{std::chrono::hours(1)};
    OfflineSimulation offline;
    QNetworkAccessManager nam;
    // Who tells of ready notes in the models launched next; none: nobody.
    NoteReadyAnnouncing* announcer = nullptr;
    // Opens the pages in place of the browser that logs in, when set: a
    // browser left to itself, as the desktop's own is.
    std::function<bool(const QUrl&)> browser;

private:
    // The user's browser logs in on the provider's pages; the desktop then
    // hands the callback URL to the waiting sign-in.
    bool logInInBrowser(const QUrl& url)
    {
        if (browser)
            return browser(url);
        const std::optional<QUrl> callback = providerCallback(url);
        if (!callback)
            return false;
        QTimer::singleShot(0, &web, [this, url = *callback] { web.deliver(url); });
        return true;
    }

    Configuration m_configuration;
    Clock* m_wallClock = &wall;
    Clock* m_uptimeClock = &uptime;
    Clock* m_continuousClock = &continuous;

public:
    UrlHandOff handOff;
    DefaultAuthWebSession web;
    std::vector<std::unique_ptr<AppViewModel>> m_retired;
    std::unique_ptr<AppViewModel> model;
};

} // namespace orvane::test

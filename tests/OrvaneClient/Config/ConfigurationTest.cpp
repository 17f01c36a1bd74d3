/*
 * Pins down how the settings of the local, staging and production environments are derived: their
 * names, the brand strings and endpoints, the OAuth values, the remembered organisation and the
 * launch arguments that redirect the local one. Expected endpoints are mostly taken from
 * OrvaneBrand::Endpoints or Configuration::forEnvironment, so the tests hold the relations between
 * values more than the addresses themselves. The table-driven tests name the running case with
 * SCOPED_TRACE. Nothing here opens a connection, and remembered values go to a defaults file in a
 * temporary folder.
 */
#include "OrvaneClient/Config/Configuration.h"
#include "OrvaneClient/Config/OrvaneBrand.h"
#include "OrvaneClient/Config/OrvaneEnvironment.h"
#include "OrvanePlatform/UserDefaults.h"

#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>

using namespace orvane;

TEST(OrvaneEnvironment, AcceptsExactlyTheThreeRawValues)
{
    struct Case {
        const char* text;
        std::optional<OrvaneEnvironment> expected;
    };
    // The match is exact: other capitals, a short form or a leading space give nullopt, with no
    // trimming and no default environment.
    const std::array cases{
        Case{"local", OrvaneEnvironment::local},
        Case{"staging", OrvaneEnvironment::staging},
        Case{"production", OrvaneEnvironment::production},
        Case{"Production", std::nullopt},
        Case{"prod", std::nullopt},
        Case{"", std::nullopt},
        Case{" production", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(environmentFromRawValue(QString::fromUtf8(c.text)), c.expected);
    }
    // Compared in order, so adding or moving an environment means changing this list as well.
    EXPECT_EQ(allEnvironments(), (QList{OrvaneEnvironment::local, OrvaneEnvironment::staging, OrvaneEnvironment::production}));
    // The two conversions have to be each other's inverse for each listed environment.
    for (const OrvaneEnvironment environment : allEnvironments())
        EXPECT_EQ(environmentFromRawValue(rawValue(environment)), environment);
}

TEST(OrvaneBrand, InformationValuesFallBackByTheirRules)
{
    struct Case {
        std::optional<QString> value;
        QString bundleIdentifier;
        QString displayName;
        QString urlScheme;
    };
    // Absent and present-but-empty are different inputs. An absent value gives all three
    // fallbacks, while an empty one falls back for the identifier and the scheme but is kept as
    // the display name. The preview identifier is replaced only by bundleIdentifierFrom; the other
    // two functions take it as it stands.
    const std::array cases{
        Case{std::nullopt, QStringLiteral("no.orvane.Orvane"), QStringLiteral("Orvane"), QStringLiteral("orvane")},
        Case{QString(), QStringLiteral("no.orvane.Orvane"), QString(), QStringLiteral("orvane")},
        Case{QStringLiteral("com.apple.dt.xcode.preview"), QStringLiteral("no.orvane.Orvane"),
             QStringLiteral("com.apple.dt.xcode.preview"), QStringLiteral("com.apple.dt.xcode.preview")},
        Case{QStringLiteral("no.orvane.desktop"), QStringLiteral("no.orvane.desktop"), QStringLiteral("no.orvane.desktop"),
             QStringLiteral("no.orvane.desktop")},
    };
    for (const Case& c : cases) {
        // Absent gets a text of its own in the trace, since an empty value would otherwise look
        // the same.
        SCOPED_TRACE(c.value.value_or(QStringLiteral("<absent>")).toStdString());
        EXPECT_EQ(OrvaneBrand::bundleIdentifierFrom(c.value), c.bundleIdentifier);
        EXPECT_EQ(OrvaneBrand::displayNameFrom(c.value), c.displayName);
        EXPECT_EQ(OrvaneBrand::urlSchemeFrom(c.value), c.urlScheme);
    }
}

TEST(OrvaneBrand, EndpointSetsAreBareHttpsOriginsOnThreeHostsOfOneDomain)
{
    // Indexed below by the numeric value of the enum, so the labels have to follow the enum's
    // order, and a further environment needs a further label to keep the index inside the array.
    const std::array labels{QStringLiteral("Local"), QStringLiteral("Staging"), QStringLiteral("Production")};
    for (const OrvaneEnvironment environment : allEnvironments()) {
        SCOPED_TRACE(rawValue(environment).toStdString());
        const OrvaneBrand::Endpoints& set = OrvaneBrand::Endpoints::of(environment);
        // Compares addresses, not contents: of() has to return a reference to one lasting object.
        EXPECT_EQ(&set, &OrvaneBrand::Endpoints::of(environment)) << "built once and shared";
        EXPECT_EQ(set.socketURL, set.apiBaseURL);
        const QString prefix = labels[qsizetype(environment)] + QStringLiteral(" \u00B7 ");
        ASSERT_TRUE(set.displayName.startsWith(prefix)) << set.displayName.toStdString();
        const QString baseDomain = set.displayName.mid(prefix.size());
        QSet<QString> hosts;
        for (const QUrl& url : {set.apiBaseURL, set.frontendURL, set.authIssuer}) {
            EXPECT_EQ(url.scheme(), QStringLiteral("https"));
            // QUrl returns -1 when the address names no port.
            EXPECT_EQ(url.port(), -1);
            // With no path and no closing slash, a path such as /oauth/v2/token can be appended to
            // the origin without doubling the slash.
            EXPECT_TRUE(url.path().isEmpty());
            EXPECT_FALSE(url.toString().endsWith(QLatin1Char('/')));
            // The dot belongs to the comparison: for example.org it admits api.example.org but not
            // notexample.org, which merely ends in the same letters.
            EXPECT_TRUE(url.host() == baseDomain || url.host().endsWith(QLatin1Char('.') + baseDomain))
                << url.host().toStdString();
            hosts.insert(url.host());
        }
        // The set drops duplicates, so 3 means that the API, the frontend and the issuer each have
        // a host of their own.
        EXPECT_EQ(hosts.size(), 3);
        EXPECT_EQ(displayName(environment), set.displayName);
    }
    EXPECT_TRUE(OrvaneBrand::Endpoints::local().displayName.endsWith(QStringLiteral(".localhost")));
}

TEST(Configuration, EveryEnvironmentAsksForSixScopesAndTheOauthPaths)
{
    for (const OrvaneEnvironment environment : allEnvironments()) {
        SCOPED_TRACE(rawValue(environment).toStdString());
        const Configuration configuration = Configuration::forEnvironment(environment);
        const OrvaneBrand::Endpoints& set = OrvaneBrand::Endpoints::of(environment);
        EXPECT_EQ(configuration.apiBaseURL, set.apiBaseURL);
        // There is no separate socket address; it follows the API's.
        EXPECT_EQ(configuration.socketURL, configuration.apiBaseURL);
        EXPECT_EQ(configuration.frontendURL, set.frontendURL);
        const OAuthConfiguration& oauth = configuration.oauth;
        EXPECT_EQ(oauth.issuer, set.authIssuer);
        EXPECT_EQ(oauth.clientID.size(), 18);
        // An ASSERT and not an EXPECT, because the lines below dereference the optional.
        ASSERT_TRUE(oauth.orgID.has_value());
        EXPECT_EQ(oauth.orgID->size(), 18);
        EXPECT_EQ(oauth.redirectURI, QUrl(QStringLiteral("orvane://oauth/callback")));
        EXPECT_EQ(oauth.logoutRedirectURI, QUrl(QStringLiteral("orvane://oauth/logout")));
        EXPECT_EQ(oauth.callbackScheme(), QStringLiteral("orvane"));
        // The order of the scopes is part of the expectation. Five are the same for all
        // environments, and the sixth ends in the configured organisation's ID.
        EXPECT_EQ(oauth.scopeString(), QStringLiteral("openid profile email offline_access urn:zitadel:iam:user:resourceowner "
                                                      "urn:zitadel:iam:org:id:") +
                                           *oauth.orgID);
        const QString issuer = oauth.issuer.toString();
        EXPECT_EQ(oauth.authorizationEndpoint().toString(), issuer + QStringLiteral("/oauth/v2/authorize"));
        EXPECT_EQ(oauth.tokenEndpoint().toString(), issuer + QStringLiteral("/oauth/v2/token"));
        EXPECT_EQ(oauth.endSessionEndpoint().toString(), issuer + QStringLiteral("/oidc/v1/end_session"));
    }
    const Configuration local = Configuration::forEnvironment(OrvaneEnvironment::local);
    EXPECT_NE(local.oauth.clientID, Configuration::forEnvironment(OrvaneEnvironment::production).oauth.clientID);
}

TEST(OAuthConfiguration, AnEmptyOrganisationLeavesFiveScopesAndNoSchemeNoCallbackScheme)
{
    // An empty ID counts as none. Otherwise the list would end in an organisation scope with
    // nothing after its last colon.
    EXPECT_EQ(OAuthConfiguration::scopesFor(QString()).size(), 5);
    EXPECT_EQ(OAuthConfiguration::scopesFor(std::nullopt).size(), 5);
    EXPECT_EQ(OAuthConfiguration::scopesFor(QStringLiteral("123")).last(), QStringLiteral("urn:zitadel:iam:org:id:123"));
    OAuthConfiguration oauth;
    // A relative address has no scheme, and callbackScheme() reports that as nullopt, not as an
    // empty string.
    oauth.redirectURI = QUrl(QStringLiteral("oauth/callback"));
    EXPECT_EQ(oauth.callbackScheme(), std::nullopt);
}

TEST(OrvaneEnvironment, OrganisationIsRememberedPerEnvironment)
{
    QTemporaryDir folder;
    UserDefaults defaults(folder.filePath(QStringLiteral("defaults.json")));
    storeOrganisationID(OrvaneEnvironment::staging, QStringLiteral("org-s"), defaults);
    storeOrganisationID(OrvaneEnvironment::production, QStringLiteral("org-p"), defaults);
    EXPECT_EQ(storedOrganisationID(OrvaneEnvironment::staging, defaults), QStringLiteral("org-s"));
    EXPECT_EQ(storedOrganisationID(OrvaneEnvironment::production, defaults), QStringLiteral("org-p"));
    EXPECT_EQ(storedOrganisationID(OrvaneEnvironment::local, defaults), std::nullopt);
    // Checks the key itself: bundle identifier, ".organisation." and the environment's raw value.
    // Changing that form would leave IDs already stored under the old key unread.
    EXPECT_TRUE(defaults.contains(OrvaneBrand::bundleIdentifier() + QStringLiteral(".organisation.staging")));

    // Storing nullopt removes the key, and only for this environment; the production value is read
    // again below to show it.
    storeOrganisationID(OrvaneEnvironment::staging, std::nullopt, defaults);
    EXPECT_EQ(storedOrganisationID(OrvaneEnvironment::staging, defaults), std::nullopt);
    EXPECT_FALSE(defaults.contains(OrvaneBrand::bundleIdentifier() + QStringLiteral(".organisation.staging")));
    EXPECT_EQ(storedOrganisationID(OrvaneEnvironment::production, defaults), QStringLiteral("org-p"));

    // A key holding something other than text reads as nothing.
    defaults.setValue(OrvaneBrand::bundleIdentifier() + QStringLiteral(".organisation.local"), 42);
    EXPECT_EQ(storedOrganisationID(OrvaneEnvironment::local, defaults), std::nullopt);
}

TEST(Configuration, LaunchArgumentsPointOnlyTheLocalEnvironmentAtLoopbackAddresses)
{
    // The baseline for the table: where an argument is missing or refused, the built value has to
    // remain.
    const Configuration built = Configuration::forEnvironment(OrvaneEnvironment::local);
    struct Case {
        const char* name;
        QStringList arguments;
        QUrl api;
        QUrl issuer;
    };
    // The API address ends in a slash and the issuer does not; both are expected back as given,
    // without being tidied.
    const QUrl localAPI(QStringLiteral("http://127.0.0.1:4100/"));
    const QUrl localIssuer(QStringLiteral("http://127.0.0.1:4200"));
    const std::array cases{
        Case{"none", {}, built.apiBaseURL, built.oauth.issuer},
        Case{"both",
             {QStringLiteral("--local-api"), localAPI.toString(), QStringLiteral("--local-issuer"), localIssuer.toString()},
             localAPI,
             localIssuer},
        Case{"the API only", {QStringLiteral("--local-api"), localAPI.toString()}, localAPI, built.oauth.issuer},
        Case{"a .localhost name and IPv6 loopback",
             {QStringLiteral("--local-api"), QStringLiteral("http://api.orvane.localhost:8080"), QStringLiteral("--local-issuer"),
              QStringLiteral("http://[::1]:4200")},
             QUrl(QStringLiteral("http://api.orvane.localhost:8080")),
             QUrl(QStringLiteral("http://[::1]:4200"))},
        Case{"another host",
             {QStringLiteral("--local-api"), QStringLiteral("http://api.orvane.example/")},
             built.apiBaseURL,
             built.oauth.issuer},
        Case{"another scheme",
             {QStringLiteral("--local-api"), QStringLiteral("ftp://127.0.0.1/")},
             built.apiBaseURL,
             built.oauth.issuer},
        Case{"no value", {QStringLiteral("--local-api")}, built.apiBaseURL, built.oauth.issuer},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The arguments yield a function from environment to configuration, so one parsed command
        // line can be asked about all three environments.
        const auto configurationOf = Configuration::fromLaunchArguments(c.arguments);
        const Configuration local = configurationOf(OrvaneEnvironment::local);
        EXPECT_EQ(local.apiBaseURL, c.api);
        // Overriding the API has to move the socket with it, or the two would point at different
        // back-ends.
        EXPECT_EQ(local.socketURL, c.api);
        EXPECT_EQ(local.oauth.issuer, c.issuer);
        // Only addresses are redirected: the client ID stays the one built for the local
        // environment.
        EXPECT_EQ(local.oauth.clientID, built.oauth.clientID);
        // The real back-ends stay as built whatever the arguments say.
        for (const OrvaneEnvironment other : {OrvaneEnvironment::staging, OrvaneEnvironment::production})
            EXPECT_EQ(configurationOf(other), Configuration::forEnvironment(other));
    }
}

TEST(Configuration, ALocalUpdateFeedReplacesTheBuiltFeedOnlyWhenLocalAndOnLoopback)
{
    struct Case {
        const char* name;
        QStringList arguments;
        std::optional<QUrl> feed;
    };
    const QUrl localFeed(QStringLiteral("http://127.0.0.1:4100/updates/feed.xml"));
    // No feed is built in for the local environment, so a refused option shows as nullopt. The
    // case with another host uses https, which does not help it: the host has to be loopback.
    const std::array cases{
        Case{"none", {}, std::nullopt},
        Case{"a loopback feed", {QStringLiteral("--local-update-feed"), localFeed.toString()}, localFeed},
        Case{"another host",
             {QStringLiteral("--local-update-feed"), QStringLiteral("https://download.orvane.example/feed.xml")},
             std::nullopt},
        Case{"no value", {QStringLiteral("--local-update-feed")}, std::nullopt},
    };
    EXPECT_EQ(Configuration::forEnvironment(OrvaneEnvironment::local).updateFeedURL, std::nullopt);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto configurationOf = Configuration::fromLaunchArguments(c.arguments);
        EXPECT_EQ(configurationOf(OrvaneEnvironment::local).updateFeedURL, c.feed);
        // The same arguments must have no effect here, even in the case where the local
        // environment accepts the feed.
        for (const OrvaneEnvironment other : {OrvaneEnvironment::staging, OrvaneEnvironment::production})
            EXPECT_EQ(configurationOf(other).updateFeedURL, std::nullopt);
    }
}

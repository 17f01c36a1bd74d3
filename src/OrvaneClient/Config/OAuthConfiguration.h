#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace orvane {

// The identity-provider settings of one environment.
struct OAuthConfiguration {
    QUrl issuer;
    QString clientID;
    std::optional<QString> orgID;
    QUrl redirectURI;
    QUrl logoutRedirectURI;
    QStringList scopes;

    friend bool operator==(const OAuthConfiguration&, const OAuthConfiguration&) = default;

    QUrl authorizationEndpoint() const;
    QUrl tokenEndpoint() const;
    QUrl endSessionEndpoint() const;
    QString scopeString() const;
    // The scheme of redirectURI, or nothing when it has none.
    std::optional<QString> callbackScheme() const;

    // The requested scopes for an organisation id: five always, a sixth that
    // binds the sign-in to the organisation when the id is not empty.
    static QStringList scopesFor(const std::optional<QString>& orgID);
};

} // namespace orvane

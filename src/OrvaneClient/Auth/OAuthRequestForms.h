#pragma once

#include "OrvaneClient/Auth/OAuthCredentials.h"
#include "OrvaneClient/Auth/PKCE.h"
#include "OrvaneClient/Config/Configuration.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <optional>

namespace orvane {

// What the sign-in sends to the identity provider and reads from its return:
// the authorization and end-session addresses, the token endpoint's form
// bodies and the code in the browser's callback.
struct OAuthRequestForms {
    using FormField = QPair<QString, std::optional<QString>>;

    static QUrl authorizationURL(const OAuthConfiguration& oauth, const PKCE& pkce);
    static std::optional<QUrl> endSessionURL(const OAuthConfiguration& oauth, const std::optional<OAuthCredentials>& credentials);
    // Fields without a value are left out.
    static QByteArray formURLEncoded(const QList<FormField>& fields);
    // The authorization code of a callback that belongs to this attempt;
    // throws AuthError for one that does not, carries an error or has no code.
    static QString authorizationCode(const QUrl& callback, const PKCE& pkce);
};

} // namespace orvane

#pragma once

#include "OrvanePlatform/CancellationToken.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>

namespace orvane {

// Shows the identity provider's pages and hands back the URL it redirects to
// in the given scheme. Throws AuthError userCancelled when the user gives up,
// CancelledError when the caller cancels the wait.
class AuthWebSession {
public:
    virtual ~AuthWebSession() = default;
    virtual QCoro::Task<QUrl> authenticate(QUrl url, QString callbackScheme,
                                           CancellationToken cancellation = CancellationToken::none()) = 0;

protected:
    AuthWebSession() = default;
    AuthWebSession(const AuthWebSession&) = default;
    AuthWebSession& operator=(const AuthWebSession&) = default;
};

} // namespace orvane

#pragma once

#include "OrvaneClient/Auth/AuthWebSession.h"

#include <QObject>

#include <functional>
#include <memory>
#include <vector>

namespace orvane {

class UrlHandOff;

// The identity provider's pages in the user's own browser. The provider's
// redirect to the application's scheme makes the desktop start a second
// process, which hands the URL over (UrlHandOff); the waiting caller resumes
// exactly once, with that URL or with a cancellation from the sign-in window.
class DefaultAuthWebSession : public QObject, public AuthWebSession {
    Q_OBJECT
    Q_PROPERTY(bool waiting READ isWaiting NOTIFY waitingChanged)

public:
    // Opens a URL in the system browser; false when it could not be opened.
    // The application passes QDesktopServices::openUrl.
    using BrowserOpener = std::function<bool(const QUrl&)>;

    DefaultAuthWebSession(UrlHandOff& handOff, BrowserOpener openBrowser, QObject* parent = nullptr);
    ~DefaultAuthWebSession() override;

    QCoro::Task<QUrl> authenticate(QUrl url, QString callbackScheme,
                                   CancellationToken cancellation = CancellationToken::none()) override;

    // Ends every waiting session with AuthError userCancelled.
    Q_INVOKABLE void cancel();
    bool isWaiting() const { return !m_waiters.empty(); }

    // Feeds a URL received some other way (the first start's own argument).
    // True when a waiting session took it.
    bool deliver(const QUrl& url);

Q_SIGNALS:
    void waitingChanged();

private:
    struct Waiter;
    struct Awaiter;

    void finish(const std::shared_ptr<Waiter>& waiter);

    BrowserOpener m_openBrowser;
    std::vector<std::shared_ptr<Waiter>> m_waiters;
};

} // namespace orvane

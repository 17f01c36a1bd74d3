/*
 * Opens a provider page in the browser and suspends the caller until a matching redirect, the
 * caller's cancellation or cancel() ends the wait. authenticate() records a Waiter in m_waiters
 * and parks on it through the Awaiter; deliver() fills in its result, cancel() and the
 * cancellation callback its error, and each then calls finish(). That function claims the waiter,
 * takes it off the list and queues the resumption, after which await_resume() returns the URL or
 * rethrows the error.
 */
#include "OrvaneClient/Auth/DefaultAuthWebSession.h"

#include "OrvaneClient/Auth/AuthError.h"
#include "OrvaneClient/Auth/UrlHandOff.h"
#include "OrvanePlatform/CancelledError.h"
#include "OrvanePlatform/ThreadContext.h"

#include <QMetaObject>
#include <QUrlQuery>

#include <coroutine>
#include <exception>
#include <optional>

namespace orvane {

struct DefaultAuthWebSession::Waiter {
    QString scheme;
    // Where the page will redirect to, when the opened URL names it; a
    // deep link arriving meanwhile then does not end the wait.
    std::optional<QUrl> expected;
    // Set once by finish(), so a waiter is resumed at most once and a later finish() does nothing.
    bool claimed = false;
    QUrl result;
    std::exception_ptr error;
    std::coroutine_handle<> handle;
    CancellationToken::Registration cancellation;

    bool accepts(const QUrl& url) const
    {
        if (url.scheme().compare(scheme, Qt::CaseInsensitive) != 0)
            return false;
        if (!expected)
            return true;
        return url.host().compare(expected->host(), Qt::CaseInsensitive) == 0 && url.path() == expected->path();
    }
};

struct DefaultAuthWebSession::Awaiter {
    std::shared_ptr<Waiter> waiter;

    // A wait that finish() ended before the suspension has no handle to resume, so it goes
    // straight on to await_resume().
    bool await_ready() const noexcept { return waiter->claimed; }
    void await_suspend(std::coroutine_handle<> handle) noexcept { waiter->handle = handle; }
    QUrl await_resume() const
    {
        if (waiter->error)
            std::rethrow_exception(waiter->error);
        return waiter->result;
    }
};

namespace {
std::optional<QUrl> expectedCallback(const QUrl& opened)
{
    const QUrlQuery query(opened);
    for (const char* name : {"redirect_uri", "post_logout_redirect_uri"}) {
        const QString key = QLatin1String(name);
        if (query.hasQueryItem(key)) {
            const QUrl target(query.queryItemValue(key, QUrl::FullyDecoded));
            if (target.isValid())
                return target;
        }
    }
    return std::nullopt;
}
} // namespace

DefaultAuthWebSession::DefaultAuthWebSession(UrlHandOff& handOff, BrowserOpener openBrowser, QObject* parent)
    : QObject(parent),
      m_openBrowser(std::move(openBrowser))
{
    connect(&handOff, &UrlHandOff::received, this, [this](const QUrl& url) { deliver(url); });
}

DefaultAuthWebSession::~DefaultAuthWebSession()
{
    // The waits can end after this object is gone: the queued resumption captures the waiter and
    // not this object, and authenticate() touches only its locals afterwards.
    cancel();
}

QCoro::Task<QUrl> DefaultAuthWebSession::authenticate(QUrl url, QString callbackScheme, CancellationToken cancellation)
{
    auto waiter = std::make_shared<Waiter>();
    waiter->scheme = callbackScheme;
    if (const auto expected = expectedCallback(url);
        expected && expected->scheme().compare(callbackScheme, Qt::CaseInsensitive) == 0)
        waiter->expected = expected;
    if (!m_openBrowser || !m_openBrowser(url))
        throw AuthError(AuthError::Case::invalidCallback);
    m_waiters.push_back(waiter);
    Q_EMIT waitingChanged();
    const std::weak_ptr<Waiter> weak = waiter;
    // The waiter stores this registration, so the callback holds the waiter weakly and does
    // nothing once it is gone.
    waiter->cancellation = cancellation.onCancel(this, [this, weak] {
        if (const std::shared_ptr<Waiter> cancelled = weak.lock()) {
            cancelled->error = std::make_exception_ptr(CancelledError());
            finish(cancelled);
        }
    });
    // A named awaiter: g++ 12 destroys a temporary awaiter of
    // "co_return co_await" twice.
    Awaiter awaiter{waiter};
    QUrl callback = co_await awaiter;
    co_return callback;
}

bool DefaultAuthWebSession::deliver(const QUrl& url)
{
    // The page opened last is the one in front of the user.
    for (auto it = m_waiters.rbegin(); it != m_waiters.rend(); ++it) {
        if ((*it)->accepts(url)) {
            // finish() erases the entry the iterator points at, so this copy keeps the waiter
            // alive and the loop must not go on.
            const std::shared_ptr<Waiter> waiter = *it;
            waiter->result = url;
            finish(waiter);
            return true;
        }
    }
    return false;
}

void DefaultAuthWebSession::cancel()
{
    // A copy, because finish() erases from m_waiters and would invalidate the iteration.
    const auto waiters = m_waiters;
    for (const auto& waiter : waiters) {
        waiter->error = std::make_exception_ptr(AuthError(AuthError::Case::userCancelled));
        finish(waiter);
    }
}

void DefaultAuthWebSession::finish(const std::shared_ptr<Waiter>& waiter)
{
    if (waiter->claimed)
        return;
    waiter->claimed = true;
    std::erase(m_waiters, waiter);
    Q_EMIT waitingChanged();
    // Resumed from the event loop, never inside the caller of deliver() or
    // cancel(), which may be in the middle of something else.
    if (waiter->handle) {
        QMetaObject::invokeMethod(
            threadContext(), [waiter] { waiter->handle.resume(); }, Qt::QueuedConnection);
    }
}

} // namespace orvane

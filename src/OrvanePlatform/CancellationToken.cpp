/*
 * Wraps a standard stop source so that copies share one cancellation state, and ties callbacks to
 * it through Registration objects. The overload with a context builds on the plain one and only
 * changes where the callback runs.
 */
#include "OrvanePlatform/CancellationToken.h"

#include "OrvanePlatform/CancelledError.h"

#include <QMetaObject>

namespace orvane {

CancellationToken::CancellationToken() = default;

CancellationToken CancellationToken::none()
{
    // Without a stop state stop_possible() is false, so onCancel() returns an empty registration
    // and the callback is never run.
    return CancellationToken(std::stop_source(std::nostopstate));
}

void CancellationToken::cancel() const
{
    // request_stop is logically const on the shared state; the handle is a
    // value, the state is not.
    auto source = m_source;
    // Registered callbacks run inside this call, on this thread; a second cancel() runs none of
    // them again.
    source.request_stop();
}

bool CancellationToken::isCancelled() const
{
    return m_source.stop_requested();
}

bool CancellationToken::canBeCancelled() const
{
    return m_source.stop_possible();
}

void CancellationToken::throwIfCancelled() const
{
    if (isCancelled())
        throw CancelledError();
}

CancellationToken::Registration CancellationToken::onCancel(std::function<void()> callback) const
{
    Registration registration;
    if (!m_source.stop_possible())
        return registration;
    // A stop_callback can be neither moved nor copied, so it lives on the heap to let the
    // Registration move.
    registration.m_callback =
        std::make_unique<std::stop_callback<std::function<void()>>>(m_source.get_token(), std::move(callback));
    return registration;
}

CancellationToken::Registration CancellationToken::onCancel(QObject* context, std::function<void()> callback) const
{
    // The queued call shares ownership of the callback, which therefore still exists on delivery
    // even if the registration is gone by then.
    auto shared = std::make_shared<std::function<void()>>(std::move(callback));
    return onCancel([context, shared] {
        QMetaObject::invokeMethod(
            context, [shared] { (*shared)(); }, Qt::QueuedConnection);
    });
}

} // namespace orvane

#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <stop_token>

namespace orvane {

// A copyable handle to one shared cancellation state: every copy sees the
// same cancel(). Cancellation is cooperative; waiting operations of the kit
// (sleep, Channel::next) register for it and end at once with CancelledError.
//
// cancel() may be called from any thread. Built on std::stop_source so that
// destroying a Registration waits for a callback that is running on another
// thread, which is what makes it safe to capture the registrant's state.
class CancellationToken {
public:
    // A fresh, not yet cancelled state.
    CancellationToken();

    // A token that can never be cancelled; cancel() on it does nothing.
    static CancellationToken none();

    void cancel() const;
    bool isCancelled() const;
    bool canBeCancelled() const;

    // Throws CancelledError when cancelled.
    void throwIfCancelled() const;

    // Keeps a callback registered while it lives; destroying it unregisters
    // and, when the callback is running on another thread, waits for it.
    class Registration {
    public:
        Registration() = default;
        Registration(Registration&&) noexcept = default;
        Registration& operator=(Registration&&) noexcept = default;
        ~Registration() = default;
        void reset() { m_callback.reset(); }

    private:
        friend class CancellationToken;
        std::unique_ptr<std::stop_callback<std::function<void()>>> m_callback;
    };

    // Runs the callback on the thread that calls cancel(), or right here when
    // the token is cancelled already. Keep it short and thread-safe.
    [[nodiscard]] Registration onCancel(std::function<void()> callback) const;

    // Delivers the callback on the context object's thread through its event
    // loop, never inside cancel(): the cancelled code then resumes on its own
    // thread and not in the middle of whoever cancelled it. The context must
    // outlive the registration; if the context is destroyed before the
    // queued call arrives, the call is dropped.
    [[nodiscard]] Registration onCancel(QObject* context, std::function<void()> callback) const;

    friend bool operator==(const CancellationToken& a, const CancellationToken& b) { return a.m_source == b.m_source; }

private:
    explicit CancellationToken(std::stop_source source) : m_source(std::move(source)) {}
    std::stop_source m_source;
};

} // namespace orvane

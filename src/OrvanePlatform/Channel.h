#pragma once

#include "OrvanePlatform/CancellationToken.h"
#include "OrvanePlatform/CancelledError.h"
#include "OrvanePlatform/ChannelPolicy.h"
#include "OrvanePlatform/ThreadContext.h"

#include <QCoro/QCoroTask>
#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <coroutine>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>

namespace orvane {

// A stream of values from producers on any thread to one consumer coroutine
// on the owner thread (the thread that created the channel), in the order
// they were sent: the replacement for AsyncStream.
//  - send() buffers; values sent before anyone awaits wait in the buffer.
//  - The consumer is always resumed through the owner thread's event loop,
//    never inside send(), so a producer never runs consumer code.
//  - keepNewest(N) drops the oldest buffered value to make room and counts
//    the drops; unbounded keeps everything.
//  - After finish(), next() drains what is buffered and then yields nullopt.
// A Channel is a handle: copies share one stream, so a producer may keep its
// own copy alive. One consumer at a time awaits next().
template <typename T>
class Channel {
public:
    explicit Channel(ChannelPolicy policy = ChannelPolicy::unbounded()) : m_state(std::make_shared<State>(policy)) {}

    // Returns false, and discards the value, once the channel is finished.
    bool send(T value) const
    {
        std::unique_lock lock(m_state->mutex);
        if (m_state->finished)
            return false;
        auto& buffer = m_state->buffer;
        if (m_state->policy.kind == ChannelPolicy::Kind::keepNewest && buffer.size() >= m_state->policy.limit) {
            buffer.pop_front();
            ++m_state->dropped;
        }
        buffer.push_back(std::move(value));
        wakeLocked(lock);
        return true;
    }

    // Ends the stream; values already sent are still delivered.
    void finish() const
    {
        std::unique_lock lock(m_state->mutex);
        if (m_state->finished)
            return;
        m_state->finished = true;
        wakeLocked(lock);
    }

    // The next value, or nullopt once the channel is finished and drained.
    QCoro::Task<std::optional<T>> next() const { return next(CancellationToken::none()); }

    // As next(), but throws CancelledError when the token is cancelled while
    // waiting; a value already buffered is still returned.
    QCoro::Task<std::optional<T>> next(CancellationToken token) const
    {
        const auto state = m_state;
        for (;;) {
            {
                std::lock_guard lock(state->mutex);
                if (!state->buffer.empty()) {
                    std::optional<T> value(std::move(state->buffer.front()));
                    state->buffer.pop_front();
                    co_return value;
                }
                if (state->finished)
                    co_return std::nullopt;
            }
            token.throwIfCancelled();
            co_await Awaiter(state, token);
            token.throwIfCancelled();
        }
    }

    // The next value if one is buffered, without waiting.
    std::optional<T> tryNext() const
    {
        std::lock_guard lock(m_state->mutex);
        if (m_state->buffer.empty())
            return std::nullopt;
        std::optional<T> value(std::move(m_state->buffer.front()));
        m_state->buffer.pop_front();
        return value;
    }

    // How many values keepNewest has dropped so far.
    std::uint64_t droppedCount() const
    {
        std::lock_guard lock(m_state->mutex);
        return m_state->dropped;
    }

    std::size_t bufferedCount() const
    {
        std::lock_guard lock(m_state->mutex);
        return m_state->buffer.size();
    }

    bool isFinished() const
    {
        std::lock_guard lock(m_state->mutex);
        return m_state->finished;
    }

    ChannelPolicy policy() const { return m_state->policy; }

private:
    struct State {
        explicit State(ChannelPolicy p) : policy(p), owner(threadContext()) {}

        const ChannelPolicy policy;
        // Lives as long as the owner thread; queued wake-ups go there.
        QObject* const owner;
        std::mutex mutex;
        std::deque<T> buffer;
        bool finished = false;
        std::uint64_t dropped = 0;
        // The suspended consumer and the number that identifies its wait, so
        // that of several wake-ups posted for one wait only the first resumes.
        std::coroutine_handle<> waiter;
        std::uint64_t waitId = 0;
    };

    // Posts a wake-up for the waiting consumer, if any. Releases the lock
    // before posting so that the owner thread never blocks on a producer.
    void wakeLocked(std::unique_lock<std::mutex>& lock) const
    {
        if (!m_state->waiter)
            return;
        const std::uint64_t id = m_state->waitId;
        lock.unlock();
        postWake(m_state, id);
    }

    static void postWake(const std::shared_ptr<State>& state, std::uint64_t id)
    {
        std::weak_ptr<State> weak = state;
        QMetaObject::invokeMethod(
            state->owner,
            [weak, id] {
                const auto alive = weak.lock();
                if (!alive)
                    return;
                std::coroutine_handle<> handle;
                {
                    std::lock_guard lock(alive->mutex);
                    if (!alive->waiter || alive->waitId != id)
                        return;
                    handle = std::exchange(alive->waiter, nullptr);
                }
                handle.resume();
            },
            Qt::QueuedConnection);
    }

    // Has a constructor on purpose: g++ 12 destroys an aggregate-initialised
    // awaiter temporary twice, which here would release the state twice.
    class Awaiter {
    public:
        Awaiter(std::shared_ptr<State> s, CancellationToken t) : state(std::move(s)), token(std::move(t)) {}

        std::shared_ptr<State> state;
        CancellationToken token;
        CancellationToken::Registration registration;

        bool await_ready() const noexcept { return false; }

        bool await_suspend(std::coroutine_handle<> handle)
        {
            std::uint64_t id = 0;
            {
                std::lock_guard lock(state->mutex);
                // A value or finish() may have arrived since next() looked.
                if (!state->buffer.empty() || state->finished)
                    return false;
                Q_ASSERT_X(!state->waiter, "Channel::next", "one consumer at a time");
                state->waiter = handle;
                id = ++state->waitId;
            }
            std::weak_ptr<State> weak = state;
            registration = token.onCancel([weak, id] {
                if (auto alive = weak.lock())
                    postWake(alive, id);
            });
            return true;
        }

        void await_resume() noexcept {}
    };

    std::shared_ptr<State> m_state;
};

} // namespace orvane

#include "OrvanePlatform/Sleep.h"

#include "OrvanePlatform/ThreadContext.h"

#include <coroutine>

namespace orvane {

namespace {

struct SleepState {
    std::coroutine_handle<> handle;
    bool done = false;
    std::unique_ptr<Clock::Alarm> alarm;
    // Last member, so it is unregistered first: its destructor waits for a
    // cancel() running on another thread before the rest goes away.
    CancellationToken::Registration registration;

    void finish()
    {
        if (done)
            return;
        done = true;
        // May destroy this state (the awaiter owns it); touch nothing after.
        handle.resume();
    }
};

class SleepAwaiter {
public:
    SleepAwaiter(Clock& clock, Clock::duration deadline, CancellationToken token)
        : m_clock(clock),
          m_deadline(deadline),
          m_token(std::move(token))
    {
    }

    bool await_ready() const noexcept { return false; }

    void await_suspend(std::coroutine_handle<> handle)
    {
        m_state = std::make_shared<SleepState>();
        m_state->handle = handle;
        SleepState* state = m_state.get();
        m_state->alarm = m_clock.arm(m_deadline, [state] { state->finish(); });
        std::weak_ptr<SleepState> weak = m_state;
        m_state->registration = m_token.onCancel(threadContext(), [weak] {
            if (auto alive = weak.lock())
                alive->finish();
        });
    }

    void await_resume() const { m_token.throwIfCancelled(); }

private:
    Clock& m_clock;
    Clock::duration m_deadline;
    CancellationToken m_token;
    std::shared_ptr<SleepState> m_state;
};

} // namespace

QCoro::Task<void> sleepUntil(Clock& clock, Clock::duration deadline, CancellationToken token)
{
    token.throwIfCancelled();
    if (clock.now() >= deadline)
        co_return;
    // Constructed, never aggregate-initialised: g++ 12 destroys an
    // aggregate-initialised awaiter temporary twice.
    co_await SleepAwaiter(clock, deadline, token);
}

QCoro::Task<void> sleep(Clock& clock, Clock::duration duration, CancellationToken token)
{
    return sleepUntil(clock, clock.now() + duration, std::move(token));
}

} // namespace orvane

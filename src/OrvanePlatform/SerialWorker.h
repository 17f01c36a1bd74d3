#pragma once

#include "OrvanePlatform/ThreadContext.h"

#include <QCoro/QCoroTask>
#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QThread>

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace orvane {

// One worker thread that runs submitted jobs one at a time, in the order
// they were submitted, like a serial dispatch queue. Used to keep blocking
// work (a database, a file) off the main thread while keeping it ordered.
//  - run(fn) queues fn and returns a task that resumes on the awaiting
//    thread's event loop with fn's result, or rethrows what fn threw.
//  - runSync(fn) queues fn behind the others and blocks until it is done.
//  - Both run fn inline when called from the worker thread itself, so a job
//    may call back into the worker without deadlocking.
// The destructor lets every queued job finish, then stops the thread.
class SerialWorker {
public:
    explicit SerialWorker(const QString& name = QStringLiteral("SerialWorker"));
    ~SerialWorker();
    SerialWorker(const SerialWorker&) = delete;
    SerialWorker& operator=(const SerialWorker&) = delete;

    bool isWorkerThread() const;
    QThread* thread() const { return m_thread.get(); }

    template <typename F>
    using ResultOf = std::invoke_result_t<std::decay_t<F>&>;

    template <typename F>
    QCoro::Task<ResultOf<F>> run(F fn)
    {
        using R = ResultOf<F>;
        if (isWorkerThread()) {
            if constexpr (std::is_void_v<R>) {
                fn();
                co_return;
            } else {
                co_return fn();
            }
        }
        auto outcome = std::make_shared<Outcome<R>>();
        co_await JobAwaiter<F, R>(this, std::move(fn), outcome);
        co_return outcome->take();
    }

    template <typename F>
    ResultOf<F> runSync(F fn)
    {
        using R = ResultOf<F>;
        if (isWorkerThread())
            return fn();
        Outcome<R> outcome;
        QMetaObject::invokeMethod(
            m_context, [&outcome, &fn] { outcome.capture(fn); }, Qt::BlockingQueuedConnection);
        return outcome.take();
    }

private:
    template <typename R>
    struct Outcome {
        std::conditional_t<std::is_void_v<R>, bool, std::optional<R>> value{};
        std::exception_ptr error;

        template <typename F>
        void capture(F& fn) noexcept
        {
            try {
                if constexpr (std::is_void_v<R>)
                    fn();
                else
                    value.emplace(fn());
            } catch (...) {
                error = std::current_exception();
            }
        }

        R take()
        {
            if (error)
                std::rethrow_exception(error);
            if constexpr (!std::is_void_v<R>)
                return std::move(*value);
        }
    };

    // Has a constructor on purpose: g++ 12 destroys an aggregate-initialised
    // awaiter temporary twice.
    template <typename F, typename R>
    class JobAwaiter {
    public:
        JobAwaiter(SerialWorker* w, F f, std::shared_ptr<Outcome<R>> o) : worker(w), fn(std::move(f)), outcome(std::move(o)) {}

        SerialWorker* worker;
        F fn;
        std::shared_ptr<Outcome<R>> outcome;

        bool await_ready() const noexcept { return false; }

        void await_suspend(std::coroutine_handle<> handle)
        {
            // The awaiter (and fn) stays alive in the suspended frame until
            // the job has resumed it, so the job may refer to it.
            QObject* const home = threadContext();
            JobAwaiter* self = this;
            worker->post([self, home, handle] {
                self->outcome->capture(self->fn);
                QMetaObject::invokeMethod(
                    home, [handle] { handle.resume(); }, Qt::QueuedConnection);
            });
        }

        void await_resume() noexcept {}
    };

    void post(std::function<void()> job);

    std::unique_ptr<QThread> m_thread;
    // Lives on the worker thread; jobs are queued calls to it, and Qt keeps
    // queued calls to one receiver in order.
    QObject* m_context = nullptr;
};

} // namespace orvane

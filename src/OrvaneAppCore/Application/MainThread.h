#pragma once

#include <QCoro/QCoroTask>
#include <QMetaObject>
#include <QObject>

#include <utility>

namespace orvane {

// Runs the work on the receiver's thread, from the event loop: a line that
// a service logs from another thread reaches the log on the main thread.
template <typename Work>
void onMainThread(QObject* receiver, Work work)
{
    QMetaObject::invokeMethod(receiver, std::move(work), Qt::QueuedConnection);
}

// What a hook returns once the object it would call is gone.
inline QCoro::Task<void> nothingToDo()
{
    co_return;
}

} // namespace orvane

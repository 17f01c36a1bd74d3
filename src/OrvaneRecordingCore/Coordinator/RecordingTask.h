#pragma once

#include "OrvanePlatform/CancellationToken.h"
#include "OrvanePlatform/Channel.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

namespace orvane {

// One of a recording's background loops: started at once, cancelled through
// its token, and awaitable until it has really ended, so a stop can let a
// loop finish its stream instead of cutting it off. Dropping the handle does
// not cancel the loop. Main thread only.
class RecordingTask {
public:
    using Work = std::function<QCoro::Task<void>(CancellationToken)>;

    static std::shared_ptr<RecordingTask> start(Work work);

    void cancel() const { m_token.cancel(); }
    bool isFinished() const { return m_done.isFinished(); }
    // Returns once the loop has ended, whether by itself or cancelled.
    QCoro::Task<void> finished() const;

private:
    RecordingTask() = default;
    static QCoro::Task<void> drive(Work work, CancellationToken token, Channel<bool> done);

    CancellationToken m_token;
    Channel<bool> m_done;
};

} // namespace orvane

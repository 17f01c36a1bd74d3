#pragma once

#include "OrvaneRecordingCore/Capture/RecordingCaptureStarting.h"

#include <QList>
#include <QString>

#include <exception>
#include <tuple>

namespace orvane::test {

// Stands in for the coordinator: the starters' only use of it is this one
// call, whose outcome the test decides.
struct CaptureStarterProbe final : RecordingCaptureStarting {
    QList<std::tuple<QString, QString, double>> calls;
    std::exception_ptr failure;

    using RecordingCaptureStarting::startCapture;
    QCoro::Task<void> startCapture(QString sessionID, QString inputID, double elapsedOffset) override
    {
        calls.append({sessionID, inputID, elapsedOffset});
        if (failure)
            std::rethrow_exception(failure);
        co_return;
    }
};

} // namespace orvane::test

/*
 * Adds a routine to the quick start by passing the routine's application as its beforeCapture
 * step. The quick starter creates the session and input, calls back here, starts capture and
 * deletes the session on failure. The step leaves its outcome in two locals of start, from which
 * the result is built once the quick start has returned.
 */
#include "OrvaneRecordingCore/Starters/RoutineRecordingStarter.h"

#include "OrvaneClient/Api/DravikClient.h"
#include "OrvanePlatform/OrvaneError.h"
#include "OrvaneRecordingCore/Starters/QuickRecordingStarter.h"

#include <exception>

namespace orvane {

namespace {
StartedRoutineRecording startedRecording(const QString& sessionID, const QString& inputID, bool applied,
                                         const QList<RoutineApplyResult>& applyResults)
{
    StartedRoutineRecording started{sessionID, inputID, std::nullopt};
    // An applied routine without results gives an empty list, one that failed gives no list, so
    // callers can tell the two apart.
    if (applied)
        started.applyResults = applyResults;
    return started;
}
} // namespace

RoutineRecordingStarter::RoutineRecordingStarter(DravikClient& client, RecordingCaptureStarting& capture, InputOrigin origin,
                                                 Log log, Hooks hooks)
    : m_client(client),
      m_capture(capture),
      m_origin(origin),
      m_log(std::move(log)),
      m_hooks(std::move(hooks))
{
}

QCoro::Task<StartedRoutineRecording> RoutineRecordingStarter::start(QString routineID)
{
    // Plain locals rather than an optional: the frame keeps no optional
    // across the awaits below.
    QList<RoutineApplyResult> applyResults;
    bool applied = false;
    QuickRecordingStarter::Steps steps;
    // The reference captures point into this coroutine's frame, which stays alive because the
    // quick start is awaited below. The closure must outlive its own awaits too, and does so
    // inside the steps held by the quick start's frame.
    steps.beforeCapture = [&](QString sessionID, QString inputID) -> QCoro::Task<void> {
        if (m_log)
            m_log(QStringLiteral("created session=%1 input=%2").arg(sessionID, inputID));
        try {
            applyResults = co_await m_client.applyRoutine(routineID, sessionID);
            applied = true;
        } catch (const std::exception& error) {
            // A routine that cannot be applied does not stop the recording.
            if (m_log)
                m_log(QStringLiteral("applyRoutine failed: ") + describeError(error));
        }
        // Stands outside the try: an exception from this hook, unlike one from applyRoutine, fails
        // the start and deletes the session.
        if (applied && m_hooks.applied)
            m_hooks.applied(sessionID, applyResults);
    };
    steps.orphanDeleted = m_hooks.orphanDeleted;

    QuickRecordingStarter recording(m_client, m_capture, m_origin);
    const StartedQuickRecording started = co_await recording.start(std::move(steps));
    co_return startedRecording(started.sessionID, started.inputID, applied, applyResults);
}

} // namespace orvane

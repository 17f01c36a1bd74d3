#include "OrvaneRecordingCore/Starters/RoutineRecordingStarter.h"

#include "OrvaneClient/Api/DravikClient.h"
#include "OrvanePlatform/OrvaneError.h"
#include "OrvaneRecordingCore/Capture/RecordingCaptureStarting.h"
#include "OrvaneRecordingCore/Starters/OrphanSession.h"

#include <exception>

namespace orvane {

namespace {
const QString kLanguage = QStringLiteral("no");

StartedRoutineRecording startedRecording(const QString& sessionID, const QString& inputID, bool applied,
                                         const QList<RoutineApplyResult>& applyResults)
{
    StartedRoutineRecording started{sessionID, inputID, std::nullopt};
    if (applied)
        started.applyResults = applyResults;
    return started;
}
} // namespace

RoutineRecordingStarter::RoutineRecordingStarter(DravikClient& client, RecordingCaptureStarting& capture, InputOrigin origin,
                                                 Log log)
    : m_client(client),
      m_capture(capture),
      m_origin(origin),
      m_log(std::move(log))
{
}

QCoro::Task<StartedRoutineRecording> RoutineRecordingStarter::start(QString routineID)
{
    CreateSessionBody body;
    body.language = kLanguage;
    const SessionSummary session = co_await m_client.createSession(body);

    std::exception_ptr failure;
    QString inputID;
    try {
        const InputSummary input = co_await m_client.createInput(session.id, std::nullopt, m_origin, kLanguage);
        inputID = input.id;
    } catch (...) {
        failure = std::current_exception();
    }

    // Plain locals rather than an optional: the frame keeps no optional
    // across the awaits below.
    QList<RoutineApplyResult> applyResults;
    bool applied = false;
    if (!failure) {
        QString applyFailure;
        try {
            applyResults = co_await m_client.applyRoutine(routineID, session.id);
            applied = true;
        } catch (const std::exception& error) {
            applyFailure = describeError(error);
        }
        // A routine that cannot be applied does not stop the recording.
        if (!applied && m_log)
            m_log(QStringLiteral("applyRoutine failed: ") + applyFailure);
        try {
            co_await m_capture.startCapture(session.id, inputID);
        } catch (...) {
            failure = std::current_exception();
        }
    }

    if (failure) {
        co_await deleteOrphanSession(m_client, session.id);
        std::rethrow_exception(failure);
    }
    co_return startedRecording(session.id, inputID, applied, applyResults);
}

} // namespace orvane

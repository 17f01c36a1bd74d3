/*
 * Runs a start as a chain of awaited steps: session, input, the caller's optional step, then
 * capture. A failure after the session exists is stored, the session is deleted, the caller's hook
 * is told, and the same exception is rethrown. The caller therefore gets either both ids or an
 * error.
 */
#include "OrvaneRecordingCore/Starters/QuickRecordingStarter.h"

#include "OrvaneClient/Api/DravikClient.h"
#include "OrvaneRecordingCore/Capture/RecordingCaptureStarting.h"
#include "OrvaneRecordingCore/Starters/OrphanSession.h"

#include <exception>

namespace orvane {

namespace {
const QString kLanguage = QStringLiteral("no");
}

QuickRecordingStarter::QuickRecordingStarter(DravikClient& client, RecordingCaptureStarting& capture, InputOrigin origin)
    : m_client(client),
      m_capture(capture),
      m_origin(origin)
{
}

QCoro::Task<StartedQuickRecording> QuickRecordingStarter::start(Steps steps)
{
    CreateSessionBody body;
    body.language = kLanguage;
    const SessionSummary session = co_await m_client.createSession(body);

    // Carries the exception out of the catch handler, where co_await is not allowed, to the
    // deletion below.
    std::exception_ptr failure;
    QString inputID;
    try {
        const InputSummary input = co_await m_client.createInput(session.id, std::nullopt, m_origin, kLanguage);
        inputID = input.id;
        if (steps.beforeCapture)
            co_await steps.beforeCapture(session.id, inputID);
        // Comes last, so an exception from beforeCapture means capture is never started.
        co_await m_capture.startCapture(session.id, inputID);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        co_await deleteOrphanSession(m_client, session.id);
        if (steps.orphanDeleted)
            steps.orphanDeleted(session.id);
        std::rethrow_exception(failure);
    }
    co_return StartedQuickRecording{session.id, inputID};
}

} // namespace orvane

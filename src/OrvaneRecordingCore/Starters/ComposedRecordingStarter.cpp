/*
 * Builds a recording step by step on the server and then starts capture, awaiting each step before
 * the next because the later ones need the session or input id. The composing view's session id is
 * cleared, set once the session exists, and cleared again on failure. An exception after the
 * session's creation leads to its deletion and then reaches the caller unchanged.
 */
#include "OrvaneRecordingCore/Starters/ComposedRecordingStarter.h"

#include "OrvaneClient/Api/DravikClient.h"
#include "OrvaneClient/Wire/ComposedRecordingFields.h"
#include "OrvaneRecordingCore/Capture/RecordingCaptureStarting.h"
#include "OrvaneRecordingCore/Starters/OrphanSession.h"

#include <exception>

namespace orvane {

namespace {
const QString kLanguage = QStringLiteral("no");
}

ComposedRecordingStarter::ComposedRecordingStarter(DravikClient& client, RecordingCaptureStarting& capture, InputOrigin origin,
                                                   SetComposerSessionID setComposerSessionID,
                                                   OnTemplatesAttached onTemplatesAttached, OnOrphanDeleted onOrphanDeleted,
                                                   Log log)
    : m_client(client),
      m_capture(capture),
      m_origin(origin),
      m_setComposerSessionID(std::move(setComposerSessionID)),
      m_onTemplatesAttached(std::move(onTemplatesAttached)),
      m_onOrphanDeleted(std::move(onOrphanDeleted)),
      m_log(std::move(log))
{
}

QCoro::Task<StartedComposedRecording> ComposedRecordingStarter::start(std::optional<QString> title, QList<UserTemplate> templates,
                                                                      QMap<QString, FieldValue> fieldValues)
{
    // Cleared before the first await, so the view holds no earlier id while the session is being
    // created or if that creation throws.
    if (m_setComposerSessionID)
        m_setComposerSessionID(std::nullopt);
    CreateSessionBody body;
    body.title = title;
    body.language = kLanguage;
    body.fields = ComposedRecordingFields::compose(fieldValues, templates);
    // Outside the try below: when this throws there is no session to delete, and the error goes
    // straight to the caller.
    const SessionSummary session = co_await m_client.createSession(body);
    if (m_setComposerSessionID)
        m_setComposerSessionID(session.id);

    // C++ forbids co_await in a catch handler, so the exception is kept here and the deletion
    // awaited after the handler has ended.
    std::exception_ptr failure;
    QString inputID;
    try {
        // Templates are attached one at a time in list order; the first failure skips the rest,
        // the input and the capture.
        for (const UserTemplate& chosen : templates)
            co_await m_client.attachTemplate(session.id, chosen.id, QString::fromLatin1(generationMode));
        if (m_onTemplatesAttached)
            m_onTemplatesAttached(session.id, templates);
        const InputSummary input = co_await m_client.createInput(session.id, std::nullopt, m_origin, kLanguage);
        inputID = input.id;
        if (m_log)
            m_log(QStringLiteral("created composed session=") + session.id + QStringLiteral(" input=") + inputID);
        co_await m_capture.startCapture(session.id, inputID);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // This swallows its own error, so a failed deletion cannot replace the stored exception.
        co_await deleteOrphanSession(m_client, session.id);
        if (m_onOrphanDeleted)
            m_onOrphanDeleted(session.id);
        if (m_setComposerSessionID)
            m_setComposerSessionID(std::nullopt);
        if (m_log)
            m_log(QStringLiteral("deleted orphaned session=") + session.id + QStringLiteral(" after start failure"));
        std::rethrow_exception(failure);
    }
    co_return StartedComposedRecording{session.id, inputID};
}

} // namespace orvane

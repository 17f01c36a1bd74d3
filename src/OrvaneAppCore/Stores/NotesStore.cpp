/*
 * Forwards work on sessions, inputs and notes to the client as coroutines. Reads await the answer
 * and hand it back, simple logged changes go through loggedOnSuccess(), and both ways of adding
 * templates share attachTemplates(). The store may be destroyed while a request is awaited, so
 * code that touches a member afterwards first checks a QPointer taken before the await. An id that
 * is still needed after a request is copied into it, not moved.
 */
#include "OrvaneAppCore/Stores/NotesStore.h"

#include "OrvaneClient/Api/DravikClient.h"
#include "OrvaneClient/Api/ErrorPresentation.h"
#include "OrvaneClient/Delivery/SessionDeliveryTracking.h"
#include "OrvaneClient/Templates/TemplateSchemaMerge.h"
#include "OrvanePlatform/Clock.h"
#include "OrvanePlatform/SystemClock.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSet>

using namespace Qt::StringLiterals;

namespace orvane {

namespace {

// The generation mode of every note the notes store asks for.
const QString autoIfReady = u"auto_if_ready"_s;

} // namespace

const QString NotesStore::missingRecordingMessage =
    QCoreApplication::translate("NotesStore", "Fant ikke opptaket som skal avsluttes.");

QString AddNoteFromTemplateError::description() const
{
    return QCoreApplication::translate("AddNoteFromTemplateError", "Fikk ikke opprettet notatet — prøv igjen.");
}

// The log must hold a callable, because it is called without a check; only deliveryTracking is
// tested for null before use.
NotesStore::NotesStore(DravikClient& client, SessionDeliveryTracking* deliveryTracking, Log log, const Clock& wallClock,
                       QObject* parent)
    : QObject(parent),
      m_client(client),
      m_deliveryTracking(deliveryTracking),
      m_log(std::move(log)),
      m_wallClock(wallClock)
{
}

// The request and the line are taken by value, so the coroutine owns them for as long as it is
// suspended. A failed request throws out of the await, which skips the log line and hands the
// error to the caller.
QCoro::Task<void> NotesStore::loggedOnSuccess(QCoro::Task<void> request, QString line)
{
    const QPointer self(this);
    co_await std::move(request);
    if (self)
        m_log(line);
}

QCoro::Task<QList<SessionInput>> NotesStore::sessionInputs(QString sessionID)
{
    co_return co_await m_client.listSessionInputs(std::move(sessionID));
}

QCoro::Task<SessionDetail> NotesStore::sessionDetail(QString sessionID)
{
    co_return co_await m_client.fetchSessionDetail(std::move(sessionID));
}

QCoro::Task<QList<UserTemplate>> NotesStore::allTemplates()
{
    co_return co_await m_client.listUserTemplates();
}

QCoro::Task<QList<TranscriptSegment>> NotesStore::transcript(QString inputID)
{
    co_return co_await m_client.listTranscriptSegments(std::move(inputID));
}

QCoro::Task<QUrl> NotesStore::audioURL(QString inputID, bool download)
{
    // Only the address is handed on; the rest of the client's answer is dropped here.
    const AudioDownloadURL address = co_await m_client.fetchAudioDownloadURL(std::move(inputID), download);
    co_return address.url;
}

QCoro::Task<QByteArray> NotesStore::exportNotePDF(QString noteID)
{
    const QPointer self(this);
    QByteArray pdf = co_await m_client.exportNotePDF(noteID);
    // If the store is gone by now, only the log line is lost: the PDF is a local and still reaches
    // the caller.
    if (self)
        m_log(u"export pdf note="_s + noteID);
    co_return pdf;
}

QCoro::Task<QByteArray> NotesStore::exportSharedNotePDF(QString noteID)
{
    const QPointer self(this);
    QByteArray pdf = co_await m_client.exportSharedNotePDF(noteID);
    if (self)
        m_log(u"export shared pdf note="_s + noteID);
    co_return pdf;
}

QCoro::Task<void> NotesStore::setSessionTitle(QString sessionID, QString title)
{
    co_await m_client.renameSession(std::move(sessionID), std::move(title));
}

QCoro::Task<void> NotesStore::updateSessionFields(QString sessionID, QMap<QString, FieldValue> fields)
{
    co_await m_client.updateSessionFields(std::move(sessionID), std::move(fields));
}

QCoro::Task<void> NotesStore::deleteSession(QString sessionID)
{
    const QPointer self(this);
    co_await m_client.deleteSession(sessionID);
    if (!self)
        co_return;
    // Runs only after the server accepted the deletion. When the request throws, the session stays
    // tracked, so delivery goes on waiting for its notes.
    if (m_deliveryTracking)
        m_deliveryTracking->untrack(sessionID);
    m_log(u"deleted session="_s + sessionID);
}

QCoro::Task<void> NotesStore::restoreSession(QString sessionID)
{
    // Not a coroutine itself: it returns the helper's task. The id is copied into the request
    // because the log line reads it too, and the order in which two arguments are evaluated is
    // unspecified, so a move could leave the line without its id.
    return loggedOnSuccess(m_client.restoreSession(sessionID), u"restored session="_s + sessionID);
}

// Saves the fields, requests the notes, then updates the tracking, in that order. An error at any
// request ends the sequence: if saving the fields fails, no template is attached, and if the
// second of three attachments fails, the first has already been made but nothing is tracked.
QCoro::Task<QList<NoteSummary>> NotesStore::attachTemplates(QString sessionID, std::optional<QString> title,
                                                            QList<UserTemplate> templates, QMap<QString, FieldValue> fields)
{
    const QPointer self(this);
    // Taken before the first await so that the requests below go on without reading a member, even
    // if the store is destroyed in between.
    DravikClient& client = m_client;

    // File, audio and document fields are no part of the merged form, so
    // they are never sent.
    QSet<QString> formKeys;
    for (const SchemaFieldEntry& entry : TemplateSchemaMerge::mergedEntries(templates))
        formKeys.insert(entry.key);
    // If the forms hold the keys a and b and the caller passes a and c, only a is sent. If nothing
    // is left, the update request is skipped altogether.
    fields.removeIf([&formKeys](const auto& field) { return !formKeys.contains(field.key()); });
    if (!fields.isEmpty())
        co_await client.updateSessionFields(sessionID, fields);

    QList<NoteSummary> notes;
    // One request at a time, so the notes come back in the order of the templates.
    for (const UserTemplate& userTemplate : std::as_const(templates))
        notes.append(co_await client.attachTemplate(sessionID, userTemplate.id, autoIfReady));

    if (self && m_deliveryTracking) {
        QMap<QString, QString> names;
        for (const UserTemplate& userTemplate : std::as_const(templates))
            names.insert(userTemplate.id, userTemplate.name);
        // The names are handed over before the session is tracked. The count is the number of
        // templates passed in, so a template listed twice counts twice, though it has one entry in
        // the map of names.
        m_deliveryTracking->mergeTemplateNames(names);
        m_deliveryTracking->track(sessionID, title, SystemClock::toDateTime(m_wallClock.now()), int(templates.size()),
                                  std::nullopt);
    }
    co_return notes;
}

QCoro::Task<void> NotesStore::applyTemplates(QString sessionID, std::optional<QString> title, QList<UserTemplate> templates,
                                             QMap<QString, FieldValue> fields)
{
    // Returns before attachTemplates(), which would otherwise save the fields and track the
    // session with a count of zero.
    if (templates.isEmpty())
        co_return;
    const QPointer self(this);
    // Read before the list is moved into the call below, after which its size can no longer be
    // relied on.
    const qsizetype count = templates.size();
    co_await attachTemplates(sessionID, std::move(title), std::move(templates), std::move(fields));
    if (self)
        m_log(u"assigned %1 template(s) to session=%2"_s.arg(QString::number(count), sessionID));
}

QCoro::Task<QString> NotesStore::addNoteFromTemplate(QString sessionID, UserTemplate userTemplate,
                                                     QMap<QString, FieldValue> fields)
{
    const QPointer self(this);
    // Copied before the template is moved into the list, since the log line needs it later.
    const QString templateID = userTemplate.id;
    QList<UserTemplate> templates{std::move(userTemplate)};
    const QList<NoteSummary> notes = co_await attachTemplates(sessionID, std::nullopt, std::move(templates), std::move(fields));
    if (self)
        m_log(u"added note from template=%1 to session=%2"_s.arg(templateID, sessionID));
    // attachTemplates() adds one note per template, so one is expected here; the check keeps
    // first() from being called on an empty list.
    if (notes.isEmpty())
        throw AddNoteFromTemplateError(AddNoteFromTemplateError::Kind::noNoteReturned);
    co_return notes.first().id;
}

QCoro::Task<void> NotesStore::retryInput(QString inputID)
{
    return loggedOnSuccess(m_client.retryInput(inputID), u"retry transcription input="_s + inputID);
}

QCoro::Task<void> NotesStore::finalizeInput(QString inputID)
{
    return loggedOnSuccess(m_client.finalizeInput(inputID), u"finalized input="_s + inputID);
}

QCoro::Task<FinalizeRecordingOutcome> NotesStore::finalizePrimaryRecording(SessionListItem session)
{
    if (!session.primaryInput)
        co_return FinalizeRecordingOutcome::failed(missingRecordingMessage);
    // The await must stay inside the try, because that is where the request's error is thrown.
    // Returning the task instead would let the error escape to the caller.
    try {
        co_await finalizeInput(session.primaryInput->id);
    } catch (const std::exception& error) {
        co_return FinalizeRecordingOutcome::failed(ErrorPresentation::message(error));
    }
    co_return FinalizeRecordingOutcome::finalized();
}

QCoro::Task<void> NotesStore::regenerateNote(QString noteID)
{
    return loggedOnSuccess(m_client.generateNote(noteID), u"retry note generation note="_s + noteID);
}

QCoro::Task<void> NotesStore::deleteNote(QString noteID)
{
    return loggedOnSuccess(m_client.deleteNote(noteID), u"deleted note="_s + noteID);
}

QCoro::Task<void> NotesStore::setNoteStatus(QString noteID, NoteStatus status)
{
    return loggedOnSuccess(m_client.updateNoteStatus(noteID, status), u"set note=%1 status=%2"_s.arg(noteID, status.rawValue()));
}

} // namespace orvane

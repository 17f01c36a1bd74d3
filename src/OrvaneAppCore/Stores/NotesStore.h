#pragma once

#include "OrvaneClient/Templates/FieldValue.h"
#include "OrvaneClient/Templates/UserTemplate.h"
#include "OrvaneClient/Wire/NoteStatus.h"
#include "OrvaneClient/Wire/NoteSummary.h"
#include "OrvaneClient/Wire/SessionDetail.h"
#include "OrvaneClient/Wire/SessionInput.h"
#include "OrvaneClient/Wire/SessionListItem.h"
#include "OrvaneClient/Wire/TranscriptSegment.h"
#include "OrvanePlatform/OrvaneError.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace orvane {

class Clock;
class DravikClient;
class SessionDeliveryTracking;

// How finalizing a session's recording ended.
struct FinalizeRecordingOutcome {
    enum class Kind { failed, finalized };

    Kind kind = Kind::finalized;
    // Of failed: the Norwegian sentence for the user.
    QString message;

    static FinalizeRecordingOutcome failed(QString message) { return {Kind::failed, std::move(message)}; }
    static FinalizeRecordingOutcome finalized() { return {Kind::finalized, {}}; }

    friend bool operator==(const FinalizeRecordingOutcome&, const FinalizeRecordingOutcome&) = default;
};

class AddNoteFromTemplateError : public OrvaneError {
public:
    enum class Kind { noNoteReturned };

    explicit AddNoteFromTemplateError(Kind kind = Kind::noNoteReturned) : m_kind(kind) {}

    Kind kind() const { return m_kind; }
    QString description() const override;

private:
    Kind m_kind;
};

// The one object through which the views act on sessions, inputs and notes.
// It keeps no copy of what it fetches: the caller holds the results. Every
// operation passes the client's error on unchanged and writes its log line
// only after the back-end accepted the request. Attaching templates and
// deleting a session also tell local delivery.
//
// One per process, not bound to an organisation: the client carries the
// active one in its requests. Main thread only.
class NotesStore : public QObject {
    Q_OBJECT

public:
    using Log = std::function<void(const QString&)>;

    // deliveryTracking may be null: then no local bookkeeping is done. The
    // client, the tracking and wallClock (which dates tracked sessions) must
    // outlive the store.
    NotesStore(DravikClient& client, SessionDeliveryTracking* deliveryTracking, Log log, const Clock& wallClock,
               QObject* parent = nullptr);

    // Reading.
    QCoro::Task<QList<SessionInput>> sessionInputs(QString sessionID);
    QCoro::Task<SessionDetail> sessionDetail(QString sessionID);
    // Each input schema in the server's field order.
    QCoro::Task<QList<UserTemplate>> allTemplates();
    QCoro::Task<QList<TranscriptSegment>> transcript(QString inputID);
    // An address for saving the file when download, for playing otherwise.
    QCoro::Task<QUrl> audioURL(QString inputID, bool download);
    QCoro::Task<QByteArray> exportNotePDF(QString noteID);
    QCoro::Task<QByteArray> exportSharedNotePDF(QString noteID);

    // Changing a session. Titles reach here one at a time through the
    // owner of a SessionTitleSaveQueue.
    QCoro::Task<void> setSessionTitle(QString sessionID, QString title);
    QCoro::Task<void> updateSessionFields(QString sessionID, QMap<QString, FieldValue> fields);
    // Into the trash; local delivery stops waiting for the session's notes.
    QCoro::Task<void> deleteSession(QString sessionID);
    QCoro::Task<void> restoreSession(QString sessionID);
    // Writes the fields that the templates' forms hold, then asks for one
    // note per template. No templates: nothing happens.
    QCoro::Task<void> applyTemplates(QString sessionID, std::optional<QString> title, QList<UserTemplate> templates,
                                     QMap<QString, FieldValue> fields);
    // The new note's id.
    QCoro::Task<QString> addNoteFromTemplate(QString sessionID, UserTemplate userTemplate, QMap<QString, FieldValue> fields);

    // Inputs and notes.
    QCoro::Task<void> retryInput(QString inputID);
    QCoro::Task<void> finalizeInput(QString inputID);
    // Never throws: a failure becomes the user's sentence.
    QCoro::Task<FinalizeRecordingOutcome> finalizePrimaryRecording(SessionListItem session);
    QCoro::Task<void> regenerateNote(QString noteID);
    QCoro::Task<void> deleteNote(QString noteID);
    QCoro::Task<void> setNoteStatus(QString noteID, NoteStatus status);

    static const QString missingRecordingMessage;

private:
    // Awaits the request and writes the line once the back-end accepted it.
    QCoro::Task<void> loggedOnSuccess(QCoro::Task<void> request, QString line);
    QCoro::Task<QList<NoteSummary>> attachTemplates(QString sessionID, std::optional<QString> title,
                                                    QList<UserTemplate> templates, QMap<QString, FieldValue> fields);

    DravikClient& m_client;
    SessionDeliveryTracking* m_deliveryTracking;
    Log m_log;
    const Clock& m_wallClock;
};

} // namespace orvane

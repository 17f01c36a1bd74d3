/*
 * Reads, generates, updates, exports and deletes notes, and fetches the transcript segments and
 * audio link of an input. Most paths start from the note id, but transcripts and audio are
 * addressed by input and renaming goes through the session. Status and title changes ignore the
 * answer, and PDF exports return raw bytes.
 */
#include "OrvaneClient/Api/DravikClient.h"

#include "OrvaneClient/Wire/UpdateNoteTitleBody.h"

#include <QJsonObject>

namespace orvane {

namespace {
QString notePath(const QString& noteID)
{
    return QStringLiteral("/api/notes/") + DravikClient::pathSegment(noteID);
}

// The input calls have their own copy of this helper. The unnamed namespace keeps the two apart at
// link time, so a change to the path has to be made in both.
QString inputPath(const QString& inputID, const char* suffix)
{
    return QStringLiteral("/api/notes/inputs/") + DravikClient::pathSegment(inputID) + QLatin1String(suffix);
}
} // namespace

QCoro::Task<NoteContent> DravikClient::fetchNote(QString noteID)
{
    const QString path = notePath(noteID);
    co_return decoded<NoteContent>(co_await get(path));
}

QCoro::Task<void> DravikClient::generateNote(QString noteID)
{
    const QString path = notePath(noteID) + QStringLiteral("/generate");
    try {
        co_await postIgnoringAnswer(path, QJsonObject{});
    } catch (const APIError& error) {
        // A 409 counts as success, so the caller cannot tell it from a request that was accepted.
        // The kind is checked too because the status has meaning just for http errors. A 500 or a
        // timeout is rethrown unchanged.
        if (error.kind() != APIError::Kind::http || error.status() != 409)
            throw;
    }
}

QCoro::Task<void> DravikClient::updateNoteStatus(QString noteID, NoteStatus status)
{
    const QString path = notePath(noteID);
    const QJsonObject body{{QStringLiteral("status"), status.rawValue()}};
    co_await patchIgnoringAnswer(path, body);
}

QCoro::Task<void> DravikClient::deleteNote(QString noteID)
{
    const QString path = notePath(noteID);
    co_await deleteResource(path);
}

QCoro::Task<void> DravikClient::renameNote(QString sessionID, QString noteID, QString customTitle)
{
    // Each id is encoded on its own, which leaves the slashes between the segments intact.
    const QString path =
        QStringLiteral("/api/sessions/") + pathSegment(sessionID) + QStringLiteral("/notes/") + pathSegment(noteID);
    const QJsonObject body = UpdateNoteTitleBody{std::move(customTitle)}.toJson();
    co_await patchIgnoringAnswer(path, body);
}

QCoro::Task<QList<TranscriptSegment>> DravikClient::listTranscriptSegments(QString inputID)
{
    const QString path = inputPath(inputID, "/transcripts");
    co_return decodedList<TranscriptSegment>(co_await get(path));
}

QCoro::Task<AudioDownloadURL> DravikClient::fetchAudioDownloadURL(QString inputID, bool asAttachment)
{
    const QString path = inputPath(inputID, "/download-url");
    QueryItems query;
    // Without the attachment flag the query stays empty and the request names no disposition.
    if (asAttachment)
        query.append({QStringLiteral("disposition"), QStringLiteral("attachment")});
    co_return decoded<AudioDownloadURL>(co_await get(path, std::move(query)));
}

QCoro::Task<QByteArray> DravikClient::exportNotePDF(QString noteID)
{
    const QString path = notePath(noteID) + QStringLiteral("/export-pdf");
    co_return co_await getData(path, "application/pdf");
}

QCoro::Task<QByteArray> DravikClient::exportSharedNotePDF(QString sharedID)
{
    // A shared note is addressed by its shared id under a separate path, so notePath does not fit
    // here.
    const QString path = QStringLiteral("/api/notes/shared/") + pathSegment(sharedID) + QStringLiteral("/export-pdf");
    co_return co_await getData(path, "application/pdf");
}

} // namespace orvane

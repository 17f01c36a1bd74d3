/*
 * Moves sessions between folders and makes new folders for them. A new folder takes two steps:
 * requestNewFolder() keeps the session, which opens the sheet, and confirmNewFolder() releases it
 * and passes its id on with the name. A failure to create is kept as text until
 * clearFolderError(), or until a later failure replaces it.
 */
#include "NotesList/NotesListFiling.h"

#include "OrvaneAppCore/Application/AppViewModel.h"
#include "OrvaneAppCore/Application/FolderChoice.h"
#include "OrvaneClient/Presentation/FolderErrorText.h"

#include <QPointer>
#include <QVariantMap>

using namespace Qt::StringLiterals;

namespace orvane {

const QString NotesListFiling::newFolderTitle = u"Ny mappe"_s;
const QString NotesListFiling::folderErrorTitle = u"Kunne ikke opprette mappe"_s;

NotesListFiling::NotesListFiling(AppViewModel& model, const SessionRowsModel& rows, QObject* parent)
    : QObject(parent),
      m_model(model),
      m_rows(rows)
{
}

QVariantList NotesListFiling::folderMenu() const
{
    const std::optional<FolderChoice>& choice = m_model.selectedFolder();
    QVariantList entries;
    for (const Folder& folder : m_model.folders()) {
        // Only a real folder choice leaves an entry out; with all folders or the unfiled sessions
        // shown, the whole list is offered.
        if (choice && choice->kind == FolderChoice::Kind::folder && choice->id == folder.id)
            continue;
        entries.append(QVariantMap{{u"id"_s, folder.id}, {u"name"_s, folder.name}});
    }
    return entries;
}

bool NotesListFiling::isFiled(const QString& sessionID) const
{
    const std::optional<SessionListItem> session = m_rows.item(sessionID);
    // A session that is not among the rows counts as not filed.
    return session && session->folderId.has_value();
}

void NotesListFiling::fileSession(const QString& sessionID, const QString& folderID)
{
    moveSession(sessionID, folderID.isEmpty() ? std::nullopt : std::optional(folderID));
}

// The parameters are copies because the coroutine may still be suspended after the caller's
// strings are gone.
QCoro::Task<void> NotesListFiling::moveSession(QString sessionID, std::optional<QString> folderID)
{
    try {
        co_await m_model.moveSession(sessionID, folderID);
    } catch (...) {
    }
}

void NotesListFiling::requestNewFolder(const QString& sessionID)
{
    // An unknown id leaves no session here, so the sheet's session id reads as empty and
    // confirmNewFolder() does nothing.
    m_newFolderSession = m_rows.item(sessionID);
    Q_EMIT newFolderSessionChanged();
}

void NotesListFiling::cancelNewFolder()
{
    m_newFolderSession.reset();
    Q_EMIT newFolderSessionChanged();
}

void NotesListFiling::confirmNewFolder(const QString& name)
{
    if (!m_newFolderSession)
        return;
    // Copied before the reset, which destroys the record.
    const QString sessionID = m_newFolderSession->id;
    m_newFolderSession.reset();
    Q_EMIT newFolderSessionChanged();
    // The sheet is closed by now, so a name of only white space ends it without a folder, while "
    // Arkiv " creates "Arkiv".
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return;
    createFolder(trimmed, sessionID);
}

QCoro::Task<void> NotesListFiling::createFolder(QString name, QString sessionID)
{
    // The sheet's owner may be gone when the answer comes; the error is then dropped.
    const QPointer<NotesListFiling> self(this);
    try {
        co_await m_model.createFolder(name, sessionID);
    } catch (...) {
        // The same words as the main window's folder alert.
        if (self) {
            self->m_folderError = folderErrorMessage(std::current_exception());
            Q_EMIT self->folderErrorChanged();
        }
    }
}

void NotesListFiling::clearFolderError()
{
    if (!m_folderError)
        return;
    m_folderError.reset();
    Q_EMIT folderErrorChanged();
}

} // namespace orvane

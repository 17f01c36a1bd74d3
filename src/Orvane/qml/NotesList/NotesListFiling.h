#pragma once

#include "NotesList/SessionRows.h"

#include "OrvaneClient/Wire/SessionListItem.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QVariantList>

#include <optional>

namespace orvane {

class AppViewModel;

// Filing a session from the notes list: into another folder, out of its
// folder, or into a new folder named in a sheet; and why a new folder was
// not made.
//
// The model and the rows must outlive it. Main thread only.
class NotesListFiling : public QObject {
    Q_OBJECT

public:
    static const QString newFolderTitle;
    static const QString folderErrorTitle;

    NotesListFiling(AppViewModel& model, const SessionRowsModel& rows, QObject* parent = nullptr);

    // The folders a session may go to: { id, name } of each but the one shown.
    QVariantList folderMenu() const;
    bool isFiled(const QString& sessionID) const;
    // An empty folder id takes the session out of its folder.
    void fileSession(const QString& sessionID, const QString& folderID);
    // A failed move leaves the row where it was until the next load.
    QCoro::Task<void> moveSession(QString sessionID, std::optional<QString> folderID);

    // The session whose new folder the sheet names.
    QString newFolderSessionIDText() const { return m_newFolderSession ? m_newFolderSession->id : QString(); }
    void requestNewFolder(const QString& sessionID);
    void cancelNewFolder();
    // The sheet's confirmation: the sheet is closed, then the folder made.
    void confirmNewFolder(const QString& name);
    QCoro::Task<void> createFolder(QString name, QString sessionID);
    QString folderErrorText() const { return m_folderError.value_or(QString()); }
    void clearFolderError();

Q_SIGNALS:
    void newFolderSessionChanged();
    void folderErrorChanged();

private:
    AppViewModel& m_model;
    const SessionRowsModel& m_rows;
    std::optional<SessionListItem> m_newFolderSession;
    std::optional<QString> m_folderError;
};

} // namespace orvane

#pragma once

#include "NotesList/NotesListDeletion.h"
#include "NotesList/NotesListFiling.h"
#include "NotesList/NotesListFilter.h"
#include "NotesList/NotesListLoader.h"
#include "NotesList/NotesListSelection.h"
#include "NotesList/SessionRows.h"

#include "OrvaneClient/Presentation/SessionScope.h"
#include "OrvaneClient/Wire/SessionListItem.h"
#include "OrvanePlatform/CancellationToken.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace orvane {

class AppViewModel;

// The notes section of the main window: the sessions of one folder choice,
// optionally only those that need the user, paged from the back-end and
// seeded from the organisation cache; the selection remembered per folder
// and filter; deletion, filing and the list's texts. Each of these is a part
// of its own; the view reaches them all here.
//
// Made by the application with its model, which must outlive it. Main
// thread only. While shown (between appear() and disappear()) it keeps the
// list fresh: once per folder, filter and sessions revision, and every four
// seconds while a listed session is still in progress.
class NotesHistoryModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application hands the notes list its model.")
    Q_PROPERTY(QAbstractItemModel* rows READ rows CONSTANT)
    Q_PROPERTY(QString selectedSessionID READ selectedSessionIDText WRITE selectText NOTIFY selectedSessionIDChanged)
    Q_PROPERTY(bool hasSelectedSession READ hasSelectedSession NOTIFY selectedSessionIDChanged)
    Q_PROPERTY(QString selectedTitle READ selectedTitle NOTIFY selectedSessionIDChanged)
    Q_PROPERTY(QString selectedDetailSurface READ selectedDetailSurface NOTIFY selectedSessionIDChanged)
    Q_PROPERTY(QString listState READ listState NOTIFY loadStateChanged)
    Q_PROPERTY(QString errorMessage READ errorMessageText NOTIFY loadStateChanged)
    Q_PROPERTY(bool showsRefreshBanner READ showsRefreshBanner NOTIFY loadStateChanged)
    Q_PROPERTY(QString windowTitle READ windowTitle NOTIFY folderChanged)
    Q_PROPERTY(QString subtitle READ documentCountSubtitle NOTIFY loadStateChanged)
    Q_PROPERTY(QString filterLabel READ filterLabel NOTIFY folderChanged)
    Q_PROPERTY(QString filterSymbol READ filterSymbol NOTIFY folderChanged)
    Q_PROPERTY(QVariantList folders READ folderEntries NOTIFY foldersChanged)
    Q_PROPERTY(bool needsYouOnly READ needsYouOnly WRITE setNeedsYouOnly NOTIFY needsYouChanged)
    Q_PROPERTY(bool showsNeedsYouBar READ showsNeedsYouBar NOTIFY needsYouChanged)
    Q_PROPERTY(QString needsYouLabel READ needsYouLabel NOTIFY needsYouChanged)
    Q_PROPERTY(bool isLoadingMore READ isLoadingMore NOTIFY isLoadingMoreChanged)
    Q_PROPERTY(bool confirmingDelete READ confirmingDelete NOTIFY pendingDeleteChanged)
    Q_PROPERTY(QString deleteMessage READ deleteMessage NOTIFY pendingDeleteChanged)
    Q_PROPERTY(QString newFolderSessionID READ newFolderSessionIDText NOTIFY newFolderSessionChanged)
    Q_PROPERTY(QString folderError READ folderErrorText NOTIFY folderErrorChanged)
    Q_PROPERTY(bool showsSharePanel READ showsSharePanel WRITE setShowsSharePanel NOTIFY showsSharePanelChanged)

public:
    explicit NotesHistoryModel(AppViewModel& model, QObject* parent = nullptr);
    ~NotesHistoryModel() override;

    SessionRowsModel* rowsModel() { return &m_rows; }
    QAbstractItemModel* rows() { return &m_rows; }
    const QList<SessionListItem>& sessions() const { return m_rows.items(); }

    // The query and the key of the folder choice and filter shown now.
    SessionScope sessionScope() const { return m_filter.sessionScope(); }
    QString scopeKey() const { return m_filter.scopeKey(); }

    const std::optional<QString>& selectedSessionID() const { return m_selection.sessionID(); }
    QString selectedSessionIDText() const { return selectedSessionID().value_or(QString()); }
    std::optional<SessionListItem> selectedSession() const { return m_selection.session(); }
    bool hasSelectedSession() const { return m_selection.hasSession(); }
    QString selectedTitle() const;
    // "note", "compose" or "failure"; empty without a selected session.
    QString selectedDetailSurface() const;
    QString listState() const;
    QString errorMessageText() const { return m_loader.refreshFailedMessage().value_or(QString()); }
    bool showsRefreshBanner() const { return !sessions().isEmpty() && m_loader.refreshFailedMessage().has_value(); }
    QString windowTitle() const { return m_filter.windowTitle(); }
    QString documentCountSubtitle() const { return m_loader.count().subtitle(m_loader.hasLoaded(), sessions().size()); }
    QString filterLabel() const { return windowTitle(); }
    QString filterSymbol() const { return m_filter.filterSymbol(); }
    QVariantList folderEntries() const { return m_filter.folderEntries(); }
    bool needsYouOnly() const { return m_filter.needsYouOnly(); }
    void setNeedsYouOnly(bool value) { m_filter.setNeedsYouOnly(value); }
    bool showsNeedsYouBar() const { return m_filter.showsNeedsYouBar(); }
    QString needsYouLabel() const { return m_filter.needsYouLabel(); }
    bool isLoadingMore() const { return m_loader.isLoadingMore(); }
    bool hasMore() const { return m_loader.hasMore(); }
    qint64 total() const { return m_loader.count().total(); }
    bool hasLoaded() const { return m_loader.hasLoaded(); }
    // A full load is running (several may overlap).
    bool isLoading() const { return m_loader.isLoading(); }
    bool confirmingDelete() const { return m_deletion.confirming(); }
    QString deleteMessage() const { return m_deletion.message(); }
    QString newFolderSessionIDText() const { return m_filing.newFolderSessionIDText(); }
    QString folderErrorText() const { return m_filing.folderErrorText(); }
    bool showsSharePanel() const { return m_selection.showsSharePanel(); }
    void setShowsSharePanel(bool value) { m_selection.setShowsSharePanel(value); }

    void select(std::optional<QString> sessionID) { m_selection.select(std::move(sessionID)); }
    void selectText(const QString& sessionID) { select(sessionID.isEmpty() ? std::nullopt : std::optional(sessionID)); }

    // Shown and hidden: the list keeps itself fresh only in between.
    Q_INVOKABLE void appear();
    Q_INVOKABLE void disappear();

    Q_INVOKABLE void reload();
    // The list's last row in view, reported as the list scrolls, resizes or grows.
    Q_INVOKABLE void showRowsThrough(int lastVisibleIndex) { m_loader.showRowsThrough(lastVisibleIndex); }

    Q_INVOKABLE void requestDelete(const QString& sessionID) { m_deletion.request(sessionID); }
    Q_INVOKABLE void confirmDelete() { m_deletion.confirm(); }
    Q_INVOKABLE void cancelDelete() { m_deletion.cancel(); }
    Q_INVOKABLE void removeLocally(const QString& sessionID) { m_loader.removeLocally(sessionID); }

    // Filing. An empty folder id takes the session out of its folder.
    Q_INVOKABLE QVariantList folderMenu(const QString& sessionID) const;
    Q_INVOKABLE bool isFiled(const QString& sessionID) const { return m_filing.isFiled(sessionID); }
    Q_INVOKABLE void fileSession(const QString& sessionID, const QString& folderID) { m_filing.fileSession(sessionID, folderID); }
    NotesListFiling& filing() { return m_filing; }
    Q_INVOKABLE void requestNewFolder(const QString& sessionID) { m_filing.requestNewFolder(sessionID); }
    Q_INVOKABLE void cancelNewFolder() { m_filing.cancelNewFolder(); }
    Q_INVOKABLE void confirmNewFolder(const QString& name) { m_filing.confirmNewFolder(name); }
    Q_INVOKABLE void clearFolderError() { m_filing.clearFolderError(); }

    // The toolbar's folder filter.
    Q_INVOKABLE void chooseAllFolders() { m_filter.chooseAllFolders(); }
    Q_INVOKABLE void chooseUnfiled() { m_filter.chooseUnfiled(); }
    Q_INVOKABLE void chooseFolder(const QString& folderID) { m_filter.chooseFolder(folderID); }

    // Opening a row in its own window: the freshest record of the row.
    Q_INVOKABLE void openInWindow(const QString& sessionID);
    // The detail pane's callbacks.
    Q_INVOKABLE void detailDeleted(const QString& sessionID);
    Q_INVOKABLE void detailRenamed();

Q_SIGNALS:
    void selectedSessionIDChanged();
    void loadStateChanged();
    void folderChanged();
    void foldersChanged();
    void needsYouChanged();
    void isLoadingMoreChanged();
    void pendingDeleteChanged();
    void newFolderSessionChanged();
    void folderErrorChanged();
    void showsSharePanelChanged();
    // The session windows (and their registry) belong to the application.
    void openSessionRequested(const SessionListItem& session);

private:
    void restartLiveRefresh();
    void stopLiveRefresh();

    AppViewModel& m_model;
    SessionRowsModel m_rows;
    NotesListFilter m_filter;
    NotesListSelection m_selection;
    NotesListLoader m_loader;
    NotesListDeletion m_deletion;
    NotesListFiling m_filing;
    bool m_shown = false;
    QString m_liveKey;
    std::optional<CancellationToken> m_liveRefresh;
};

} // namespace orvane

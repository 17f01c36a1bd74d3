#pragma once

#include "NotesList/SessionRows.h"

#include "OrvaneAppCore/Application/FolderChoice.h"
#include "OrvaneClient/Presentation/ListLoadState.h"
#include "OrvaneClient/Presentation/SessionScope.h"
#include "OrvaneClient/Wire/SessionListItem.h"
#include "OrvanePlatform/CancellationToken.h"
#include "OrvanePlatform/SerialWorker.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

namespace orvane {

class AppViewModel;

// The notes section of the main window: the sessions of one folder choice,
// optionally only those that need the user, paged from the back-end and
// seeded from the organisation cache; the selection remembered per folder
// and filter; deletion, filing and the list's texts.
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
    Q_PROPERTY(QString moveError READ moveErrorText NOTIFY moveErrorChanged)
    Q_PROPERTY(bool showsSharePanel READ showsSharePanel WRITE setShowsSharePanel NOTIFY showsSharePanelChanged)

public:
    static constexpr qint64 pageSize = 100;
    static const QString deleteTitle;
    static const QString newFolderTitle;
    static const QString folderErrorTitle;

    explicit NotesHistoryModel(AppViewModel& model, QObject* parent = nullptr);
    ~NotesHistoryModel() override;

    SessionRowsModel* rowsModel() { return &m_rows; }
    QAbstractItemModel* rows() { return &m_rows; }
    const QList<SessionListItem>& sessions() const { return m_rows.items(); }

    // The query and the key of the folder choice and filter shown now.
    SessionScope sessionScope() const;
    QString scopeKey() const;
    ListLoadState loadState() const;

    const std::optional<QString>& selectedSessionID() const { return m_selectedSessionID; }
    QString selectedSessionIDText() const { return m_selectedSessionID.value_or(QString()); }
    std::optional<SessionListItem> selectedSession() const;
    bool hasSelectedSession() const { return selectedSession().has_value(); }
    QString selectedTitle() const;
    // "note", "compose" or "failure"; empty without a selected session.
    QString selectedDetailSurface() const;
    QString listState() const;
    QString errorMessageText() const { return m_refreshFailedMessage.value_or(QString()); }
    bool showsRefreshBanner() const { return !sessions().isEmpty() && m_refreshFailedMessage.has_value(); }
    QString windowTitle() const;
    QString documentCountSubtitle() const;
    QString filterLabel() const { return windowTitle(); }
    QString filterSymbol() const;
    QVariantList folderEntries() const;
    bool needsYouOnly() const { return m_needsYouOnly; }
    void setNeedsYouOnly(bool value);
    bool showsNeedsYouBar() const;
    QString needsYouLabel() const;
    bool isLoadingMore() const { return m_isLoadingMore; }
    bool hasMore() const { return m_hasMore; }
    qint64 total() const { return m_total; }
    bool hasLoaded() const { return m_hasLoaded; }
    // A full load is running (several may overlap).
    bool isLoading() const { return m_loadsRunning > 0; }
    bool confirmingDelete() const { return m_pendingDeleteSession.has_value(); }
    QString deleteMessage() const;
    QString newFolderSessionIDText() const { return m_newFolderSession ? m_newFolderSession->id : QString(); }
    QString folderErrorText() const { return m_folderError.value_or(QString()); }
    QString moveErrorText() const { return m_moveError.value_or(QString()); }
    bool showsSharePanel() const { return m_showsSharePanel; }
    void setShowsSharePanel(bool value);

    void select(std::optional<QString> sessionID);
    void selectText(const QString& sessionID) { select(sessionID.isEmpty() ? std::nullopt : std::optional(sessionID)); }

    // Shown and hidden: the list keeps itself fresh only in between.
    Q_INVOKABLE void appear();
    Q_INVOKABLE void disappear();

    // The full reload: seeds from the cache when the folder or filter
    // changed, then fetches again the pages already shown.
    QCoro::Task<void> load();
    Q_INVOKABLE void reload();
    // Appends the next page.
    QCoro::Task<void> loadMore();
    // The list's last row in view, reported as the list scrolls, resizes or grows.
    Q_INVOKABLE void showRowsThrough(int lastVisibleIndex);
    void focusPendingSession();

    // Deleting: asks first, then takes the row away at once and deletes on
    // the back-end.
    Q_INVOKABLE void requestDelete(const QString& sessionID);
    Q_INVOKABLE void confirmDelete();
    Q_INVOKABLE void cancelDelete();
    Q_INVOKABLE void removeLocally(const QString& sessionID);
    QCoro::Task<void> deleteSession(QString sessionID);

    // Filing. An empty folder id takes the session out of its folder.
    Q_INVOKABLE QVariantList folderMenu(const QString& sessionID) const;
    Q_INVOKABLE bool isFiled(const QString& sessionID) const;
    Q_INVOKABLE void fileSession(const QString& sessionID, const QString& folderID);
    QCoro::Task<void> moveSession(QString sessionID, std::optional<QString> folderID);
    Q_INVOKABLE void clearMoveError();
    Q_INVOKABLE void requestNewFolder(const QString& sessionID);
    Q_INVOKABLE void cancelNewFolder();
    // The sheet's confirmation: the sheet is closed, then the folder made.
    Q_INVOKABLE void confirmNewFolder(const QString& name);
    QCoro::Task<void> createFolder(QString name, QString sessionID);
    Q_INVOKABLE void clearFolderError();

    // The toolbar's folder filter.
    Q_INVOKABLE void chooseAllFolders();
    Q_INVOKABLE void chooseUnfiled();
    Q_INVOKABLE void chooseFolder(const QString& folderID);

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
    void moveErrorChanged();
    void showsSharePanelChanged();
    // The session windows (and their registry) belong to the application.
    void openSessionRequested(const SessionListItem& session);

private:
    // The cached rows after the first screen, read on the seed worker; none
    // when the cache was written since the first screen was read from it.
    QCoro::Task<std::optional<QList<QByteArray>>> readRest(SessionScope scope, QList<QByteArray> shown);
    // Shows the cached rows a window did not need at first, unless the rows
    // were replaced meanwhile.
    QCoro::Task<void> seedRest(QList<QByteArray> rest, QString key, QElapsedTimer seeding);
    SerialWorker& seedWorker();
    void logSeed(const QString& key, std::optional<qsizetype> rows, const QElapsedTimer& seeding) const;
    void setSessions(QList<SessionListItem> sessions);
    void shareWholeListTotal(const SessionScope& scope);
    void setRefreshFailedMessage(std::optional<QString> value);
    void setHasLoaded(bool value);
    void setLoadingMore(bool value);
    void restartLiveRefresh();
    void stopLiveRefresh();
    void log(const QString& line) const;

    AppViewModel& m_model;
    SessionRowsModel m_rows;
    // Counts the replacements of the rows.
    quint64 m_rowsGeneration = 0;
    // Reads and decodes the rest of a long cached history; made on first need.
    std::unique_ptr<SerialWorker> m_seedWorker;
    std::optional<QString> m_selectedSessionID;
    bool m_hasLoaded = false;
    std::optional<QString> m_refreshFailedMessage;
    std::optional<QString> m_loadedScopeKey;
    QHash<QString, QString> m_selectionByScope;
    std::optional<QString> m_notesFocusRetryTarget;
    std::optional<SessionListItem> m_pendingDeleteSession;
    std::optional<SessionListItem> m_newFolderSession;
    std::optional<QString> m_folderError;
    std::optional<QString> m_moveError;
    bool m_showsSharePanel = false;
    bool m_needsYouOnly = false;
    qint64 m_total = 0;
    bool m_hasMore = false;
    bool m_isLoadingMore = false;
    int m_lastVisibleRow = -1;
    bool m_shown = false;
    int m_loadsRunning = 0;
    QString m_liveKey;
    std::optional<CancellationToken> m_liveRefresh;
};

} // namespace orvane

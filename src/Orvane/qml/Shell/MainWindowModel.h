#pragma once

#include "OrvaneAppCore/Stores/StoreListModel.h"
#include "OrvaneClient/Wire/Folder.h"
#include "Shell/SidebarSelection.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <array>
#include <optional>

class QAbstractItemModel;

namespace orvane {

class AppViewModel;
class SidebarCountSettings;

// One folder row of the sidebar as the view shows it.
struct SidebarFolderRow {
    QString id;
    QString name;
    // Empty when no count is shown.
    QString countText;

    QString key() const { return SidebarSelection::ofFolder(FolderChoice::folder(id, name)).key(); }
    friend bool operator==(const SidebarFolderRow&, const SidebarFolderRow&) = default;
};

struct SidebarFolderRows {
    static QString key(const SidebarFolderRow& row) { return row.id; }
    static constexpr std::array roles{
        StoreListRole<SidebarFolderRow>{"folderID", [](const SidebarFolderRow& r) { return QVariant(r.id); }},
        StoreListRole<SidebarFolderRow>{"name", [](const SidebarFolderRow& r) { return QVariant(r.name); }},
        StoreListRole<SidebarFolderRow>{"countText", [](const SidebarFolderRow& r) { return QVariant(r.countText); }},
        StoreListRole<SidebarFolderRow>{"selectionKey", [](const SidebarFolderRow& r) { return QVariant(r.key()); }},
    };
};

// The main window's state: which page it shows, the sidebar's selection
// kept in step with the application model's section and folder scope in
// both directions, the sidebar's counts and offline strip, and the folder
// actions with their sheets, alerts and drop targets. Rows name their
// selection by SidebarSelection::key().
//
// Main thread only. Folder requests run as tasks of their own that end
// quietly once the model or this object is gone.
class MainWindowModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("handed to the main window by the application")
    Q_PROPERTY(QString windowTitle READ windowTitle CONSTANT)
    Q_PROPERTY(bool showsSplitView READ showsSplitView NOTIFY showsSplitViewChanged)
    Q_PROPERTY(QString section READ section NOTIFY sectionChanged)
    Q_PROPERTY(QString sectionTitle READ sectionTitle NOTIFY sectionChanged)
    Q_PROPERTY(QString sectionIcon READ sectionIcon NOTIFY sectionChanged)
    Q_PROPERTY(QString selectedKey READ selectedKey NOTIFY selectedKeyChanged)
    Q_PROPERTY(QString libraryCountText READ libraryCountText NOTIFY libraryCountTextChanged)
    Q_PROPERTY(QAbstractItemModel* folders READ folderList CONSTANT)
    Q_PROPERTY(bool foldersLoadFailed READ foldersLoadFailed NOTIFY foldersLoadFailedChanged)
    Q_PROPERTY(bool offline READ offline NOTIFY offlineChanged)
    Q_PROPERTY(QString dropTargetKey READ dropTargetKey NOTIFY dropTargetKeyChanged)
    Q_PROPERTY(bool showNewFolder READ showNewFolder NOTIFY showNewFolderChanged)
    Q_PROPERTY(bool renaming READ renaming NOTIFY renamingFolderChanged)
    Q_PROPERTY(QString renamingName READ renamingName NOTIFY renamingFolderChanged)
    Q_PROPERTY(bool deleting READ deleting NOTIFY deletingFolderChanged)
    Q_PROPERTY(QString folderError READ folderError NOTIFY folderErrorChanged)
    Q_PROPERTY(bool showsApplicationCommands READ showsApplicationCommands NOTIFY showsApplicationCommandsChanged)
    Q_PROPERTY(bool canCheckForUpdates READ canCheckForUpdates NOTIFY canCheckForUpdatesChanged)

public:
    MainWindowModel(AppViewModel& model, SidebarCountSettings& counts, QObject* parent = nullptr);
    ~MainWindowModel() override;

    // The sidebar title and symbol of a section and of a folder scope.
    static QString title(MainSidebarItem item);
    static QString icon(MainSidebarItem item);
    static QString title(const FolderChoice& choice);
    static QString icon(const FolderChoice& choice);
    // The count a row shows: none when counts are off or there is nothing
    // to count.
    static QString countText(qint64 count, bool showCounts);
    // A dragged session id in the 8-4-4-4-12 hexadecimal form.
    static bool isSessionID(const QString& text);

    QString windowTitle() const;
    bool showsSplitView() const;
    QString section() const;
    QString sectionTitle() const;
    QString sectionIcon() const;
    const std::optional<SidebarSelection>& selection() const { return m_selection; }
    QString selectedKey() const { return m_selection ? m_selection->key() : QString(); }
    QString libraryCountText() const;
    QAbstractItemModel* folderList() { return &m_folders; }
    bool foldersLoadFailed() const;
    bool offline() const;
    QString dropTargetKey() const { return m_dropTarget ? SidebarSelection::ofFolder(*m_dropTarget).key() : QString(); }
    bool showNewFolder() const { return m_showNewFolder; }
    bool renaming() const { return m_renamingFolder.has_value(); }
    QString renamingName() const { return m_renamingFolder ? m_renamingFolder->name : QString(); }
    bool deleting() const { return m_deletingFolder.has_value(); }
    QString folderError() const { return m_folderError.value_or(QString()); }
    // Folder requests and reloads started here that have not ended.
    int tasksInFlight() const { return m_tasksInFlight; }

    // Without a tray there is no tray panel: the window itself offers the
    // settings, the update check and quitting.
    bool showsApplicationCommands() const { return !m_trayAvailable; }
    void setTrayAvailable(bool available);
    bool canCheckForUpdates() const { return m_canCheckForUpdates; }
    void setCanCheckForUpdates(bool can);
    Q_INVOKABLE void openSettings() { Q_EMIT settingsRequested(); }
    Q_INVOKABLE void checkForUpdates();
    Q_INVOKABLE void quit() { Q_EMIT quitRequested(); }

    // The split view came on screen: the selection follows the model and
    // the folders load.
    Q_INVOKABLE void splitViewShown();
    // A click on a row (or Return on it).
    Q_INVOKABLE void select(const QString& key);
    Q_INVOKABLE void retryFolders();

    Q_INVOKABLE void requestNewFolder();
    Q_INVOKABLE void cancelNewFolder();
    Q_INVOKABLE void confirmNewFolder(const QString& name);
    Q_INVOKABLE void requestRename(const QString& folderID);
    Q_INVOKABLE void cancelRename();
    Q_INVOKABLE void confirmRename(const QString& name);
    Q_INVOKABLE void requestDelete(const QString& folderID);
    Q_INVOKABLE void cancelDelete();
    Q_INVOKABLE void confirmDelete();
    Q_INVOKABLE void dismissFolderError();

    // A drag of plain text over the row with that key, and its drop. The
    // "Notater" row and the folder rows take drops; the others refuse.
    Q_INVOKABLE bool acceptsDrops(const QString& key) const;
    Q_INVOKABLE void dragEntered(const QString& key);
    Q_INVOKABLE void dragLeft(const QString& key);
    // Whether the drop is taken: the first line must be a session id.
    Q_INVOKABLE bool drop(const QString& key, const QString& text);

Q_SIGNALS:
    void showsApplicationCommandsChanged();
    void canCheckForUpdatesChanged();
    void settingsRequested();
    void updateCheckRequested();
    void quitRequested();
    void showsSplitViewChanged();
    void sectionChanged();
    void selectedKeyChanged();
    void libraryCountTextChanged();
    void foldersLoadFailedChanged();
    void offlineChanged();
    void dropTargetKeyChanged();
    void showNewFolderChanged();
    void renamingFolderChanged();
    void deletingFolderChanged();
    void folderErrorChanged();

private:
    void setSelection(std::optional<SidebarSelection> value);
    void followModel();
    void showFolders();
    std::optional<Folder> folder(const QString& id) const;
    std::optional<FolderChoice> dropChoice(const QString& key) const;
    void setDropTarget(std::optional<FolderChoice> value);
    void setShowNewFolder(bool value);
    void setRenamingFolder(std::optional<Folder> value);
    void setDeletingFolder(std::optional<Folder> value);
    void setFolderError(std::optional<QString> value);
    void loadFolders();

    static QCoro::Task<void> createFolder(QPointer<MainWindowModel> self, QString name);
    static QCoro::Task<void> renameFolder(QPointer<MainWindowModel> self, QString folderID, QString name);
    static QCoro::Task<void> deleteFolder(QPointer<MainWindowModel> self, QString folderID);
    static QCoro::Task<void> moveSession(QPointer<MainWindowModel> self, QString sessionID, std::optional<QString> folderID);
    static QCoro::Task<void> reloadFolders(QPointer<MainWindowModel> self);

    // Counts one task for as long as it runs.
    class TaskInFlight {
    public:
        explicit TaskInFlight(MainWindowModel* model) : m_model(model) { ++model->m_tasksInFlight; }
        ~TaskInFlight()
        {
            if (m_model)
                --m_model->m_tasksInFlight;
        }
        TaskInFlight(const TaskInFlight&) = delete;
        TaskInFlight& operator=(const TaskInFlight&) = delete;

    private:
        QPointer<MainWindowModel> m_model;
    };

    QPointer<AppViewModel> m_model;
    SidebarCountSettings& m_counts;
    StoreListModel<SidebarFolderRow, SidebarFolderRows> m_folders;
    std::optional<SidebarSelection> m_selection;
    bool m_splitViewShown = false;
    bool m_writingBack = false;
    bool m_showNewFolder = false;
    std::optional<Folder> m_renamingFolder;
    std::optional<Folder> m_deletingFolder;
    std::optional<QString> m_folderError;
    std::optional<FolderChoice> m_dropTarget;
    int m_tasksInFlight = 0;
    bool m_trayAvailable = true;
    bool m_canCheckForUpdates = false;
};

} // namespace orvane

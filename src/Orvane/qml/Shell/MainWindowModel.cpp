/*
 * Backs the main window: sidebar selection, folder rows, folder sheets and alerts, drops, and a
 * few application flags. It mirrors AppViewModel, whose signals are relayed or used to rebuild
 * rows, and writes a sidebar choice back to it through setSelection(). Selection runs both ways,
 * so followModel() and setSelection() compare before acting and a flag holds off echoes during a
 * write. Folder requests run as coroutines started without waiting; they hold the object through a
 * QPointer and report failures through setFolderError(), except for a failed move.
 */
#include "Shell/MainWindowModel.h"

#include "OrvaneClient/Presentation/FolderErrorText.h"
#include "Shell/SidebarCountSettings.h"

#include "OrvaneAppCore/Application/AppViewModel.h"
#include "OrvaneClient/Api/DravikClient.h"
#include "OrvaneClient/Config/OrvaneBrand.h"
#include "OrvaneClient/Network/ConnectivityMonitor.h"

#include <QRegularExpression>

namespace orvane {

using namespace Qt::StringLiterals;

namespace {

// Phases not listed here, including ones added later, fall to the default and do not show the
// split view.
bool isInSplitViewPhase(SessionPhase::Kind kind)
{
    switch (kind) {
    case SessionPhase::Kind::ready:
    case SessionPhase::Kind::startingRecording:
    case SessionPhase::Kind::recording:
    case SessionPhase::Kind::finishing:
        return true;
    default:
        return false;
    }
}

} // namespace

MainWindowModel::MainWindowModel(AppViewModel& model, SidebarCountSettings& counts, QObject* parent)
    : QObject(parent),
      m_model(&model),
      m_counts(counts)
{
    // Leaving the split view clears m_splitViewShown, so followModel() and the revision reload
    // stay idle until splitViewShown() is called again.
    connect(&model.session(), &SessionCoordinator::phaseChanged, this, [this] {
        Q_EMIT showsSplitViewChanged();
        if (!showsSplitView())
            m_splitViewShown = false;
    });
    connect(&model, &AppViewModel::mainWindowSectionChanged, this, [this] {
        Q_EMIT sectionChanged();
        followModel();
    });
    connect(&model, &AppViewModel::selectedFolderChanged, this, &MainWindowModel::followModel);
    connect(&model, &AppViewModel::foldersChanged, this, &MainWindowModel::showFolders);
    connect(&model, &AppViewModel::foldersLoadFailedChanged, this, &MainWindowModel::foldersLoadFailedChanged);
    connect(&model, &AppViewModel::libraryCountChanged, this, &MainWindowModel::libraryCountTextChanged);
    connect(&model, &AppViewModel::sessionsRevisionChanged, this, [this] {
        if (m_splitViewShown)
            loadFolders();
    });
    connect(&model.connectivity(), &ConnectivityMonitor::isOfflineChanged, this, &MainWindowModel::offlineChanged);
    // The setting affects both the library count and the count in each folder row, so both are
    // refreshed.
    connect(&m_counts, &SidebarCountSettings::showCountsChanged, this, [this] {
        Q_EMIT libraryCountTextChanged();
        showFolders();
    });
    // Shows folders the model already holds, since no signal will announce those.
    showFolders();
}

MainWindowModel::~MainWindowModel() = default;

// The switch has no default, so a compiler can warn when a new item lacks a title; the return
// after it covers values outside the enum.
QString MainWindowModel::title(MainSidebarItem item)
{
    switch (item) {
    case MainSidebarItem::newNote:
        return tr("Nytt notat");
    case MainSidebarItem::notes:
        return tr("Notater");
    case MainSidebarItem::routines:
        return tr("Rutiner");
    case MainSidebarItem::sharedWithMe:
        return tr("Delt med meg");
    case MainSidebarItem::dictionary:
        return tr("Ordbok");
    case MainSidebarItem::trash:
        return tr("Papirkurv");
    }
    return {};
}

QString MainWindowModel::icon(MainSidebarItem item)
{
    switch (item) {
    case MainSidebarItem::newNote:
        return u"plus.circle"_s;
    case MainSidebarItem::notes:
        return u"doc.text"_s;
    case MainSidebarItem::routines:
        return u"bolt"_s;
    case MainSidebarItem::sharedWithMe:
        return u"person.2"_s;
    case MainSidebarItem::dictionary:
        return u"character.book.closed"_s;
    case MainSidebarItem::trash:
        return u"trash"_s;
    }
    return {};
}

QString MainWindowModel::title(const FolderChoice& choice)
{
    switch (choice.kind) {
    case FolderChoice::Kind::folder:
        return choice.name;
    case FolderChoice::Kind::allFolders:
        return tr("Notater");
    case FolderChoice::Kind::unfiled:
        return tr("Uten mappe");
    }
    return {};
}

QString MainWindowModel::icon(const FolderChoice& choice)
{
    switch (choice.kind) {
    case FolderChoice::Kind::folder:
        return u"folder"_s;
    case FolderChoice::Kind::allFolders:
        return u"note.text"_s;
    case FolderChoice::Kind::unfiled:
        return u"tray"_s;
    }
    return {};
}

// Zero and negative counts show nothing: with counts on, 12 gives "12" and 0 gives an empty
// string, as does any count with counts off.
QString MainWindowModel::countText(qint64 count, bool showCounts)
{
    return showCounts && count >= 1 ? QString::number(count) : QString();
}

// Tests the UUID shape only, 8-4-4-4-12 hex digits in either case, not whether such a session
// exists. \A and \z tie the pattern to the whole text; a $ would also let a trailing line break
// through. The expression is static, so it is built once.
bool MainWindowModel::isSessionID(const QString& text)
{
    static const QRegularExpression uuid(u"\\A[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\\z"_s);
    return uuid.match(text).hasMatch();
}

QString MainWindowModel::windowTitle() const
{
    return OrvaneBrand::displayName();
}

bool MainWindowModel::showsSplitView() const
{
    return m_model && isInSplitViewPhase(m_model->phaseKind());
}

QString MainWindowModel::section() const
{
    return m_model ? rawValue(m_model->mainWindowSection()) : QString();
}

QString MainWindowModel::sectionTitle() const
{
    return m_model ? title(m_model->mainWindowSection()) : QString();
}

QString MainWindowModel::sectionIcon() const
{
    return m_model ? icon(m_model->mainWindowSection()) : QString();
}

QString MainWindowModel::libraryCountText() const
{
    return m_model ? countText(m_model->libraryCount(), m_counts.showCounts()) : QString();
}

bool MainWindowModel::foldersLoadFailed() const
{
    return m_model && m_model->foldersLoadFailed();
}

bool MainWindowModel::offline() const
{
    return m_model && m_model->connectivity().isOffline();
}

// Must be called each time the split view appears, since the flag it sets is cleared when the
// phase leaves it. The flag comes first because followModel(), which setSelection() ends with,
// does nothing without it. The selection is taken from the model, then the folders are loaded.
void MainWindowModel::splitViewShown()
{
    m_splitViewShown = true;
    if (m_model)
        setSelection(modelSelection(m_model->mainWindowSection(), m_model->selectedFolder()));
    loadFolders();
}

// Adopts the model's section and folder as the sidebar selection. It stays out while the split
// view is not shown, and while setSelection() is halfway through writing its two values.
void MainWindowModel::followModel()
{
    if (!m_model || !m_splitViewShown || m_writingBack)
        return;
    const SidebarSelection wanted = modelSelection(m_model->mainWindowSection(), m_model->selectedFolder());
    if (m_selection != wanted)
        setSelection(wanted);
}

// An unreadable key, or one for a folder not in the model's list, leaves the selection as it was.
// For a known folder the name is taken from that list, so the selection carries the current one.
void MainWindowModel::select(const QString& key)
{
    std::optional<SidebarSelection> chosen = SidebarSelection::fromKey(key);
    if (!chosen)
        return;
    if (chosen->kind == SidebarSelection::Kind::folder && chosen->folder.kind == FolderChoice::Kind::folder) {
        const std::optional<Folder> known = folder(chosen->folder.id);
        if (!known)
            return;
        chosen->folder.name = known->name;
    }
    setSelection(std::move(chosen));
}

// A new selection is written back to the model; the model's own change then
// finds the selection already equal, so the two come to rest.
void MainWindowModel::setSelection(std::optional<SidebarSelection> value)
{
    if (value == m_selection)
        return;
    m_selection = std::move(value);
    Q_EMIT selectedKeyChanged();
    if (!m_selection || !m_model)
        return;
    // The model's own notifications come back while it is being written;
    // the selection follows them once both values are written.
    const SidebarSelection written = *m_selection;
    // Writing takes two steps, and the first already notifies. Going from the trash to folder F,
    // setSelectedFolder(F) comes back through followModel() while the section is still the trash;
    // without the flag, the selection would be worked out from that half-written state.
    m_writingBack = true;
    if (written.kind == SidebarSelection::Kind::folder) {
        m_model->setSelectedFolder(written.folder);
        // The model is tested again because the setter above notifies, and handlers can run
        // arbitrary code. A folder is shown within the notes section, so that section is set as
        // well.
        if (m_model && m_model->mainWindowSection() != MainSidebarItem::notes)
            m_model->setMainWindowSection(MainSidebarItem::notes);
    } else if (m_model->mainWindowSection() != written.item) {
        m_model->setMainWindowSection(written.item);
    }
    m_writingBack = false;
    // Runs after the flag is cleared, to catch up on notifications ignored during the write. If
    // the model ended with other values than those written, the selection takes the model's; if
    // they agree, nothing happens.
    followModel();
}

// Rebuilds every row from the model's folders, in their order. The count text is fixed here, so a
// change of the count setting needs a new call.
void MainWindowModel::showFolders()
{
    if (!m_model)
        return;
    QList<SidebarFolderRow> rows;
    const bool showCounts = m_counts.showCounts();
    for (const Folder& f : m_model->folders())
        rows.append({f.id, f.name, countText(f.noteCount, showCounts)});
    m_folders.replace(std::move(rows));
}

// Returns a copy, so callers can keep it while the model's list is replaced. An unknown ID gives
// no value.
std::optional<Folder> MainWindowModel::folder(const QString& id) const
{
    if (!m_model)
        return std::nullopt;
    for (const Folder& f : m_model->folders()) {
        if (f.id == id)
            return f;
    }
    return std::nullopt;
}

void MainWindowModel::loadFolders()
{
    reloadFolders(this);
}

void MainWindowModel::retryFolders()
{
    loadFolders();
}

// The QPointer is a by-value parameter and so lives in the coroutine; it turns null if the window
// model is destroyed during an await, where a plain this would dangle. The local running lasts
// until the coroutine ends, so it spans the whole request.
QCoro::Task<void> MainWindowModel::reloadFolders(QPointer<MainWindowModel> self)
{
    if (!self || !self->m_model)
        co_return;
    const TaskInFlight running(self);
    co_await self->m_model->loadFolders();
}

// Folder actions. Sheets and alerts close before their request is sent.

void MainWindowModel::requestNewFolder()
{
    setShowNewFolder(true);
}

void MainWindowModel::cancelNewFolder()
{
    setShowNewFolder(false);
}

// The sheet closes whatever the name is; a name that is empty after trimming sends no request.
void MainWindowModel::confirmNewFolder(const QString& name)
{
    setShowNewFolder(false);
    const QString trimmed = trimmedFolderName(name);
    if (trimmed.isEmpty())
        return;
    createFolder(this, trimmed);
}

void MainWindowModel::requestRename(const QString& folderID)
{
    // An ID no longer in the list gives no value, so no rename begins and one already open is
    // closed.
    setRenamingFolder(folder(folderID));
}

void MainWindowModel::cancelRename()
{
    setRenamingFolder(std::nullopt);
}

void MainWindowModel::confirmRename(const QString& name)
{
    // Copied before the next line clears the member, since the ID and old name are still needed.
    const std::optional<Folder> renamed = m_renamingFolder;
    setRenamingFolder(std::nullopt);
    if (!renamed)
        return;
    const QString trimmed = trimmedFolderName(name);
    // An empty name or one equal to the old name, compared after trimming, ends the rename without
    // a request.
    if (trimmed.isEmpty() || trimmed == renamed->name)
        return;
    renameFolder(this, renamed->id, trimmed);
}

void MainWindowModel::requestDelete(const QString& folderID)
{
    setDeletingFolder(folder(folderID));
}

void MainWindowModel::cancelDelete()
{
    setDeletingFolder(std::nullopt);
}

void MainWindowModel::confirmDelete()
{
    // Also copied before clearing. Without a pending folder, a stray or repeated confirmation does
    // nothing, so one request at most goes out per prompt.
    const std::optional<Folder> deleted = m_deletingFolder;
    if (!deleted)
        return;
    setDeletingFolder(std::nullopt);
    deleteFolder(this, deleted->id);
}

void MainWindowModel::dismissFolderError()
{
    setFolderError(std::nullopt);
}

// Creates the folder, then reloads the list so that its row appears. Both awaits sit in one try
// block, so an exception from the reload is reported like one from the creation.
QCoro::Task<void> MainWindowModel::createFolder(QPointer<MainWindowModel> self, QString name)
{
    if (!self || !self->m_model)
        co_return;
    const TaskInFlight running(self);
    try {
        co_await self->m_model->client().createFolder(std::move(name));
        // The object or its model may have gone during the first await, so both are tested before
        // the second.
        if (self && self->m_model)
            co_await self->m_model->loadFolders();
    } catch (...) {
        if (self)
            self->setFolderError(folderErrorMessage(std::current_exception()));
    }
}

// Works like createFolder(): the request first, then a reload that brings the new name into the
// rows.
QCoro::Task<void> MainWindowModel::renameFolder(QPointer<MainWindowModel> self, QString folderID, QString name)
{
    if (!self || !self->m_model)
        co_return;
    const TaskInFlight running(self);
    try {
        co_await self->m_model->client().renameFolder(std::move(folderID), std::move(name));
        if (self && self->m_model)
            co_await self->m_model->loadFolders();
    } catch (...) {
        if (self)
            self->setFolderError(folderErrorMessage(std::current_exception()));
    }
}

// Goes through the model rather than its client, and asks for no reload itself; the rows are
// rebuilt when the model signals foldersChanged.
QCoro::Task<void> MainWindowModel::deleteFolder(QPointer<MainWindowModel> self, QString folderID)
{
    if (!self || !self->m_model)
        co_return;
    const TaskInFlight running(self);
    try {
        co_await self->m_model->deleteFolder(std::move(folderID));
    } catch (...) {
        if (self)
            self->setFolderError(folderErrorMessage(std::current_exception()));
    }
}

// A failed move after a drop is silent: the session stays where it was.
QCoro::Task<void> MainWindowModel::moveSession(QPointer<MainWindowModel> self, QString sessionID, std::optional<QString> folderID)
{
    if (!self || !self->m_model)
        co_return;
    const TaskInFlight running(self);
    try {
        co_await self->m_model->moveSession(std::move(sessionID), std::move(folderID));
    } catch (...) {
    }
}

// Drops.

std::optional<FolderChoice> MainWindowModel::dropChoice(const QString& key) const
{
    const std::optional<SidebarSelection> row = SidebarSelection::fromKey(key);
    if (!row || row->kind != SidebarSelection::Kind::folder)
        return std::nullopt;
    // Decides which rows take a drop: the all-folders row and folders the model knows. The unfiled
    // row is refused, as is a folder key whose folder has gone. Known folders are rebuilt from the
    // list, so that equal targets compare equal with the current name.
    switch (row->folder.kind) {
    case FolderChoice::Kind::allFolders:
        return row->folder;
    case FolderChoice::Kind::folder:
        if (const std::optional<Folder> known = folder(row->folder.id))
            return FolderChoice::folder(known->id, known->name);
        return std::nullopt;
    case FolderChoice::Kind::unfiled:
        return std::nullopt;
    }
    return std::nullopt;
}

bool MainWindowModel::acceptsDrops(const QString& key) const
{
    return dropChoice(key).has_value();
}

void MainWindowModel::dragEntered(const QString& key)
{
    if (const std::optional<FolderChoice> choice = dropChoice(key))
        setDropTarget(choice);
}

// Clears the highlight only if it still belongs to the row being left. Moving from row A to row B,
// the enter for B can arrive before the leave for A, and that late leave must not remove B's
// highlight.
void MainWindowModel::dragLeft(const QString& key)
{
    const std::optional<FolderChoice> choice = dropChoice(key);
    if (choice && m_dropTarget == choice)
        setDropTarget(std::nullopt);
}

bool MainWindowModel::drop(const QString& key, const QString& text)
{
    // Cleared first, so the highlight goes away even when the drop is refused below.
    setDropTarget(std::nullopt);
    const std::optional<FolderChoice> choice = dropChoice(key);
    if (!choice || !m_model)
        return false;
    // Several dragged ids arrive one per line; the first is moved.
    const QString sessionID = text.section(u'\n', 0, 0).trimmed();
    // Dragged text can be anything; only a first line shaped like a session ID goes on to a move.
    if (!isSessionID(sessionID))
        return false;
    // Stays without a value for the all-folders row, which asks for a move to no folder; a drop on
    // a folder passes that folder's ID.
    std::optional<QString> folderID;
    if (choice->kind == FolderChoice::Kind::folder)
        folderID = choice->id;
    moveSession(this, sessionID, folderID);
    // True means the drop was taken, not that the move succeeded: the request may still be
    // running.
    return true;
}

// Setters that notify on a real change only.

void MainWindowModel::setDropTarget(std::optional<FolderChoice> value)
{
    if (value == m_dropTarget)
        return;
    m_dropTarget = std::move(value);
    Q_EMIT dropTargetKeyChanged();
}

void MainWindowModel::setShowNewFolder(bool value)
{
    if (value == m_showNewFolder)
        return;
    m_showNewFolder = value;
    Q_EMIT showNewFolderChanged();
}

void MainWindowModel::setRenamingFolder(std::optional<Folder> value)
{
    // The presence test comes first, so both values exist by the time their fields are read. Only
    // ID and name count; a folder that differs just in its note count is the same rename.
    const bool same = value.has_value() == m_renamingFolder.has_value() &&
                      (!value || (value->id == m_renamingFolder->id && value->name == m_renamingFolder->name));
    if (same)
        return;
    m_renamingFolder = std::move(value);
    Q_EMIT renamingFolderChanged();
}

// Compares by ID alone, the one field confirmDelete() uses.
void MainWindowModel::setDeletingFolder(std::optional<Folder> value)
{
    const bool same = value.has_value() == m_deletingFolder.has_value() && (!value || value->id == m_deletingFolder->id);
    if (same)
        return;
    m_deletingFolder = std::move(value);
    Q_EMIT deletingFolderChanged();
}

void MainWindowModel::setFolderError(std::optional<QString> value)
{
    if (value == m_folderError)
        return;
    m_folderError = std::move(value);
    Q_EMIT folderErrorChanged();
}

// Announces the change as showsApplicationCommandsChanged; the tray state has no signal of its own
// here.
void MainWindowModel::setTrayAvailable(bool available)
{
    if (m_trayAvailable == available)
        return;
    m_trayAvailable = available;
    Q_EMIT showsApplicationCommandsChanged();
}

void MainWindowModel::setCanCheckForUpdates(bool can)
{
    if (m_canCheckForUpdates == can)
        return;
    m_canCheckForUpdates = can;
    Q_EMIT canCheckForUpdatesChanged();
}

// Only passes the request on as a signal, for a listener to carry out. While checking is not
// possible, the call is ignored.
void MainWindowModel::checkForUpdates()
{
    if (m_canCheckForUpdates)
        Q_EMIT updateCheckRequested();
}

} // namespace orvane

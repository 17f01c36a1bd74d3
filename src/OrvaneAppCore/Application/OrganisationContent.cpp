#include "OrvaneAppCore/Application/OrganisationContent.h"

#include "OrvaneAppCore/Application/AppServices.h"
#include "OrvaneAppCore/Application/AppViewModel.h"
#include "OrvaneAppCore/Application/FolderChoice.h"
#include "OrvaneAppCore/Application/MainThread.h"
#include "OrvaneAppCore/Session/SessionCoordinator.h"
#include "OrvaneAppCore/Stores/NoteReadyWatcher.h"
#include "OrvaneClient/Api/DravikClient.h"
#include "OrvaneClient/Delivery/SyncCoordinator.h"
#include "OrvaneClient/Wire/Folder.h"
#include "OrvaneRecordingCore/Coordinator/RecordingCoordinator.h"

#include <QGuiApplication>

#include <utility>

namespace orvane {

namespace {

bool applicationIsActive()
{
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) &&
           QGuiApplication::applicationState() == Qt::ApplicationActive;
}

QList<QJsonObject> jsonList(const QList<Folder>& folders)
{
    QList<QJsonObject> out;
    out.reserve(folders.size());
    for (const Folder& folder : folders)
        out.append(folder.toJson());
    return out;
}

// A cached or fetched folder that does not read is left out rather than
// emptying the sidebar.
QList<Folder> foldersFrom(const QList<QJsonObject>& rows)
{
    QList<Folder> out;
    out.reserve(rows.size());
    for (const QJsonObject& row : rows) {
        try {
            out.append(Folder::fromJson(row));
        } catch (const std::exception&) {
        }
    }
    return out;
}

} // namespace

OrganisationContent::OrganisationContent(AppViewModel& model, AppServices& services) : m_model(model), m_services(services)
{
    const QPointer<OrganisationContent> self(this);
    m_services.recording().onNoteCompleted = [self](const QString& sessionID, const QString& noteID) {
        if (self)
            self->noteCompleted(sessionID, noteID);
    };
    // The sidebar counts and the note-ready watcher follow every reload of
    // the session lists.
    connect(&m_model, &AppViewModel::sessionsRevisionChanged, this, &OrganisationContent::scheduleNoteReadyCheck);
    // A recording's session is sighted while it has no notes yet, so that
    // its notes count as grown when they are ready.
    connect(&m_services.session(), &SessionCoordinator::phaseChanged, this, [this] {
        if (m_services.session().phase().kind() == SessionPhase::Kind::recording)
            scheduleNoteReadyCheck();
    });
}

void OrganisationContent::bind(const std::shared_ptr<OrgCacheDatabase>& database)
{
    DravikClient* client = &m_services.client();
    // Each first page the store fetches, kept by scope so that the caller
    // gets the page's total and more-flag along with the rows.
    auto pages = std::make_shared<QHash<QString, SessionListPage>>();
    auto store = std::make_shared<SessionsStore>(
        database, [client, pages](SessionScope scope) { return firstSessionPageRows(client, pages, std::move(scope)); },
        [client] { return folderRows(client); }, [client](QString noteID) { return noteRow(client, std::move(noteID)); },
        m_services.wallClock());
    m_sessionPages = pages;
    m_model.setSessionsStore(store);
}

// The remote fetchers of the cache store, as plain coroutines: a lambda
// coroutine would read its captures from a closure its caller may drop.
QCoro::Task<QList<QJsonObject>> OrganisationContent::firstSessionPageRows(
    DravikClient* client, std::shared_ptr<QHash<QString, SessionListPage>> pages, SessionScope scope)
{
    QCoro::Task<SessionListPage> fetch = client->listSessions(scope, 0, sessionPageSize);
    const SessionListPage page = co_await std::move(fetch);
    pages->insert(scope.cacheKey(), page);
    QList<QJsonObject> rows;
    rows.reserve(page.items.size());
    for (const SessionListItem& item : page.items)
        rows.append(item.toJson());
    co_return rows;
}

QCoro::Task<QList<QJsonObject>> OrganisationContent::folderRows(DravikClient* client)
{
    const QList<Folder> folders = co_await client->listFolders();
    co_return jsonList(folders);
}

QCoro::Task<QJsonObject> OrganisationContent::noteRow(DravikClient* client, QString noteID)
{
    QCoro::Task<NoteContent> fetch = client->fetchNote(std::move(noteID));
    const NoteContent note = co_await std::move(fetch);
    co_return note.toJson();
}

// Folders.

QCoro::Task<void> OrganisationContent::loadFolders()
{
    const QPointer<OrganisationContent> self(this);
    if (const std::shared_ptr<SessionsStore>& store = m_model.sessionsStore()) {
        if (const auto cached = store->cachedFolders())
            m_model.setFolders(foldersFrom(*cached));
    }
    QList<Folder> fetched;
    bool failed = false;
    try {
        // Read again: an organisation switch may have replaced the store.
        if (const std::shared_ptr<SessionsStore> store = m_model.sessionsStore()) {
            const QList<QJsonObject> rows = co_await store->refreshFolders();
            fetched = foldersFrom(rows);
        } else {
            fetched = co_await m_services.client().listFolders();
        }
    } catch (const std::exception&) {
        failed = true;
    }
    if (!self)
        co_return;
    if (!failed) {
        self->m_model.setFolders(std::move(fetched));
        self->m_model.setFoldersLoadFailed(false);
    } else if (self->m_model.folders().isEmpty()) {
        self->m_model.setFoldersLoadFailed(true);
    }
}

QCoro::Task<void> OrganisationContent::createFolder(QString name, QString sessionID)
{
    const QPointer<OrganisationContent> self(this);
    DravikClient* client = &m_services.client();
    const Folder folder = co_await client->createFolder(std::move(name));
    QCoro::Task<void> filing = client->moveSession(std::move(sessionID), folder.id);
    co_await std::move(filing);
    if (!self)
        co_return;
    co_await self->loadFolders();
    if (self)
        self->m_model.increaseSessionsRevision();
}

QCoro::Task<void> OrganisationContent::deleteFolder(QString folderID)
{
    const QPointer<OrganisationContent> self(this);
    QCoro::Task<void> deletion = m_services.client().deleteFolder(folderID);
    co_await std::move(deletion);
    if (!self)
        co_return;
    const std::optional<FolderChoice>& selected = self->m_model.selectedFolder();
    if (selected && selected->kind == FolderChoice::Kind::folder && selected->id == folderID)
        self->m_model.setSelectedFolder(FolderChoice::allFolders());
    co_await self->loadFolders();
    if (self)
        self->m_model.increaseSessionsRevision();
}

QCoro::Task<void> OrganisationContent::moveSession(QString sessionID, std::optional<QString> folderID)
{
    const QPointer<OrganisationContent> self(this);
    co_await m_services.client().moveSession(std::move(sessionID), std::move(folderID));
    if (!self)
        co_return;
    co_await self->loadFolders();
    if (self)
        self->m_model.increaseSessionsRevision();
}

// Sessions and notes.

QCoro::Task<SessionListPage> OrganisationContent::fetchSessions(SessionScope scope, qint64 offset, qint64 limit)
{
    const QPointer<OrganisationContent> self(this);
    SessionListPage page;
    const std::shared_ptr<SessionsStore> store = offset > 0 ? nullptr : m_model.sessionsStore();
    if (store) {
        const auto pages = m_sessionPages;
        QCoro::Task<QList<QJsonObject>> refresh = store->refreshSessions(scope);
        const QList<QJsonObject> rows = co_await std::move(refresh);
        if (pages && pages->contains(scope.cacheKey())) {
            page = pages->take(scope.cacheKey());
        } else {
            for (const QJsonObject& row : rows)
                page.items.append(SessionListItem::fromJson(row));
            page.total = page.items.size();
        }
    } else {
        QCoro::Task<SessionListPage> fetch = m_services.client().listSessions(scope, offset, limit);
        page = co_await std::move(fetch);
    }
    if (self)
        self->m_services.noteReadyWatcher().observe(page.items, applicationIsActive());
    co_return page;
}

QCoro::Task<NoteContent> OrganisationContent::fetchNote(QString noteID)
{
    const std::shared_ptr<SessionsStore> store = m_model.sessionsStore();
    if (!store)
        return m_services.client().fetchNote(std::move(noteID));
    return fetchNoteThrough(store, std::move(noteID));
}

QCoro::Task<NoteContent> OrganisationContent::fetchNoteThrough(std::shared_ptr<SessionsStore> store, QString noteID)
{
    std::exception_ptr failure;
    QJsonObject note;
    try {
        QCoro::Task<QJsonObject> refresh = store->refreshNoteContent(noteID);
        note = co_await std::move(refresh);
    } catch (...) {
        failure = std::current_exception();
    }
    // The network first; the cache serves only when the network fails.
    if (failure)
        note = cachedNoteOrRethrow(*store, noteID, failure);
    co_return NoteContent::fromJson(note);
}

QJsonObject OrganisationContent::cachedNoteOrRethrow(const SessionsStore& store, const QString& noteID,
                                                     std::exception_ptr failure)
{
    const std::optional<QJsonObject> cached = store.cachedNoteContent(noteID);
    if (!cached)
        std::rethrow_exception(failure);
    return *cached;
}

// Finished notes.

void OrganisationContent::noteCompleted(const QString& sessionID, const QString& noteID)
{
    const QPointer<OrganisationContent> self(this);
    onMainThread(this, [self, noteID, sessionID] { deliverCompletedNote(self, noteID, sessionID); });
}

QCoro::Task<void> OrganisationContent::deliverCompletedNote(QPointer<OrganisationContent> self, QString noteID,
                                                            QString sessionID)
{
    if (self) {
        QCoro::Task<void> delivery =
            self->m_services.syncCoordinator().handleNoteCompleted(std::move(noteID), std::move(sessionID));
        co_await std::move(delivery);
    }
}

// The watcher compares list loads, and with no list on screen (the main
// window closed, the application in the tray) no view loads one: the model
// reads the first page of the library itself whenever the lists change. It
// asks the back-end directly, so that the cache and the first pages the
// views read are left alone.
void OrganisationContent::scheduleNoteReadyCheck()
{
    m_noteReadyCheckAgain = true;
    if (m_noteReadyCheckRunning)
        return;
    m_noteReadyCheckRunning = true;
    checkNoteReadiness(QPointer<OrganisationContent>(this));
}

QCoro::Task<void> OrganisationContent::checkNoteReadiness(QPointer<OrganisationContent> self)
{
    SessionScope library;
    library.surface = SessionSurface::library;
    library.folderScope = FolderScope::all();
    while (self && self->m_noteReadyCheckAgain && self->m_services.client().activeOrganisationID()) {
        self->m_noteReadyCheckAgain = false;
        SessionListPage page;
        bool loaded = false;
        try {
            QCoro::Task<SessionListPage> fetch = self->m_services.client().listSessions(library, 0, sessionPageSize);
            page = co_await std::move(fetch);
            loaded = true;
        } catch (...) {
            // The next change of the lists tries again; a request of an
            // organisation that has been left ends cancelled.
        }
        if (self && loaded)
            self->m_services.noteReadyWatcher().observe(page.items, applicationIsActive());
    }
    if (self) {
        self->m_noteReadyCheckRunning = false;
        self->m_noteReadyCheckAgain = false;
    }
}

} // namespace orvane

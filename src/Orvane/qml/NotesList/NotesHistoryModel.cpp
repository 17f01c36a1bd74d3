#include "NotesList/NotesHistoryModel.h"

#include "NotesList/SessionListPane.h"

#include "OrvaneAppCore/Application/AppViewModel.h"
#include "OrvaneAppCore/Logging/AppLogger.h"
#include "OrvaneAppCore/Stores/LiveRefresh.h"
#include "OrvaneAppCore/Stores/NotesStore.h"
#include "OrvaneClient/Api/ErrorPresentation.h"
#include "OrvaneClient/Presentation/FolderErrorText.h"
#include "OrvaneClient/Presentation/OriginPresentation.h"
#include "OrvaneClient/Presentation/SessionDeletionCopy.h"
#include "OrvaneClient/Presentation/SessionListPaging.h"
#include "OrvaneClient/Presentation/StatusPresentation.h"
#include "OrvaneClient/Presentation/TaskCancellation.h"
#include "OrvaneClient/Wire/SessionNoteItem.h"
#include "OrvanePlatform/OrvaneError.h"
#include "OrvanePlatform/SystemClock.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QVariantMap>

#include <algorithm>
#include <exception>

using namespace Qt::StringLiterals;

namespace orvane {

const QString NotesHistoryModel::deleteTitle = u"Slett dette dokumentet?"_s;
const QString NotesHistoryModel::newFolderTitle = u"Ny mappe"_s;
const QString NotesHistoryModel::folderErrorTitle = u"Kunne ikke opprette mappe"_s;

namespace {

QString describe(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const OrvaneError& e) {
        return e.description();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return u"unknown error"_s;
    }
}

QString noteName(const SessionNoteItem& note)
{
    if (note.title)
        return *note.title;
    if (note.templateName)
        return *note.templateName;
    return u"Notat"_s;
}

} // namespace

NotesHistoryModel::NotesHistoryModel(AppViewModel& model, QObject* parent) : QObject(parent), m_model(model), m_rows(this)
{
    connect(&m_rows, &StoreListModelBase::countChanged, this, &NotesHistoryModel::loadStateChanged);
    connect(&m_model, &AppViewModel::selectedFolderChanged, this, [this] {
        Q_EMIT folderChanged();
        restartLiveRefresh();
    });
    connect(&m_model, &AppViewModel::sessionsRevisionChanged, this, &NotesHistoryModel::restartLiveRefresh);
    connect(&m_model, &AppViewModel::foldersChanged, this, &NotesHistoryModel::foldersChanged);
    connect(&m_model, &AppViewModel::needsYouCountChanged, this, &NotesHistoryModel::needsYouChanged);
    connect(&m_model, &AppViewModel::needsYouCountChanged, this, &NotesHistoryModel::loadStateChanged);
    connect(&m_model, &AppViewModel::libraryCountChanged, this, &NotesHistoryModel::loadStateChanged);
    connect(&m_model, &AppViewModel::pendingNotesSessionIDChanged, this, [this] {
        if (m_model.pendingNotesSessionID())
            focusPendingSession();
    });
}

NotesHistoryModel::~NotesHistoryModel()
{
    stopLiveRefresh();
}

SessionScope NotesHistoryModel::sessionScope() const
{
    SessionScope scope;
    scope.surface = SessionSurface::library;
    scope.needsYou = m_needsYouOnly;
    scope.deleted = false;
    const std::optional<FolderChoice>& choice = m_model.selectedFolder();
    if (choice && choice->kind == FolderChoice::Kind::folder)
        scope.folderScope = FolderScope::folder(choice->id);
    else if (choice && choice->kind == FolderChoice::Kind::unfiled)
        scope.folderScope = FolderScope::unfiled();
    return scope;
}

QString NotesHistoryModel::scopeKey() const
{
    return sessionScope().folderScope.queryValue() + u':' + (m_needsYouOnly ? u"needs"_s : u"all"_s);
}

ListLoadState NotesHistoryModel::loadState() const
{
    return {qint64(sessions().size()), m_hasLoaded, m_refreshFailedMessage};
}

std::optional<SessionListItem> NotesHistoryModel::selectedSession() const
{
    if (!m_selectedSessionID)
        return std::nullopt;
    return m_rows.item(*m_selectedSessionID);
}

QString NotesHistoryModel::selectedTitle() const
{
    const std::optional<SessionListItem> session = selectedSession();
    return session ? SessionRows::text(*session).title : QString();
}

QString NotesHistoryModel::selectedDetailSurface() const
{
    const std::optional<SessionListItem> session = selectedSession();
    if (!session)
        return {};
    return SessionDetailChoice::name(session->detailSurface(OriginPresentation::thisClientOrigin()));
}

QString NotesHistoryModel::listState() const
{
    return SessionListPane::stateName(loadState());
}

QString NotesHistoryModel::windowTitle() const
{
    const std::optional<FolderChoice>& choice = m_model.selectedFolder();
    if (choice && choice->kind == FolderChoice::Kind::folder)
        return choice->name;
    if (choice && choice->kind == FolderChoice::Kind::unfiled)
        return u"Uten mappe"_s;
    return u"Notater"_s;
}

QString NotesHistoryModel::documentCountSubtitle() const
{
    if (!m_hasLoaded && sessions().isEmpty())
        return {};
    qint64 n = m_hasLoaded ? m_total : qint64(sessions().size());
    // The whole list's count is the sidebar's, one number for both, so the
    // two never disagree while a reload runs. The cache keeps only the first
    // page: before the list loads, the count from the last answer says more
    // than the cached rows do.
    if (sessionScope().folderScope.kind() == FolderScope::Kind::all) {
        const qint64 shared = m_needsYouOnly ? m_model.needsYouCount() : m_model.libraryCount();
        n = m_hasLoaded ? shared : std::max(n, shared);
    }
    if (n == 0)
        return u"Ingen dokumenter"_s;
    return QString::number(n) + (n == 1 ? u" dokument"_s : u" dokumenter"_s);
}

QString NotesHistoryModel::filterSymbol() const
{
    const std::optional<FolderChoice>& choice = m_model.selectedFolder();
    if (!choice || choice->kind == FolderChoice::Kind::allFolders)
        return u"line.3.horizontal.decrease.circle"_s;
    return u"line.3.horizontal.decrease.circle.fill"_s;
}

QVariantList NotesHistoryModel::folderEntries() const
{
    QVariantList entries;
    for (const Folder& folder : m_model.folders())
        entries.append(QVariantMap{{u"id"_s, folder.id}, {u"name"_s, folder.name}});
    return entries;
}

void NotesHistoryModel::setNeedsYouOnly(bool value)
{
    if (value == m_needsYouOnly)
        return;
    m_needsYouOnly = value;
    Q_EMIT needsYouChanged();
    restartLiveRefresh();
}

bool NotesHistoryModel::showsNeedsYouBar() const
{
    return m_model.needsYouCount() >= 1 || m_needsYouOnly;
}

QString NotesHistoryModel::needsYouLabel() const
{
    return u"Krever deg · "_s + QString::number(m_model.needsYouCount());
}

QString NotesHistoryModel::deleteMessage() const
{
    if (!m_pendingDeleteSession)
        return {};
    QStringList names;
    for (const SessionNoteItem& note : m_pendingDeleteSession->notes)
        names.append(noteName(note));
    return SessionDeletionCopy::deleteDocumentMessage(names);
}

void NotesHistoryModel::setShowsSharePanel(bool value)
{
    if (value == m_showsSharePanel)
        return;
    m_showsSharePanel = value;
    Q_EMIT showsSharePanelChanged();
}

void NotesHistoryModel::select(std::optional<QString> sessionID)
{
    if (sessionID == m_selectedSessionID)
        return;
    m_selectedSessionID = sessionID;
    setShowsSharePanel(false);
    m_model.setSelectedNoteSessionID(sessionID);
    if (sessionID && m_loadedScopeKey)
        m_selectionByScope.insert(*m_loadedScopeKey, *sessionID);
    Q_EMIT selectedSessionIDChanged();
}

void NotesHistoryModel::appear()
{
    m_shown = true;
    restartLiveRefresh();
}

void NotesHistoryModel::disappear()
{
    m_shown = false;
    stopLiveRefresh();
    m_model.setSelectedNoteSessionID(std::nullopt);
}

void NotesHistoryModel::stopLiveRefresh()
{
    if (m_liveRefresh)
        m_liveRefresh->cancel();
    m_liveRefresh.reset();
    m_liveKey.clear();
}

void NotesHistoryModel::restartLiveRefresh()
{
    if (!m_shown)
        return;
    const QString key = scopeKey() + u':' + QString::number(m_model.sessionsRevision());
    if (key == m_liveKey && m_liveRefresh)
        return;
    stopLiveRefresh();
    m_liveKey = key;
    CancellationToken token;
    m_liveRefresh = token;
    const QPointer<NotesHistoryModel> self(this);
    Clock* clock = m_model.platform().continuousClock;
    LiveRefresh::runForView(
        clock ? *clock : static_cast<Clock&>(SystemClock::continuous()), true, std::nullopt,
        [self]() -> QCoro::Task<void> {
            if (self)
                co_await self->load();
        },
        [self] { return !self || !StatusPresentation::anyNonTerminal(self->sessions()); }, token);
}

void NotesHistoryModel::reload()
{
    load();
}

QCoro::Task<void> NotesHistoryModel::load()
{
    const QPointer<NotesHistoryModel> self(this);
    ++m_loadsRunning;
    // Counts this load out however it ends, unless the model is gone.
    const auto finished = qScopeGuard([self] {
        if (self)
            --self->m_loadsRunning;
    });
    const QString key = scopeKey();
    const SessionScope scope = sessionScope();
    SessionListPane::CachedSeed seed;
    QElapsedTimer seeding;
    if (key != m_loadedScopeKey) {
        m_loadedScopeKey = key;
        setHasLoaded(false);
        select(std::nullopt);
        seeding.start();
        const std::shared_ptr<AppViewModel::SessionsStore> store = m_model.sessionsStore();
        const QString remembered = m_selectionByScope.value(key);
        seed = SessionListPane::firstScreen(
            [&store, &scope](std::optional<qint64> limit) {
                return store ? store->cachedSessionPayloads(scope, limit) : std::nullopt;
            },
            remembered);
        if (!seed.hasMore)
            logSeed(key, seed.shown ? std::optional(seed.shown->size()) : std::nullopt, seeding);
        setSessions(seed.shown ? std::move(*seed.shown) : QList<SessionListItem>());
        if (!remembered.isEmpty() && m_rows.item(remembered))
            select(remembered);
        else if (!sessions().isEmpty())
            select(sessions().first().id);
    }

    setRefreshFailedMessage(std::nullopt);
    qsizetype cachedCount = sessions().size();
    std::optional<QList<QByteArray>> restOfSeed;
    if (seed.hasMore) {
        // Read before the first page is asked for, which rewrites the cache.
        QCoro::Task<std::optional<QList<QByteArray>>> reading = readRest(scope, std::move(seed.stored));
        restOfSeed = co_await std::move(reading);
        if (!self || !(scope == self->sessionScope()))
            co_return;
        if (restOfSeed)
            cachedCount += restOfSeed->size();
        if (!restOfSeed || restOfSeed->isEmpty())
            logSeed(key, sessions().size(), seeding);
    }
    QElapsedTimer fetching;
    fetching.start();
    const qint64 pagesNeeded = SessionListPaging::pagesToCover(std::max(sessions().size(), cachedCount));
    QCoro::Task<std::optional<SessionListPage>> fetch =
        SessionListPane::fetchPages(m_model, scope, pagesNeeded, [self, scope] { return self && scope == self->sessionScope(); });
    // The rest of the cache is shown while the pages are fetched, and before
    // they replace it.
    if (restOfSeed && !restOfSeed->isEmpty()) {
        QCoro::Task<void> seeded = seedRest(std::move(*restOfSeed), key, seeding);
        co_await std::move(seeded);
        if (!self)
            co_return;
    }
    std::optional<SessionListPage> pages;
    try {
        pages = co_await std::move(fetch);
        if (!pages)
            co_return;
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        if (!self || TaskCancellation::isCancellation(error) || !(scope == self->sessionScope()))
            co_return;
        self->setRefreshFailedMessage(ErrorPresentation::message(error));
        self->focusPendingSession();
        co_return;
    }
    QList<SessionListItem> accumulated = std::move(pages->items);
    m_total = pages->total;
    m_hasMore = accumulated.size() < m_total;
    shareWholeListTotal(scope);
    setHasLoaded(true);
    log(QStringLiteral("notes fetch: scope=%1 rows=%2 total=%3 pages=%4 more=%5 in %6ms")
            .arg(key, QString::number(accumulated.size()), QString::number(m_total), QString::number(pagesNeeded),
                 m_hasMore ? u"true"_s : u"false"_s, QString::number(fetching.elapsed())));
    setSessions(std::move(accumulated));
    if (!m_selectedSessionID && !sessions().isEmpty())
        select(sessions().first().id);
    Q_EMIT loadStateChanged();
    focusPendingSession();
}

void NotesHistoryModel::shareWholeListTotal(const SessionScope& scope)
{
    // The whole list's total is the sidebar's count, fetched by the same
    // query: the newer answer holds for both, so the sidebar never waits for
    // its own refresh to agree with the list. A folder's total is only a part.
    if (scope.folderScope.kind() != FolderScope::Kind::all)
        return;
    if (m_needsYouOnly)
        m_model.setNeedsYouCount(int(m_total));
    else
        m_model.setLibraryCount(int(m_total));
}

QCoro::Task<void> NotesHistoryModel::loadMore()
{
    if (!m_hasMore || m_isLoadingMore || sessions().isEmpty())
        co_return;
    const QPointer<NotesHistoryModel> self(this);
    setLoadingMore(true);
    const SessionScope scope = sessionScope();
    const qint64 offset = sessions().size();
    SessionListPage page;
    try {
        QCoro::Task<SessionListPage> fetch = m_model.fetchSessions(scope, offset, pageSize);
        page = co_await std::move(fetch);
    } catch (...) {
        if (self)
            self->setLoadingMore(false);
        co_return;
    }
    if (!self)
        co_return;
    if (SessionListPaging::shouldAppend(scope == sessionScope(), offset, sessions().size())) {
        QList<SessionListItem> next = sessions();
        next.append(page.items);
        setSessions(std::move(next));
        m_total = page.total;
        m_hasMore = sessions().size() < m_total && !page.items.isEmpty();
        shareWholeListTotal(scope);
        Q_EMIT loadStateChanged();
    }
    setLoadingMore(false);
    // A user waiting at the end of a short page is still near the end.
    showRowsThrough(m_lastVisibleRow);
}

void NotesHistoryModel::showRowsThrough(int lastVisibleIndex)
{
    m_lastVisibleRow = lastVisibleIndex;
    if (m_hasMore && SessionListPaging::asksForNextPage(lastVisibleIndex, sessions().size()))
        loadMore();
}

void NotesHistoryModel::focusPendingSession()
{
    const std::optional<QString> pending = m_model.pendingNotesSessionID();
    if (!pending)
        return;
    if (m_rows.item(*pending)) {
        select(*pending);
        m_model.setPendingNotesSessionID(std::nullopt);
        m_notesFocusRetryTarget.reset();
    } else if (m_notesFocusRetryTarget == pending) {
        m_model.setPendingNotesSessionID(std::nullopt);
        m_notesFocusRetryTarget.reset();
    } else {
        m_notesFocusRetryTarget = pending;
        m_model.setSessionsRevision(m_model.sessionsRevision() + 1);
    }
}

void NotesHistoryModel::requestDelete(const QString& sessionID)
{
    m_pendingDeleteSession = m_rows.item(sessionID);
    Q_EMIT pendingDeleteChanged();
}

void NotesHistoryModel::cancelDelete()
{
    m_pendingDeleteSession.reset();
    Q_EMIT pendingDeleteChanged();
}

void NotesHistoryModel::confirmDelete()
{
    if (!m_pendingDeleteSession)
        return;
    const QString id = m_pendingDeleteSession->id;
    m_pendingDeleteSession.reset();
    Q_EMIT pendingDeleteChanged();
    removeLocally(id);
    deleteSession(id);
}

void NotesHistoryModel::removeLocally(const QString& sessionID)
{
    const bool listed = m_rows.item(sessionID).has_value();
    SessionListPane::Removal removal = SessionListPane::remove(sessions(), sessionID, m_selectedSessionID);
    select(removal.selection);
    setSessions(std::move(removal.rows));
    // The count goes down with the row, once; the reload that follows
    // brings the back-end's own.
    if (listed && m_hasLoaded && m_total > 0) {
        --m_total;
        shareWholeListTotal(sessionScope());
        Q_EMIT loadStateChanged();
    }
}

QCoro::Task<void> NotesHistoryModel::deleteSession(QString sessionID)
{
    const QPointer<NotesHistoryModel> self(this);
    AppViewModel* model = &m_model;
    const SessionPhase::Recording* recording = model->session().phase().as<SessionPhase::Recording>();
    if (recording && recording->sessionID == sessionID) {
        co_await model->discardRecording();
    } else {
        try {
            co_await model->notesStore().deleteSession(sessionID);
        } catch (...) {
            if (self)
                self->log(u"delete session=%1 failed: %2"_s.arg(sessionID, describe(std::current_exception())));
        }
    }
    if (self)
        model->setSessionsRevision(model->sessionsRevision() + 1);
}

QVariantList NotesHistoryModel::folderMenu(const QString& sessionID) const
{
    Q_UNUSED(sessionID)
    const std::optional<FolderChoice>& choice = m_model.selectedFolder();
    QVariantList entries;
    for (const Folder& folder : m_model.folders()) {
        if (choice && choice->kind == FolderChoice::Kind::folder && choice->id == folder.id)
            continue;
        entries.append(QVariantMap{{u"id"_s, folder.id}, {u"name"_s, folder.name}});
    }
    return entries;
}

bool NotesHistoryModel::isFiled(const QString& sessionID) const
{
    const std::optional<SessionListItem> session = m_rows.item(sessionID);
    return session && session->folderId.has_value();
}

void NotesHistoryModel::fileSession(const QString& sessionID, const QString& folderID)
{
    moveSession(sessionID, folderID.isEmpty() ? std::nullopt : std::optional(folderID));
}

QCoro::Task<void> NotesHistoryModel::moveSession(QString sessionID, std::optional<QString> folderID)
{
    const QPointer<NotesHistoryModel> self(this);
    if (m_moveError) {
        m_moveError.reset();
        Q_EMIT moveErrorChanged();
    }
    try {
        co_await m_model.moveSession(sessionID, folderID);
    } catch (...) {
        // The row stays where it was; the user learns why it did not move.
        if (self) {
            self->m_moveError = folderErrorMessage(std::current_exception());
            Q_EMIT self->moveErrorChanged();
        }
    }
}

void NotesHistoryModel::clearMoveError()
{
    if (!m_moveError)
        return;
    m_moveError.reset();
    Q_EMIT moveErrorChanged();
}

void NotesHistoryModel::requestNewFolder(const QString& sessionID)
{
    m_newFolderSession = m_rows.item(sessionID);
    Q_EMIT newFolderSessionChanged();
}

void NotesHistoryModel::cancelNewFolder()
{
    m_newFolderSession.reset();
    Q_EMIT newFolderSessionChanged();
}

void NotesHistoryModel::confirmNewFolder(const QString& name)
{
    if (!m_newFolderSession)
        return;
    const QString sessionID = m_newFolderSession->id;
    m_newFolderSession.reset();
    Q_EMIT newFolderSessionChanged();
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return;
    createFolder(trimmed, sessionID);
}

QCoro::Task<void> NotesHistoryModel::createFolder(QString name, QString sessionID)
{
    const QPointer<NotesHistoryModel> self(this);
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

void NotesHistoryModel::clearFolderError()
{
    if (!m_folderError)
        return;
    m_folderError.reset();
    Q_EMIT folderErrorChanged();
}

void NotesHistoryModel::chooseAllFolders()
{
    m_model.setSelectedFolder(FolderChoice::allFolders());
}

void NotesHistoryModel::chooseUnfiled()
{
    m_model.setSelectedFolder(FolderChoice::unfiled());
}

void NotesHistoryModel::chooseFolder(const QString& folderID)
{
    for (const Folder& folder : m_model.folders()) {
        if (folder.id == folderID)
            m_model.setSelectedFolder(FolderChoice::folder(folder.id, folder.name));
    }
}

void NotesHistoryModel::openInWindow(const QString& sessionID)
{
    if (const std::optional<SessionListItem> session = m_rows.item(sessionID))
        Q_EMIT openSessionRequested(*session);
}

void NotesHistoryModel::detailDeleted(const QString& sessionID)
{
    removeLocally(sessionID);
    m_model.setSessionsRevision(m_model.sessionsRevision() + 1);
}

void NotesHistoryModel::detailRenamed()
{
    load();
}

QCoro::Task<std::optional<QList<QByteArray>>> NotesHistoryModel::readRest(SessionScope scope, QList<QByteArray> shown)
{
    // The whole history again, in one read: a list written since the first
    // screen was read would not join it where it ends.
    auto read = [store = m_model.sessionsStore(), scope = std::move(scope), shown = std::move(shown)] {
        std::optional<QList<QByteArray>> cached = store ? store->cachedSessionPayloads(scope) : std::nullopt;
        return cached ? SessionListPane::rest(std::move(*cached), shown) : std::nullopt;
    };
    co_return co_await seedWorker().run(std::move(read));
}

QCoro::Task<void> NotesHistoryModel::seedRest(QList<QByteArray> rest, QString key, QElapsedTimer seeding)
{
    const QPointer<NotesHistoryModel> self(this);
    const quint64 generation = m_rowsGeneration;
    // On one core: the list's first frames are drawn meanwhile, and a software
    // renderer draws on all the others. The payloads are let go of there too.
    auto decode = [rest = std::move(rest)]() mutable {
        const QList<QByteArray> payloads = std::move(rest);
        return SessionListPane::cachedRows(payloads, 1);
    };
    QCoro::Task<std::optional<QList<SessionListItem>>> decoding = seedWorker().run(std::move(decode));
    std::optional<QList<SessionListItem>> decoded = co_await std::move(decoding);
    // A page or another folder came first, and stands.
    if (!self || generation != self->m_rowsGeneration)
        co_return;
    if (!decoded) {
        self->logSeed(key, std::nullopt, seeding);
        self->select(std::nullopt);
        self->setSessions({});
        co_return;
    }
    // What the first screen shows now, a deleted row gone, stays as it is.
    QList<SessionListItem> all = self->sessions();
    all.append(std::move(*decoded));
    self->logSeed(key, all.size(), seeding);
    self->setSessions(std::move(all));
}

SerialWorker& NotesHistoryModel::seedWorker()
{
    if (!m_seedWorker)
        m_seedWorker = std::make_unique<SerialWorker>(u"NotesSeed"_s);
    return *m_seedWorker;
}

void NotesHistoryModel::logSeed(const QString& key, std::optional<qsizetype> rows, const QElapsedTimer& seeding) const
{
    log(QStringLiteral("notes seed: scope=%1 rows=%2 in %3ms")
            .arg(key, rows ? QString::number(*rows) : u"nil"_s, QString::number(double(seeding.nsecsElapsed()) / 1e6, 'f', 1)));
}

void NotesHistoryModel::setSessions(QList<SessionListItem> sessions)
{
    ++m_rowsGeneration;
    const bool hadSelected = hasSelectedSession();
    m_rows.replace(std::move(sessions));
    Q_EMIT loadStateChanged();
    if (hadSelected != hasSelectedSession())
        Q_EMIT selectedSessionIDChanged();
}

void NotesHistoryModel::setRefreshFailedMessage(std::optional<QString> value)
{
    if (value == m_refreshFailedMessage)
        return;
    m_refreshFailedMessage = std::move(value);
    Q_EMIT loadStateChanged();
}

void NotesHistoryModel::setHasLoaded(bool value)
{
    if (value == m_hasLoaded)
        return;
    m_hasLoaded = value;
    Q_EMIT loadStateChanged();
}

void NotesHistoryModel::setLoadingMore(bool value)
{
    if (value == m_isLoadingMore)
        return;
    m_isLoadingMore = value;
    Q_EMIT isLoadingMoreChanged();
}

void NotesHistoryModel::log(const QString& line) const
{
    m_model.logger().log(line);
}

} // namespace orvane

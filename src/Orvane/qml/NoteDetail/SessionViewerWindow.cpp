/*
 * Loads one session for a window of its own and keeps the title, failure text and pane in step
 * with it. appear() starts a keyed task that first shows the registry's record, if there is one;
 * load() then searches the library's first page and, failing that, asks for the session by its id.
 * Both ways end in show(), which makes the pane or hands the record to the one it has. A moved
 * sessions revision starts the task again while the window is on screen, and disappear() cancels
 * it.
 */
#include "NoteDetail/SessionViewerWindow.h"

#include "NoteDetail/NoteDetailPane.h"
#include "NoteDetail/SessionViewerRegistry.h"

#include "OrvaneAppCore/Application/AppViewModel.h"
#include "OrvaneClient/Api/DravikClient.h"
#include "OrvaneClient/Api/ErrorPresentation.h"
#include "OrvaneClient/Presentation/OriginPresentation.h"

using namespace Qt::StringLiterals;

namespace orvane {
namespace {

QString goneMessage()
{
    return SessionViewerWindow::tr("Dokumentet finnes ikke lenger.");
}

// The parameters are taken by value and live in the coroutine frame. Were the service lambda
// itself the coroutine, its captures would be lost if the lambda were destroyed during the wait.
QCoro::Task<SessionListItem> fetchSessionOf(QPointer<AppViewModel> app, QString sessionID)
{
    if (!app)
        throw DravikClient::APIError::notAuthenticated();
    co_return co_await SessionViewerWindow::fetchSession(app->client(), std::move(sessionID));
}

QCoro::Task<SessionListPage> firstPageOf(QPointer<AppViewModel> app)
{
    if (!app)
        throw DravikClient::APIError::notAuthenticated();
    co_return co_await app->fetchSessions(SessionViewerWindow::firstPageScope(), 0, SessionViewerWindow::firstPageSize);
}

} // namespace

SessionScope SessionViewerWindow::firstPageScope()
{
    SessionScope scope;
    scope.surface = SessionSurface::library;
    scope.folderScope = FolderScope::all();
    scope.needsYou = false;
    scope.deleted = false;
    return scope;
}

QCoro::Task<SessionListItem> SessionViewerWindow::fetchSession(DravikClient& client, QString sessionID)
{
    const QJsonValue answer = co_await client.get(u"/api/sessions/"_s + DravikClient::pathSegment(sessionID));
    co_return SessionListItem::fromJson(answer);
}

// Each service holds the model through a QPointer. Once the model is destroyed the fetches throw
// notAuthenticated, the revision reads 0, the increase does nothing and makePane returns null.
SessionViewerWindow::Services SessionViewerWindow::servicesOf(AppViewModel& model)
{
    QPointer<AppViewModel> app(&model);
    Services services;
    services.fetchFirstPage = [app] { return firstPageOf(app); };
    services.fetchSession = [app](QString sessionID) { return fetchSessionOf(app, std::move(sessionID)); };
    services.sessionsRevision = [app] { return app ? app->sessionsRevision() : 0; };
    services.increaseSessionsRevision = [app] {
        if (app)
            app->setSessionsRevision(app->sessionsRevision() + 1);
    };
    services.makePane = [app](SessionListItem recording, QObject* parent) -> NoteDetailPane* {
        return app ? NoteDetailPane::forModel(*app, std::move(recording), parent) : nullptr;
    };
    return services;
}

SessionViewerWindow* SessionViewerWindow::forModel(AppViewModel& model, SessionViewerRequest request,
                                                   SessionViewerRegistry& registry, QObject* parent)
{
    auto* window = new SessionViewerWindow(servicesOf(model), std::move(request), registry, parent);
    // The services can only read the revision; this connection is what tells the window that it
    // moved.
    connect(&model, &AppViewModel::sessionsRevisionChanged, window, &SessionViewerWindow::sessionsRevisionChanged);
    return window;
}

SessionViewerWindow::SessionViewerWindow(Services services, SessionViewerRequest request, SessionViewerRegistry& registry,
                                         QObject* parent)
    : QObject(parent),
      m_services(std::move(services)),
      m_request(std::move(request)),
      m_registry(registry)
{
}

SessionViewerWindow::~SessionViewerWindow() = default;

QString SessionViewerWindow::windowTitle() const
{
    if (m_recording && m_recording->title)
        return *m_recording->title;
    if (m_recording && !m_recording->notes.isEmpty()) {
        const SessionNoteItem& first = m_recording->notes.first();
        return first.title.value_or(first.templateName.value_or(tr("Notat")));
    }
    return tr("Notat");
}

QString SessionViewerWindow::failureMessage() const
{
    return m_loadError.value_or(goneMessage());
}

QString SessionViewerWindow::detailSurface() const
{
    if (!m_recording)
        return QString();
    return SessionDetailChoice::name(m_recording->detailSurface(OriginPresentation::thisClientOrigin()));
}

QString SessionViewerWindow::loadTaskID() const
{
    // Session "abc" at revision 3 gives "abc:3", so a new revision is a new identity for the load
    // task.
    return m_request.sessionID + u':' + QString::number(m_services.sessionsRevision ? m_services.sessionsRevision() : 0);
}

void SessionViewerWindow::appear()
{
    if (m_onScreen)
        return;
    m_onScreen = true;
    restartLoadTask();
}

void SessionViewerWindow::disappear()
{
    m_onScreen = false;
    // Cancelled before the record is removed, since a finished load stores the record again unless
    // its token is cancelled. The recording itself is kept, so a later appear() can do without the
    // registry.
    m_loadTask.cancel();
    m_registry.remove(m_request.sessionID);
}

void SessionViewerWindow::sessionsRevisionChanged()
{
    // Off screen nothing reloads; the next appear() starts a load under the revision of that
    // moment.
    if (m_onScreen)
        restartLoadTask();
}

void SessionViewerWindow::restartLoadTask()
{
    QPointer<SessionViewerWindow> self(this);
    m_loadTask.start(loadTaskID(), [self](CancellationToken token) { return loadTaskOf(self, token); });
}

QCoro::Task<void> SessionViewerWindow::loadTaskOf(QPointer<SessionViewerWindow> self, CancellationToken token)
{
    if (!self)
        co_return;
    // The registry only fills an empty window. Showing its record first also means that load()
    // finds a recording and refreshes it without a loading state.
    if (!self->m_recording) {
        if (const std::optional<SessionListItem> known = self->m_registry.record(self->m_request.sessionID))
            self->show(*known);
    }
    co_await self->load(token);
}

QCoro::Task<void> SessionViewerWindow::loadOf(QPointer<SessionViewerWindow> self)
{
    if (self)
        co_await self->load();
}

// Also answers the pane's renamed signal. The returned task is dropped, but the coroutine runs on
// by itself.
void SessionViewerWindow::retry()
{
    (void)loadOf(this);
}

QCoro::Task<void> SessionViewerWindow::load(CancellationToken token)
{
    // The window may be destroyed during a wait, so members are touched afterwards only once self
    // has been checked. The id is copied because the page is searched before that check.
    QPointer<SessionViewerWindow> self(this);
    const QString sessionID = m_request.sessionID;
    // Loading is shown only while there is no recording. After a failure a retry sets it to true
    // again, which hides the failure until the new answer.
    if (m_isLoading != !m_recording) {
        m_isLoading = !m_recording;
        Q_EMIT changed();
    }
    std::optional<SessionListItem> fetched;
    std::optional<QString> failure;
    bool gone = false;
    try {
        QCoro::Task<SessionListPage> listing = m_services.fetchFirstPage();
        const SessionListPage page = co_await std::move(listing);
        for (const SessionListItem& item : page.items) {
            if (item.id == sessionID) {
                fetched = item;
                break;
            }
        }
        // Beyond the first page the session is asked for by its id: it
        // exists, and a window that said it was gone would be wrong.
        if (!fetched && self && !token.isCancelled()) {
            QCoro::Task<SessionListItem> fetch = m_services.fetchSession(sessionID);
            fetched = co_await std::move(fetch);
        }
    } catch (const DravikClient::APIError& error) {
        // A 404 gets the window's own message; other errors get the text from ErrorPresentation.
        gone = error.kind() == DravikClient::APIError::Kind::http && error.status() == 404;
        failure = ErrorPresentation::message(error);
    } catch (const std::exception& error) {
        failure = ErrorPresentation::message(error);
    }
    // A task cancelled by a new identity leaves the state to its successor.
    if (!self || token.isCancelled())
        co_return;
    if (fetched) {
        m_registry.store(*fetched);
        m_loadError.reset();
        // A failed refresh leaves a recording already on screen as it is. Below, failure always
        // holds a value: without an exception, fetched stays empty only when the window is gone or
        // the token cancelled, and both have returned above.
        show(*fetched);
    } else if (!m_recording) {
        m_loadError = gone ? goneMessage() : *failure;
    }
    // show() has emitted too, but before the loading state ended, so the signal goes out again.
    m_isLoading = false;
    Q_EMIT changed();
}

void SessionViewerWindow::show(const SessionListItem& recording)
{
    m_recording = recording;
    if (m_pane) {
        m_pane->setRecording(recording);
    } else if (m_services.makePane) {
        // The toolbar and the connections are set up only when a pane is made. If makePane returns
        // null, the next show() tries again.
        m_pane = m_services.makePane(recording, this);
        if (m_pane) {
            m_pane->setToolbar(&m_toolbar);
            connect(m_pane, &NoteDetailPane::renamed, this, &SessionViewerWindow::retry);
            connect(m_pane, &NoteDetailPane::deleted, this, &SessionViewerWindow::closeAfterDeletion);
        }
    }
    Q_EMIT changed();
}

void SessionViewerWindow::closeAfterDeletion()
{
    // The record goes before the revision moves, so that whatever reacts to the new revision no
    // longer finds it in the registry.
    m_registry.remove(m_request.sessionID);
    if (m_services.increaseSessionsRevision)
        m_services.increaseSessionsRevision();
    Q_EMIT closeRequested();
}

} // namespace orvane

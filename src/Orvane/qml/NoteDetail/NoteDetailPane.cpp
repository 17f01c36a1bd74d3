#include "NoteDetail/NoteDetailPane.h"

#include "NoteDetail/NoteDetailLogging.h"

#include "OrvaneAppCore/Application/AppViewModel.h"
#include "OrvaneAppCore/Stores/LiveRefresh.h"
#include "OrvaneAppCore/Stores/NotesStore.h"
#include "OrvanePlatform/OrvaneError.h"
#include "OrvanePlatform/SystemClock.h"
#include "OrvaneRecordingCore/Coordinator/RecordingCoordinator.h"

#include <algorithm>

#include <QNetworkAccessManager>

using namespace Qt::StringLiterals;

namespace orvane {
namespace {

template <typename T>
bool assign(T& field, T value)
{
    if (field == value)
        return false;
    field = std::move(value);
    return true;
}

QCoro::Task<NoteContent> fetchNoteOf(QPointer<AppViewModel> app, QString noteID)
{
    if (!app)
        throw std::runtime_error("the application model is gone");
    co_return co_await app->fetchNote(std::move(noteID));
}

QCoro::Task<void> stopRecordingOf(QPointer<AppViewModel> app)
{
    if (app)
        co_await app->recording().stop();
}

QCoro::Task<RecordingActionOutcome> discardRecordingOf(QPointer<AppViewModel> app)
{
    if (!app)
        co_return RecordingActionOutcome::noop(u"not-recording"_s);
    co_return co_await app->discardRecording();
}

std::optional<NoteContent> cachedNoteOf(const QPointer<AppViewModel>& app, const QString& noteID)
{
    if (!app || !app->sessionsStore())
        return std::nullopt;
    const std::optional<QJsonObject> json = app->sessionsStore()->cachedNoteContent(noteID);
    if (!json)
        return std::nullopt;
    try {
        return NoteContent::fromJson(*json);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace

QString NoteDetailPane::viewingOrigin()
{
    return u"mac_app"_s;
}

QCoro::Task<std::optional<QList<TranscriptSegment>>> NoteDetailPane::transcriptOf(QPointer<NoteDetailPane> self)
{
    if (!self)
        co_return std::nullopt;
    co_return co_await self->m_references->transcriptOnDemand();
}

QCoro::Task<void> NoteDetailPane::loadSessionOf(QPointer<NoteDetailPane> self)
{
    if (self)
        co_await self->loadSession();
}

QCoro::Task<void> NoteDetailPane::reloadNoteOf(QPointer<NoteDetailPane> self)
{
    if (self)
        co_await self->reloadNote();
}

// Not a coroutine: GCC 12 destroys the closures twice when they are
// temporaries of an awaited expression.
QCoro::Task<LiveRefresh::Outcome> NoteDetailPane::startLiveRefresh(QPointer<NoteDetailPane> self, Clock* clock,
                                                                   CancellationToken token)
{
    return LiveRefresh::runForView(
        *clock, false, std::nullopt, [self] { return reloadNoteOf(self); }, [self] { return !self || self->noteIsSettled(); },
        std::move(token));
}

QCoro::Task<void> NoteDetailPane::liveRefreshOf(QPointer<NoteDetailPane> self, Clock* clock, CancellationToken token)
{
    co_await startLiveRefresh(std::move(self), clock, std::move(token));
}

NoteDetailPane::Services NoteDetailPane::servicesOf(AppViewModel& model)
{
    QPointer<AppViewModel> app(&model);
    Services services;
    services.notesStore = &model.notesStore();
    services.fetchNote = [app](QString noteID) { return fetchNoteOf(app, std::move(noteID)); };
    services.cachedNote = [app](QString noteID) { return cachedNoteOf(app, noteID); };
    services.recordingPhaseSessionID = [app]() -> std::optional<QString> {
        if (!app)
            return std::nullopt;
        if (const auto* recording = std::get_if<SessionPhase::Recording>(&app->session().phase().value))
            return recording->sessionID;
        return std::nullopt;
    };
    services.recordingPhase = [app] { return app ? app->recordingPhase() : RecordingStatus::idle; };
    services.ownRecordingSessionID = [app]() -> std::optional<QString> {
        if (!app || !app->recording().hasActiveRecording())
            return std::nullopt;
        return app->recording().activeSessionID();
    };
    services.stopOwnRecording = [app] { return stopRecordingOf(app); };
    services.discardRecording = [app] { return discardRecordingOf(app); };
    services.increaseSessionsRevision = [app] {
        if (app)
            app->setSessionsRevision(app->sessionsRevision() + 1);
    };
    services.continuousClock = model.platform().continuousClock ? model.platform().continuousClock : &SystemClock::continuous();
    services.network = model.platform().urlSession;
    return services;
}

NoteDetailPane* NoteDetailPane::forModel(AppViewModel& model, SessionListItem recording, QObject* parent)
{
    auto* pane = new NoteDetailPane(servicesOf(model), std::move(recording), parent);
    pane->m_app = &model;
    connect(&model, &AppViewModel::sessionsRevisionChanged, pane, &NoteDetailPane::sessionsRevisionChanged);
    connect(&model, &AppViewModel::recordingStateChanged, pane, &NoteDetailPane::changed);
    return pane;
}

AppViewModel* NoteDetailPane::app() const
{
    return m_app;
}

NoteDetailPane::NoteDetailPane(Services services, SessionListItem recording, QObject* parent)
    : QObject(parent),
      m_services(std::move(services)),
      m_recording(std::move(recording)),
      m_header(new NoteDetailHeader(*this)),
      m_content(new NoteDetailContent(*this)),
      m_references(new NoteDetailReferences(*this)),
      m_actions(new NoteDetailActions(*this)),
      m_recordingDetails(new RecordingDetailsForm(*m_services.notesStore, this))
{
    if (!m_services.continuousClock)
        m_services.continuousClock = &SystemClock::continuous();
    if (!m_services.network)
        m_services.network = new QNetworkAccessManager(this);
    QPointer<NoteDetailPane> self(this);
    document()->setResolveSegments([self] { return transcriptOf(self); });
    connect(document(), &CitedNoteDocument::jumpRequested, m_references, &NoteDetailReferences::jumpToCitation);
}

NoteDetailPane::~NoteDetailPane() = default;

void NoteDetailPane::setRecording(SessionListItem recording)
{
    const bool otherSession = recording.id != m_recording.id;
    const bool otherPresentation = recording.presentation != m_recording.presentation;
    const bool otherNotes = recording.notes != m_recording.notes;
    m_recording = std::move(recording);
    if (otherSession && m_onScreen) {
        QPointer<NoteDetailPane> self(this);
        m_sessionLoad.start(m_recording.id, [self](CancellationToken) { return loadSessionOf(self); });
        publishToolbar(true);
        touch();
        return;
    }
    if (otherSession)
        return touch();
    m_header->followNewerTitle();
    if (otherNotes && m_onScreen)
        followNewerNotes();
    const std::optional<PresentationState>& state = m_recording.presentation.state;
    if (otherPresentation && !segments() && state && *state != PresentationState::recording &&
        *state != PresentationState::paused && *state != PresentationState::transcribing) {
        (void)reloadInputs();
    }
    touch();
}

// A note that arrives, or the shown note gone, moves the selection to the
// note a fresh open would show; a note still listed stays selected.
void NoteDetailPane::followNewerNotes()
{
    const bool stillListed = m_selectedNoteID && std::ranges::any_of(m_recording.notes, [&](const SessionNoteItem& item) {
                                 return item.id == *m_selectedNoteID;
                             });
    if (stillListed)
        return;
    const std::optional<QString> first = initialNoteID(m_recording.notes);
    if (first == m_selectedNoteID)
        return;
    selectionChanged(first);
}

void NoteDetailPane::appear()
{
    if (m_onScreen)
        return;
    m_onScreen = true;
    QPointer<NoteDetailPane> self(this);
    m_sessionLoad.start(m_recording.id, [self](CancellationToken) { return loadSessionOf(self); });
    m_liveRefreshKey.reset();
    restartLiveRefresh();
    publishToolbar(true);
    m_header->restartTitleDebounce();
}

void NoteDetailPane::disappear()
{
    m_header->leave(m_onScreen);
    m_onScreen = false;
    m_sessionLoad.cancel();
    m_liveRefresh.cancel();
    m_liveRefreshKey.reset();
    releaseToolbar();
}

void NoteDetailPane::setShowAddNoteSheet(bool shown)
{
    if (m_showAddNoteSheet == shown)
        return;
    m_showAddNoteSheet = shown;
    touch();
}

SessionDetailToolbarModel::Snapshot NoteDetailPane::toolbarSnapshot() const
{
    SessionDetailToolbarModel::Snapshot snapshot;
    snapshot.kind = SessionDetailToolbarModel::Kind::note;
    snapshot.transcriptIsActive = m_references->shows(ReferenceSection::Transcript);
    snapshot.transcriptIsAvailable = true;
    snapshot.sourcesIsActive = m_references->shows(ReferenceSection::Sources);
    snapshot.selectedNoteID = m_selectedNoteID;
    if (m_note)
        snapshot.noteStatus = m_note->status;
    snapshot.noteIsReady = m_note && m_note->hasMarkdown();
    snapshot.noteCount = int(m_recording.notes.size());
    snapshot.noteWasCopied = m_actions->noteCopied();
    snapshot.isExportingPDF = m_actions->exportingPDF();
    return snapshot;
}

void NoteDetailPane::publishToolbar(bool claim)
{
    m_publishedToolbarKey = toolbarKey();
    if (!m_toolbar)
        return;
    QPointer<NoteDetailPane> self(this);
    const auto on = [self](auto action) {
        return [self, action] {
            if (self)
                action(*self);
        };
    };
    SessionDetailToolbarModel::Actions actions;
    actions.toggleTranscript = on([](NoteDetailPane& p) { p.toggleReferenceSection(ReferenceSection::Transcript); });
    actions.toggleSources = on([](NoteDetailPane& p) { p.toggleReferenceSection(ReferenceSection::Sources); });
    actions.setStatus = [self](const NoteStatus& status) {
        if (self)
            self->setNoteStatus(status);
    };
    actions.addNote = on([](NoteDetailPane& p) { p.showAddNote(); });
    actions.copyNote = on([](NoteDetailPane& p) { p.copyNote(); });
    actions.exportPDF = on([](NoteDetailPane& p) { p.m_actions->startPDFExport(); });
    actions.exportMarkdown = on([](NoteDetailPane& p) { p.m_actions->startMarkdownExport(); });
    actions.deleteNote = on([](NoteDetailPane& p) { p.requestDeleteNote(); });
    actions.deleteSession = on([](NoteDetailPane& p) { p.requestDeleteDocument(); });
    if (claim) {
        m_toolbar->claim(m_toolbarToken, toolbarSnapshot(), std::move(actions));
    } else {
        m_toolbar->update(m_toolbarToken, toolbarSnapshot(), std::move(actions));
    }
}

void NoteDetailPane::releaseToolbar()
{
    if (m_toolbar)
        m_toolbar->release(m_toolbarToken);
}

void NoteDetailPane::touch()
{
    m_content->followNote();
    m_player.follow(m_inputs, *m_services.notesStore, suggestedFilename(), *m_services.network);
    restartLiveRefresh();
    if (m_onScreen && m_publishedToolbarKey && *m_publishedToolbarKey != toolbarKey())
        publishToolbar(false);
    Q_EMIT changed();
}

void NoteDetailPane::restartLiveRefresh()
{
    if (!m_onScreen)
        return;
    const QString key = noteKey();
    if (m_liveRefreshKey == key)
        return;
    m_liveRefreshKey = key;
    QPointer<NoteDetailPane> self(this);
    Clock* clock = m_services.continuousClock;
    m_liveRefresh.start(key, [self, clock](CancellationToken token) { return liveRefreshOf(self, clock, token); });
}

std::optional<NoteContent> NoteDetailPane::cached(const std::optional<QString>& noteID) const
{
    if (!noteID || !m_services.cachedNote)
        return std::nullopt;
    return m_services.cachedNote(*noteID);
}

bool NoteDetailPane::recordsThisSession() const
{
    return m_services.recordingPhaseSessionID && m_services.recordingPhaseSessionID() == m_recording.id;
}

// ---- the selected note

std::optional<SessionNoteItem> NoteDetailPane::selectedNoteItem() const
{
    for (const SessionNoteItem& item : m_recording.notes) {
        if (item.id == m_selectedNoteID)
            return item;
    }
    if (m_recording.notes.isEmpty())
        return std::nullopt;
    return m_recording.notes.first();
}

std::optional<qsizetype> NoteDetailPane::selectedNoteIndex() const
{
    if (!m_selectedNoteID)
        return std::nullopt;
    for (qsizetype i = 0; i < m_recording.notes.size(); ++i) {
        if (m_recording.notes.at(i).id == *m_selectedNoteID)
            return i;
    }
    return std::nullopt;
}

QString NoteDetailPane::suggestedFilename() const
{
    if (m_recording.title)
        return *m_recording.title;
    if (const auto item = selectedNoteItem())
        return NoteDetailHeader::noteItemTitle(*item);
    return tr("opptak");
}

std::optional<QString> NoteDetailPane::initialNoteID(const QList<SessionNoteItem>& notes)
{
    for (const SessionNoteItem& item : notes) {
        if (item.isReady())
            return item.id;
    }
    if (notes.isEmpty())
        return std::nullopt;
    return notes.first().id;
}

bool NoteDetailPane::noteIsSettled() const
{
    return !m_note || m_note->status.isSettled();
}

QString NoteDetailPane::noteKey() const
{
    return m_selectedNoteID.value_or(u"-"_s) + u':' + (m_note ? m_note->status.rawValue() : u"-"_s);
}

QString NoteDetailPane::toolbarKey() const
{
    return QStringList{m_selectedNoteID.value_or(u"-"_s),
                       m_note ? m_note->status.rawValue() : u"-"_s,
                       showsReferenceInspector() ? u"inspector"_s : u"closed"_s,
                       referenceSection() == ReferenceSection::Sources ? u"sources"_s : u"transcript"_s,
                       noteCopied() ? u"copied"_s : u"not-copied"_s,
                       exportingPDF() ? u"exporting"_s : u"not-exporting"_s,
                       QString::number(m_recording.notes.size())}
        .join(u':');
}

void NoteDetailPane::selectNote(const QString& noteID)
{
    if (m_selectedNoteID == noteID)
        return;
    selectionChanged(noteID);
}

void NoteDetailPane::selectionChanged(const std::optional<QString>& noteID)
{
    m_selectedNoteID = noteID;
    m_noteLoadFailed = false;
    m_note = cached(noteID);
    touch();
    (void)reloadNote();
}

void NoteDetailPane::showRegenerating()
{
    if (!m_note)
        return;
    m_note->markdown.clear();
    m_note->status = NoteStatus(NoteStatus::generating);
    m_note->aiError.reset();
    m_note->citationMetadata.clear();
    touch();
}

// ---- loading and refresh

void NoteDetailPane::reset()
{
    m_references->reset();
    m_inputs.clear();
    m_inputsResolved = false;
    m_header->clearTitleStatus();
    m_note.reset();
    m_noteLoadFailed = false;
    m_actions->clearExportError();
}

QCoro::Task<QList<SessionInput>> NoteDetailPane::fetchInputs(NotesStore& store, QString sessionID)
{
    QList<SessionInput> inputs;
    try {
        inputs = co_await store.sessionInputs(sessionID);
    } catch (const std::exception& error) {
        qCInfo(lcNoteDetail).noquote() << u"inputs of session=%1 failed: %2"_s.arg(sessionID, describeError(error));
    }
    co_return inputs;
}

QCoro::Task<void> NoteDetailPane::loadSession()
{
    QPointer<NoteDetailPane> self(this);
    reset();
    m_header->takeUpTitle();
    const std::optional<QString> first = initialNoteID(m_recording.notes);
    const bool selectionMoved = first != m_selectedNoteID;
    m_selectedNoteID = first;
    m_note = cached(first);
    touch();
    if (selectionMoved || !m_note)
        (void)reloadNote();

    m_recordingDetails->takeUp(m_recording.id);
    if (!co_await resolveInputs(self))
        co_return;
    if (recordsThisSession()) {
        co_await m_recordingDetails->load(m_recording.id);
        if (!self)
            co_return;
    }
    co_await m_references->loadOpenSection(true);
}

QCoro::Task<void> NoteDetailPane::reloadNote()
{
    QPointer<NoteDetailPane> self(this);
    const std::optional<QString> id = m_selectedNoteID;
    if (!id) {
        const bool moved = m_note.has_value() || m_noteLoadFailed;
        m_note.reset();
        m_noteLoadFailed = false;
        if (moved)
            touch();
        co_return;
    }
    m_noteLoadFailed = false;
    if (!m_note || m_note->id != *id)
        m_note = cached(id);
    touch();
    std::optional<NoteContent> fetched;
    QString failure;
    try {
        fetched = co_await m_services.fetchNote(*id);
    } catch (const std::exception& error) {
        failure = describeError(error);
    }
    if (!self || self->m_selectedNoteID != id)
        co_return;
    if (fetched) {
        if (assign(m_note, std::move(fetched)))
            touch();
        co_return;
    }
    qCInfo(lcNoteDetail).noquote() << u"load note=%1 failed: %2"_s.arg(*id, failure);
    if (m_note && m_note->id == *id)
        co_return;
    m_note.reset();
    m_noteLoadFailed = true;
    touch();
}

QCoro::Task<bool> NoteDetailPane::resolveInputs(QPointer<NoteDetailPane> self)
{
    NotesStore& store = *self->m_services.notesStore;
    const QString sessionID = self->m_recording.id;
    self->m_inputsResolved = false;
    const QList<SessionInput> inputs = co_await fetchInputs(store, sessionID);
    if (!self)
        co_return false;
    self->m_inputs = inputs;
    self->m_inputsResolved = true;
    self->touch();
    co_return true;
}

QCoro::Task<void> NoteDetailPane::reloadInputs()
{
    QPointer<NoteDetailPane> self(this);
    if (co_await resolveInputs(self))
        co_await m_references->loadTranscript();
}

void NoteDetailPane::sessionsRevisionChanged()
{
    (void)refreshSessionContent();
}

QCoro::Task<void> NoteDetailPane::refreshSessionContent()
{
    QPointer<NoteDetailPane> self(this);
    m_references->forgetLoaded();
    m_inputsResolved = false;
    touch();
    if (!co_await resolveInputs(self))
        co_return;
    co_await reloadNote();
    if (!self)
        co_return;
    co_await m_references->loadOpenSection(false);
}

} // namespace orvane

#include "NoteDetail/NoteDetailPane.h"

#include "NoteDetail/NoteDetailLogging.h"

#include "OrvaneAppCore/Application/AppViewModel.h"
#include "OrvaneAppCore/Stores/LiveRefresh.h"
#include "OrvaneAppCore/Stores/NotesStore.h"
#include "OrvaneClient/Api/ErrorPresentation.h"
#include "OrvaneClient/Notes/NoteCitations.h"
#include "OrvaneClient/Presentation/NoteDetailState.h"
#include "OrvaneClient/Presentation/RecordingPresentation.h"
#include "OrvaneClient/Presentation/SessionDeletionCopy.h"
#include "OrvaneClient/Wire/InternetDateTime.h"
#include "OrvaneDesktopAppCore/DesktopPresentationStyle.h"
#include "OrvanePlatform/Sleep.h"
#include "OrvanePlatform/SystemClock.h"
#include "OrvaneRecordingCore/Coordinator/RecordingCoordinator.h"

#include <algorithm>

#include <QClipboard>
#include <QGuiApplication>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QTimeZone>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace orvane {
namespace {

const QString viewingOrigin = u"mac_app"_s;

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

// Awaits a request; a failure is logged as "<subject> failed: <why>".
QCoro::Task<bool> succeeded(QCoro::Task<void> request, QString subject)
{
    QString failure;
    try {
        co_await std::move(request);
    } catch (const std::exception& error) {
        failure = describeError(error);
    }
    if (!failure.isEmpty())
        qCInfo(lcNoteDetail).noquote() << u"%1 failed: %2"_s.arg(subject, failure);
    co_return failure.isEmpty();
}

} // namespace

QCoro::Task<std::optional<QList<TranscriptSegment>>> NoteDetailPane::transcriptOf(QPointer<NoteDetailPane> self)
{
    if (!self)
        co_return std::nullopt;
    co_return co_await self->transcriptOnDemand();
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
    services.cachedNote = [app](QString noteID) -> std::optional<NoteContent> {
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
    };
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
      m_exportFileChooser(new ExportFileChooser(this)),
      m_document(new CitedNoteDocument(this)),
      m_recordingDetails(new RecordingDetailsForm(*m_services.notesStore, this))
{
    if (!m_services.continuousClock)
        m_services.continuousClock = &SystemClock::continuous();
    if (!m_services.network)
        m_services.network = new QNetworkAccessManager(this);
    QPointer<NoteDetailPane> self(this);
    m_document->setResolveSegments([self] { return transcriptOf(self); });
    connect(m_document, &CitedNoteDocument::jumpRequested, this, &NoteDetailPane::jumpToCitation);
}

NoteDetailPane::~NoteDetailPane()
{
    if (m_playerModel)
        m_playerModel->pause();
}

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
    followNewerTitle();
    if (otherNotes && m_onScreen)
        followNewerNotes();
    if (otherPresentation && !m_segments && m_recording.presentation.state &&
        *m_recording.presentation.state != PresentationState::recording &&
        *m_recording.presentation.state != PresentationState::paused &&
        *m_recording.presentation.state != PresentationState::transcribing) {
        (void)reloadInputs();
    }
    touch();
}

// The back-end may name a session (after its notes are made, say); the
// header takes that name unless the user is editing or saving one.
void NoteDetailPane::followNewerTitle()
{
    const QString title = m_recording.title.value_or(QString());
    if (title == m_titleSaves.persistedTitle || titleChanged() || m_titleSaves.hasInFlightSave())
        return;
    m_titleSaves.reset(m_recording.id, title);
    m_titleDraft = title;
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
    restartTitleDebounce();
}

void NoteDetailPane::disappear()
{
    // A title typed but not yet saved is saved as the pane leaves.
    m_titleDebounce.cancel();
    if (m_onScreen && titleChanged())
        submitTitle();
    m_onScreen = false;
    m_sessionLoad.cancel();
    m_liveRefresh.cancel();
    m_liveRefreshKey.reset();
    releaseToolbar();
}

SessionDetailToolbarModel::Snapshot NoteDetailPane::toolbarSnapshot() const
{
    SessionDetailToolbarModel::Snapshot snapshot;
    snapshot.kind = SessionDetailToolbarModel::Kind::note;
    snapshot.transcriptIsActive = m_showsReferenceInspector && m_referenceSection == ReferenceSection::Transcript;
    snapshot.transcriptIsAvailable = true;
    snapshot.sourcesIsActive = m_showsReferenceInspector && m_referenceSection == ReferenceSection::Sources;
    snapshot.selectedNoteID = m_selectedNoteID;
    if (m_note)
        snapshot.noteStatus = m_note->status;
    snapshot.noteIsReady = m_note && m_note->hasMarkdown();
    snapshot.noteCount = int(m_recording.notes.size());
    snapshot.noteWasCopied = m_noteCopied;
    snapshot.isExportingPDF = m_exportingPDF;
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
    actions.exportPDF = on([](NoteDetailPane& p) { p.startPDFExport(); });
    actions.exportMarkdown = on([](NoteDetailPane& p) { p.startMarkdownExport(); });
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

// Every change of state goes through here: the view is told, the document
// follows the note and a new note key restarts the live refresh.
void NoteDetailPane::touch()
{
    if (bodyKind() == BodyKind::Document)
        m_document->setNote(m_note->markdown, m_note->citationMetadata);
    const std::optional<SessionInput> transcribed = SessionInput::firstTranscribed(m_inputs);
    const std::optional<QString> playerInput = transcribed ? std::optional(transcribed->id) : std::nullopt;
    if (playerInput != m_playerInputID) {
        m_playerInputID = playerInput;
        makePlayerModel();
    }
    restartLiveRefresh();
    if (m_onScreen && m_publishedToolbarKey && *m_publishedToolbarKey != toolbarKey())
        publishToolbar(false);
    Q_EMIT changed();
}

void NoteDetailPane::setFlag(bool& flag, bool value)
{
    if (flag == value)
        return;
    flag = value;
    touch();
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

// ---- header values

void NoteDetailPane::setTitleDraft(const QString& title)
{
    if (title == m_titleDraft)
        return;
    m_titleDraft = title;
    if (m_titleStatus != TitleStatus::Saving) {
        m_titleStatus = TitleStatus::Idle;
        m_titleError.clear();
    }
    touch();
    restartTitleDebounce();
}

void NoteDetailPane::restartTitleDebounce()
{
    if (!m_onScreen)
        return;
    if (!titleChanged()) {
        m_titleDebounce.cancel();
        return;
    }
    QPointer<NoteDetailPane> self(this);
    m_titleDebounce.restart(*m_services.continuousClock, m_recording.id, m_titleDraft, [self] {
        if (self)
            self->submitTitle();
    });
}

QString NoteDetailPane::titlePlaceholder()
{
    return tr("Uten tittel");
}

bool NoteDetailPane::titleChanged() const
{
    return m_titleDraft.trimmed() != m_titleSaves.persistedTitle;
}

std::optional<StatusBadge> NoteDetailPane::statusBadge() const
{
    if (recordsThisSession() && m_services.recordingPhase) {
        if (const std::optional<StatusBadge> live = DesktopPresentationStyle::liveRecordingBadge(m_services.recordingPhase()))
            return live;
    }
    const std::optional<PresentationState>& state = m_recording.presentation.state;
    if (state == PresentationState::ready && (m_note || selectedNoteItem()))
        return std::nullopt;
    return DesktopPresentationStyle::badge(state);
}

QString NoteDetailPane::badgeSymbol() const
{
    const auto badge = statusBadge();
    return badge ? badge->symbol : QString();
}

int NoteDetailPane::badgeKind() const
{
    const auto badge = statusBadge();
    return badge ? static_cast<int>(badge->kind) : 0;
}

QString NoteDetailPane::badgeLabel() const
{
    const auto badge = statusBadge();
    return badge ? badge->label : QString();
}

// Only a live or paused recording of another origin carries one.
RecordingPresentation NoteDetailPane::recordingPresentation() const
{
    const auto& primary = m_recording.primaryInput;
    return RecordingPresentation::forSession(m_recording.presentation.state, primary ? primary->origin : std::nullopt,
                                             viewingOrigin, m_recording.presentation.needsYou);
}

QString NoteDetailPane::originLabel() const
{
    return recordingPresentation().originLabel().value_or(QString());
}

QString NoteDetailPane::originSymbol() const
{
    return recordingPresentation().originSymbol().value_or(QString());
}

std::optional<QString> NoteDetailPane::dateText() const
{
    return sessionDetailDateText(m_recording.createdAt);
}

std::optional<QString> NoteDetailPane::sessionDetailDateText(const std::optional<QString>& createdAt)
{
    if (!createdAt)
        return std::nullopt;
    const std::optional<QDateTime> date = InternetDateTime::parse(*createdAt);
    if (!date)
        return std::nullopt;
    static const QLocale norwegian(QLocale::NorwegianBokmal, QLocale::Norway);
    return norwegian.toString(date->toLocalTime(), u"d. MMMM yyyy 'kl.' HH:mm"_s);
}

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
        return noteItemTitle(*item);
    return u"opptak"_s;
}

bool NoteDetailPane::showsNavigation() const
{
    return m_recording.notes.size() >= 2 && selectedNoteIndex() && selectedNoteItem();
}

QString NoteDetailPane::navigationText() const
{
    const auto index = selectedNoteIndex();
    if (!index)
        return QString();
    return tr("%1 av %2").arg(QString::number(*index + 1), QString::number(m_recording.notes.size()));
}

QString NoteDetailPane::noteItemTitle(const SessionNoteItem& item)
{
    return item.title.value_or(item.templateName.value_or(tr("Notat")));
}

QStringList NoteDetailPane::noteTitles() const
{
    QStringList titles;
    for (const SessionNoteItem& item : m_recording.notes)
        titles.append(noteItemTitle(item));
    return titles;
}

int NoteDetailPane::selectedNoteIndexValue() const
{
    const auto index = selectedNoteIndex();
    return index ? int(*index) : -1;
}

QString NoteDetailPane::selectedNoteTitle() const
{
    const auto item = selectedNoteItem();
    return item ? noteItemTitle(*item) : QString();
}

bool NoteDetailPane::canSelectPrevious() const
{
    const auto index = selectedNoteIndex();
    return index && *index > 0;
}

bool NoteDetailPane::canSelectNext() const
{
    const auto index = selectedNoteIndex();
    return index && *index + 1 < m_recording.notes.size();
}

// ---- note body

NoteContentState NoteDetailPane::contentState() const
{
    NoteContentState::Input input;
    input.noteLoadFailed = m_noteLoadFailed;
    input.note = m_note;
    input.sessionState = m_recording.presentation.state;
    input.inputs = m_inputs;
    input.primaryInput = m_recording.primaryInput;
    input.recordingThisSession = recordsThisSession();
    return NoteContentState::choose(input);
}

std::optional<SessionInput> NoteDetailPane::failedInput() const
{
    for (const SessionInput& input : m_inputs) {
        if (input.status.kind() == InputStatus::failed)
            return input;
    }
    return std::nullopt;
}

std::optional<SessionInput> NoteDetailPane::failedSourceInput() const
{
    return NoteContentState::failedSourceInput(m_recording.presentation.state, m_inputs);
}

NoteDetailPane::BodyKind NoteDetailPane::bodyKind() const
{
    if (!m_noteLoadFailed && !m_selectedNoteID)
        return BodyKind::NoNote;
    switch (contentState().kind) {
    case NoteContentState::Kind::loadFailed:
        return BodyKind::LoadFailed;
    case NoteContentState::Kind::loading:
        return BodyKind::Loading;
    case NoteContentState::Kind::failedSource:
        return BodyKind::FailedSource;
    case NoteContentState::Kind::noteFailed:
        return BodyKind::NoteFailed;
    case NoteContentState::Kind::sessionState:
        return BodyKind::SessionState;
    case NoteContentState::Kind::document:
        return BodyKind::Document;
    case NoteContentState::Kind::generating:
        return BodyKind::Generating;
    case NoteContentState::Kind::queued:
        return BodyKind::Queued;
    case NoteContentState::Kind::queuedRetry:
        return BodyKind::QueuedRetry;
    case NoteContentState::Kind::recordingNow:
        return BodyKind::RecordingNow;
    case NoteContentState::Kind::stateMissing:
        return BodyKind::StateMissing;
    }
    return BodyKind::Loading;
}

QString NoteDetailPane::bodyTitle() const
{
    if (bodyKind() == BodyKind::NoNote)
        return recordsThisSession() ? tr("Notatet lages når du stopper opptaket.") : tr("Ingen notater ennå");
    return contentState().title;
}

QString NoteDetailPane::bodyMessage() const
{
    if (bodyKind() == BodyKind::NoNote)
        return QString();
    return contentState().message.value_or(QString());
}

QString NoteDetailPane::bodyAction() const
{
    if (bodyKind() == BodyKind::NoNote)
        return QString();
    return contentState().actionLabel;
}

QString NoteDetailPane::bodyIcon() const
{
    if (bodyKind() == BodyKind::NoNote)
        return u"text.bubble.fill"_s;
    return contentState().icon;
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
                       m_showsReferenceInspector ? u"inspector"_s : u"closed"_s,
                       m_referenceSection == ReferenceSection::Sources ? u"sources"_s : u"transcript"_s,
                       m_noteCopied ? u"copied"_s : u"not-copied"_s,
                       m_exportingPDF ? u"exporting"_s : u"not-exporting"_s,
                       QString::number(m_recording.notes.size())}
        .join(u':');
}

bool NoteDetailPane::showsFinalizeRow() const
{
    return m_recording.canFinalizeRecording(viewingOrigin);
}

// ---- loading and refresh

void NoteDetailPane::reset()
{
    m_segments.reset();
    m_inputs.clear();
    m_inputsResolved = false;
    m_sources.reset();
    m_sourcesLoadFailed = false;
    m_transcriptLoadFailed = false;
    m_titleStatus = TitleStatus::Idle;
    m_titleError.clear();
    m_note.reset();
    m_noteLoadFailed = false;
    m_exportError.reset();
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
    const QString title = m_recording.title.value_or(QString());
    m_titleSaves.reset(m_recording.id, title);
    m_titleDraft = title;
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
    if (m_showsReferenceInspector && m_referenceSection == ReferenceSection::Transcript && !m_segments)
        co_await loadTranscript();
    if (self && m_showsReferenceInspector && m_referenceSection == ReferenceSection::Sources && !m_sources)
        co_await loadSources();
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

void NoteDetailPane::selectionChanged(const std::optional<QString>& noteID)
{
    m_selectedNoteID = noteID;
    m_noteLoadFailed = false;
    m_note = cached(noteID);
    touch();
    (void)reloadNote();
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
        co_await loadTranscript();
}

void NoteDetailPane::sessionsRevisionChanged()
{
    (void)refreshSessionContent();
}

QCoro::Task<void> NoteDetailPane::refreshSessionContent()
{
    QPointer<NoteDetailPane> self(this);
    m_segments.reset();
    m_sources.reset();
    m_transcriptLoadFailed = false;
    m_inputsResolved = false;
    touch();
    if (!co_await resolveInputs(self))
        co_return;
    co_await reloadNote();
    if (!self)
        co_return;
    if (m_showsReferenceInspector && m_referenceSection == ReferenceSection::Transcript)
        co_await loadTranscript();
    if (self && m_showsReferenceInspector && m_referenceSection == ReferenceSection::Sources)
        co_await loadSources();
}

QCoro::Task<void> NoteDetailPane::loadTranscript()
{
    QPointer<NoteDetailPane> self(this);
    const QString sessionID = m_recording.id;
    if (m_transcriptLoadingSessionID == sessionID)
        co_return;
    m_transcriptLoadingSessionID = sessionID;
    m_transcriptLoadFailed = false;
    touch();
    QList<SessionInput> inputs;
    if (m_inputsResolved) {
        inputs = m_inputs;
    } else {
        inputs = co_await fetchInputs(*m_services.notesStore, sessionID);
        if (!self)
            co_return;
    }
    if (const std::optional<SessionInput> input = SessionInput::transcriptInput(inputs)) {
        std::optional<QList<TranscriptSegment>> segments;
        QString failure;
        try {
            segments = co_await m_services.notesStore->transcript(input->id);
        } catch (const std::exception& error) {
            failure = describeError(error);
        }
        if (!self)
            co_return;
        if (!segments) {
            // Shown as a failure with a retry, never as an empty transcript.
            qCInfo(lcNoteDetail).noquote() << u"transcript of input=%1 failed: %2"_s.arg(input->id, failure);
            if (m_recording.id == sessionID)
                m_transcriptLoadFailed = true;
        } else if (m_recording.id == sessionID) {
            m_segments = std::move(segments);
        }
    }
    clearTranscriptLoading(sessionID);
    touch();
}

QCoro::Task<void> NoteDetailPane::loadSources()
{
    QPointer<NoteDetailPane> self(this);
    const QString sessionID = m_recording.id;
    NotesStore& store = *m_services.notesStore;
    m_sourcesLoadFailed = false;
    touch();
    // The three requests run at once; each is awaited (and so ended) even
    // when another failed.
    QCoro::Task<SessionDetail> detailRequest = store.sessionDetail(sessionID);
    QCoro::Task<QList<UserTemplate>> templatesRequest = store.allTemplates();
    std::optional<QList<SessionInput>> inputs;
    if (m_inputsResolved)
        inputs = m_inputs;
    std::optional<SessionDetail> detail;
    std::optional<QList<UserTemplate>> templates;
    QString failure;
    try {
        if (!inputs)
            inputs = co_await store.sessionInputs(sessionID);
    } catch (const std::exception& error) {
        failure = describeError(error);
    }
    try {
        detail = co_await std::move(detailRequest);
    } catch (const std::exception& error) {
        failure = describeError(error);
    }
    try {
        templates = co_await std::move(templatesRequest);
    } catch (const std::exception& error) {
        failure = describeError(error);
    }
    if (!self)
        co_return;
    if (inputs && detail && templates) {
        QList<std::optional<QString>> templateIDs;
        for (const NoteSummary& note : detail->notes)
            templateIDs.append(note.userTemplateId);
        m_sources = SourcesPresentation::sessionSources(*inputs, detail->fields,
                                                        SourcesPresentation::templatesInUse(templateIDs, *templates));
    } else {
        // Shown as the failure with its retry; nothing is logged.
        m_sourcesLoadFailed = true;
    }
    touch();
}

QCoro::Task<std::optional<QList<TranscriptSegment>>> NoteDetailPane::transcriptOnDemand()
{
    QPointer<NoteDetailPane> self(this);
    if (!m_segments)
        co_await loadTranscript();
    if (!self)
        co_return std::nullopt;
    // A copy: QCoro moves from any non-const lvalue a coroutine returns.
    std::optional<QList<TranscriptSegment>> segments = m_segments;
    co_return segments;
}

void NoteDetailPane::makePlayerModel()
{
    if (m_playerModel)
        m_playerModel->pause();
    delete m_playerBar;
    m_playerBar = nullptr;
    m_playerModel.reset();
    const std::optional<SessionInput> input = SessionInput::firstTranscribed(m_inputs);
    if (!input || !input->isTranscribed())
        return;
    AudioPlayerBar::ForInput made =
        AudioPlayerBar::forInput(*input, *m_services.notesStore, suggestedFilename(), *m_services.network, this);
    m_playerModel = std::move(made.player);
    m_playerBar = made.bar;
}

// ---- actions

void NoteDetailPane::selectNote(const QString& noteID)
{
    if (m_selectedNoteID == noteID)
        return;
    selectionChanged(noteID);
}

void NoteDetailPane::selectNoteAt(int index)
{
    if (index < 0 || index >= m_recording.notes.size())
        return;
    selectNote(m_recording.notes.at(index).id);
}

void NoteDetailPane::selectPrevious()
{
    if (canSelectPrevious())
        selectNote(m_recording.notes.at(*selectedNoteIndex() - 1).id);
}

void NoteDetailPane::selectNext()
{
    if (canSelectNext())
        selectNote(m_recording.notes.at(*selectedNoteIndex() + 1).id);
}

void NoteDetailPane::retryNote()
{
    (void)reloadNote();
}

void NoteDetailPane::triggerBodyAction()
{
    if (bodyKind() == BodyKind::NoNote)
        return;
    const NoteContentState state = contentState();
    switch (state.action) {
    case NoteContentState::Action::none:
        break;
    case NoteContentState::Action::reloadNote:
        retryNote();
        break;
    case NoteContentState::Action::retryGeneration:
        retryGeneration();
        break;
    case NoteContentState::Action::retryTranscription:
        retryTranscription(state.retryInputID);
        break;
    }
}

void NoteDetailPane::retryGeneration()
{
    if (!m_selectedNoteID)
        return;
    // The area turns to the generating state before any answer arrives.
    if (m_note) {
        m_note->markdown.clear();
        m_note->status = NoteStatus(NoteStatus::generating);
        m_note->aiError.reset();
        m_note->citationMetadata.clear();
        touch();
    }
    (void)regenerate(*m_selectedNoteID);
}

QCoro::Task<void> NoteDetailPane::regenerate(QString noteID)
{
    QPointer<NoteDetailPane> self(this);
    QCoro::Task<void> request = m_services.notesStore->regenerateNote(noteID);
    (void)co_await succeeded(std::move(request), u"regenerate note="_s + noteID);
    // Whatever the answer, the note the server holds replaces the optimistic copy.
    if (self)
        co_await self->reloadNote();
}

void NoteDetailPane::retryTranscription(const QString& inputID)
{
    (void)retranscribe(inputID);
}

QCoro::Task<void> NoteDetailPane::retranscribe(QString inputID)
{
    QPointer<NoteDetailPane> self(this);
    bool done = true;
    try {
        co_await m_services.notesStore->retryInput(inputID);
    } catch (const std::exception&) {
        done = false;
    }
    if (!done || !self)
        co_return;
    m_segments.reset();
    co_await refreshSessionContent();
}

void NoteDetailPane::submitTitle()
{
    const std::optional<SessionTitleSaveQueue::Submission> submission = m_titleSaves.request(m_titleDraft.trimmed());
    if (!submission)
        return;
    m_titleStatus = TitleStatus::Saving;
    m_titleError.clear();
    touch();
    (void)saveTitle(*submission);
}

QCoro::Task<void> NoteDetailPane::saveTitle(SessionTitleSaveQueue::Submission submission)
{
    QPointer<NoteDetailPane> self(this);
    NotesStore* store = m_services.notesStore;
    std::optional<QString> failure;
    try {
        co_await store->setSessionTitle(submission.sessionID, submission.title);
    } catch (const std::exception& error) {
        failure = ErrorPresentation::message(error);
    }
    if (!self)
        co_return;
    const SessionTitleSaveQueue::Completion completion =
        failure ? m_titleSaves.failed(submission) : m_titleSaves.succeeded(submission);
    switch (completion.kind) {
    case SessionTitleSaveQueue::Completion::Kind::next:
        m_titleStatus = TitleStatus::Saving;
        touch();
        (void)saveTitle(*completion.submission);
        break;
    case SessionTitleSaveQueue::Completion::Kind::settled:
        if (failure) {
            m_titleStatus = TitleStatus::SaveFailed;
            m_titleError = *failure;
        } else {
            m_titleStatus = TitleStatus::Saved;
            Q_EMIT renamed();
        }
        touch();
        break;
    case SessionTitleSaveQueue::Completion::Kind::ignored:
        break;
    }
}

void NoteDetailPane::toggleReferenceSection(ReferenceSection section)
{
    if (m_showsReferenceInspector && m_referenceSection == section) {
        m_showsReferenceInspector = false;
        touch();
        return;
    }
    const bool opening = !m_showsReferenceInspector;
    const bool switching = m_referenceSection != section;
    m_referenceSection = section;
    m_showsReferenceInspector = true;
    touch();
    if (!opening && !switching)
        return;
    if (section == ReferenceSection::Transcript && !m_segments)
        (void)loadTranscript();
    else if (section == ReferenceSection::Sources && !m_sources)
        (void)loadSources();
}

void NoteDetailPane::retryReferenceSection()
{
    if (m_referenceSection == ReferenceSection::Transcript)
        (void)loadTranscript();
    else
        (void)loadSources();
}

void NoteDetailPane::jumpToCitation(const QString& segmentID)
{
    m_citationJumpTargetID = segmentID;
    if (m_showsReferenceInspector && m_referenceSection == ReferenceSection::Transcript) {
        touch();
        return;
    }
    toggleReferenceSection(ReferenceSection::Transcript);
}

void NoteDetailPane::consumeCitationJumpTarget()
{
    if (!m_citationJumpTargetID)
        return;
    m_citationJumpTargetID.reset();
    touch();
}

void NoteDetailPane::setNoteStatus(const NoteStatus& status)
{
    if (!m_selectedNoteID)
        return;
    if (m_note && m_note->status == status)
        return;
    (void)statusChange(*m_selectedNoteID, status);
}

QCoro::Task<void> NoteDetailPane::statusChange(QString noteID, NoteStatus status)
{
    QPointer<NoteDetailPane> self(this);
    QCoro::Task<void> request = m_services.notesStore->setNoteStatus(noteID, status);
    const bool done = co_await succeeded(std::move(request), u"set status note="_s + noteID);
    if (done && self)
        co_await self->reloadNote();
}

void NoteDetailPane::copyNote()
{
    if (!m_note)
        return;
    const QString text = NoteCitations::cleanMarkdown(m_note->markdown);
    if (text.isEmpty())
        return;
    QGuiApplication::clipboard()->setText(text);
    m_noteCopied = true;
    touch();
    (void)clearCopiedFlag();
}

QCoro::Task<void> NoteDetailPane::clearCopiedFlag()
{
    QPointer<NoteDetailPane> self(this);
    try {
        co_await sleep(*m_services.continuousClock, 2s);
    } catch (const std::exception&) {
        // A cancelled wait clears the mark as well.
    }
    if (self)
        self->setFlag(self->m_noteCopied, false);
}

void NoteDetailPane::finalizeRecording()
{
    if (m_finalizingInput)
        return;
    (void)finalize();
}

QCoro::Task<void> NoteDetailPane::finalize()
{
    if (m_finalizingInput)
        co_return;
    QPointer<NoteDetailPane> self(this);
    m_finalizingInput = true;
    m_finalizationError.reset();
    touch();
    const std::optional<SessionPrimaryInput> primary = m_recording.primaryInput;
    if (!primary) {
        m_finalizationError = tr("Fant ikke opptaket som skal avsluttes.");
        m_finalizingInput = false;
        touch();
        co_return;
    }
    // This application's own recording is ended by its coordinator, which
    // first delivers the audio it still holds; finalizing the input on the
    // server alone would cut off the recording's end.
    const bool ownRecording =
        m_services.ownRecordingSessionID && m_services.ownRecordingSessionID() == std::optional(m_recording.id);
    std::optional<QString> failure;
    try {
        if (ownRecording && m_services.stopOwnRecording)
            co_await m_services.stopOwnRecording();
        else
            co_await m_services.notesStore->finalizeInput(primary->id);
    } catch (const std::exception& error) {
        failure = ErrorPresentation::message(error);
    }
    if (!self)
        co_return;
    if (failure) {
        m_finalizationError = failure;
        m_finalizingInput = false;
        touch();
        co_return;
    }
    if (m_services.increaseSessionsRevision)
        m_services.increaseSessionsRevision();
    co_await refreshSessionContent();
    if (!self)
        co_return;
    m_finalizingInput = false;
    touch();
}

void NoteDetailPane::confirmDeleteNote()
{
    m_pendingDeleteNote = false;
    touch();
    if (!m_selectedNoteID)
        return;
    std::optional<QString> next;
    for (const SessionNoteItem& item : m_recording.notes) {
        if (item.id != *m_selectedNoteID) {
            next = item.id;
            break;
        }
    }
    (void)deleteNote(*m_selectedNoteID, next);
}

QCoro::Task<void> NoteDetailPane::deleteNote(QString noteID, std::optional<QString> next)
{
    QPointer<NoteDetailPane> self(this);
    QCoro::Task<void> request = m_services.notesStore->deleteNote(noteID);
    const bool done = co_await succeeded(std::move(request), u"delete note="_s + noteID);
    if (!done || !self)
        co_return;
    selectionChanged(next);
    if (m_services.increaseSessionsRevision)
        m_services.increaseSessionsRevision();
}

void NoteDetailPane::confirmDeleteDocument()
{
    m_pendingDeleteWholeSession = false;
    touch();
    (void)deleteDocument();
}

QCoro::Task<void> NoteDetailPane::deleteDocument()
{
    QPointer<NoteDetailPane> self(this);
    if (recordsThisSession() && m_services.discardRecording) {
        m_discardError.reset();
        const RecordingActionOutcome outcome = co_await m_services.discardRecording();
        if (!self)
            co_return;
        // Only a discard that happened lets the host close: the session
        // still exists otherwise.
        if (outcome.kind == RecordingActionOutcome::Kind::ok) {
            Q_EMIT deleted();
        } else {
            qCInfo(lcNoteDetail).noquote() << u"discard session=%1 failed: %2"_s.arg(m_recording.id, outcome.reason);
            m_discardError = tr("Kunne ikke forkaste opptaket. Prøv igjen.");
            touch();
        }
        co_return;
    }
    const QString sessionID = m_recording.id;
    QCoro::Task<void> request = m_services.notesStore->deleteSession(sessionID);
    const bool done = co_await succeeded(std::move(request), u"delete session="_s + sessionID);
    if (done && self)
        Q_EMIT self->deleted();
}

QString NoteDetailPane::deleteNoteMessage() const
{
    return SessionDeletionCopy::deleteSingleNoteMessage(std::max<qint64>(0, m_recording.notes.size() - 1));
}

QString NoteDetailPane::deleteDocumentMessage() const
{
    QStringList names;
    for (const SessionNoteItem& item : m_recording.notes)
        names.append(item.title.value_or(item.templateName.value_or(u"Notat"_s)));
    return SessionDeletionCopy::deleteDocumentMessage(names);
}

void NoteDetailPane::cancelDeletion()
{
    m_pendingDeleteNote = false;
    m_pendingDeleteWholeSession = false;
    touch();
}

} // namespace orvane

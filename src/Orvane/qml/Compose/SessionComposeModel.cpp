#include "Compose/SessionComposeModel.h"

#include "NoteDetail/NoteDetailPane.h"

#include "OrvaneAppCore/Logging/AppLogger.h"
#include "OrvaneAppCore/Stores/LiveRefresh.h"
#include "OrvaneAppCore/Stores/NotesStore.h"
#include "OrvaneAppCore/Stores/TemplatesStore.h"
#include "OrvaneClient/Api/ErrorPresentation.h"
#include "OrvaneClient/Config/OrvaneBrand.h"
#include "OrvaneClient/Presentation/GenerationBlock.h"
#include "OrvaneClient/Presentation/OriginPresentation.h"
#include "OrvaneClient/Presentation/PausedResumeCopy.h"
#include "OrvaneClient/Presentation/ResumeAffordance.h"
#include "OrvaneClient/Presentation/SessionDetailChoice.h"
#include "OrvaneClient/Presentation/SessionFieldValidation.h"
#include "OrvaneClient/Presentation/TrashResidencyCopy.h"
#include "OrvaneClient/Presentation/VocabularyEntry.h"
#include "OrvaneClient/Templates/SchemaDateDefaults.h"
#include "OrvaneClient/Templates/TemplateAttachments.h"
#include "OrvaneClient/Templates/TemplateSchemaMerge.h"
#include "OrvaneClient/Transcript/TranscriptEntryPresentation.h"
#include "OrvaneClient/Wire/WireText.h"
#include "OrvaneDesktopAppCore/DesktopPresentationStyle.h"
#include "OrvanePlatform/SystemClock.h"

#include <QDesktopServices>
#include <QSet>

using namespace Qt::StringLiterals;

namespace orvane {

namespace {

const QString thisOrigin = OriginPresentation::thisClientOrigin();

std::optional<QString> primaryOrigin(const SessionListItem& session)
{
    return session.primaryInput ? session.primaryInput->origin : std::nullopt;
}

// Decided outside the coroutines: g++ 12 destroys a conditional expression
// of class type twice inside one.
std::optional<QString> unlessEmpty(const QString& text)
{
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

std::optional<QString> idOf(const std::optional<SessionInput>& input)
{
    if (!input)
        return std::nullopt;
    return input->id;
}

std::optional<QString> errorOf(const std::optional<SessionInput>& input)
{
    if (!input)
        return std::nullopt;
    return input->error;
}

SessionTitleSaveQueue::Completion completed(SessionTitleSaveQueue& queue, const SessionTitleSaveQueue::Submission& submission,
                                            bool failed)
{
    if (failed)
        return queue.failed(submission);
    return queue.succeeded(submission);
}

} // namespace

SessionComposeModel::SessionComposeModel(AppViewModel& model, SessionListItem session, QObject* parent)
    : QObject(parent),
      m_model(&model),
      m_session(std::move(session)),
      m_titleDraft(m_session.title.value_or(QString())),
      m_titleSaves(m_session.id, m_session.title.value_or(QString())),
      m_chooser(new TemplateChooserModel(this)),
      m_form(new SchemaFormModel(this)),
      m_openURL([](const QUrl& url) { QDesktopServices::openUrl(url); })
{
    m_chooser->setTemplates(model.templatesStore().userTemplates());
    connect(&model.templatesStore(), &TemplatesStore::userTemplatesChanged, this, [this] {
        if (!m_model)
            return;
        m_chooser->setTemplates(m_model->templatesStore().userTemplates());
        m_form->setSchema(TemplateSchemaMerge::mergedEntries(selectedTemplates()));
        Q_EMIT stateChanged();
    });
    connect(m_chooser, &TemplateChooserModel::selectedIDsChanged, this, &SessionComposeModel::followSelection);
    connect(m_form, &SchemaFormModel::valuesEdited, this, &SessionComposeModel::stateChanged);
}

SessionComposeModel::~SessionComposeModel()
{
    // Another session was picked: a title typed and not yet saved is saved
    // still; the save outlives the model.
    m_titleRest.cancel();
    submitTitle();
}

void SessionComposeModel::setSession(SessionListItem session)
{
    if (session == m_session)
        return;
    const bool becameTranscribed =
        session.status.kind() == SessionStatus::transcribed && m_session.status.kind() != SessionStatus::transcribed;
    m_session = std::move(session);
    if (becameTranscribed) {
        // What was loaded belonged to the live input; the transcript is
        // fetched again, now if the panel is open.
        m_inputs.reset();
        m_segments.reset();
        if (m_showsTranscriptInspector)
            loadTranscript(QPointer(this), m_model, m_session.id);
        Q_EMIT transcriptChanged();
    }
    Q_EMIT sessionChanged();
    Q_EMIT stateChanged();
    restartLiveRefresh();
}

void SessionComposeModel::setShowsTranscriptInspector(bool shown)
{
    if (shown == m_showsTranscriptInspector)
        return;
    m_showsTranscriptInspector = shown;
    if (shown)
        loadTranscript(QPointer(this), m_model, m_session.id);
    Q_EMIT transcriptChanged();
}

namespace {

bool isLive(const SessionListItem& session)
{
    const auto& state = session.presentation.state;
    return state == PresentationState::recording || state == PresentationState::paused;
}

std::optional<qint64> countOf(const std::optional<QList<TranscriptSegment>>& segments)
{
    return segments ? std::optional<qint64>(segments->size()) : std::nullopt;
}

// What the transcript panel shows of a session: its inputs, then the
// segments of the first input with a transcript or a live recording.
struct TranscriptFetch {
    QList<SessionInput> inputs;
    bool showsAnInput = false;
    // None when no input is shown or its transcript could not be fetched.
    std::optional<QList<TranscriptSegment>> segments;
};

// Empty when the inputs could not be fetched.
QCoro::Task<std::optional<TranscriptFetch>> fetchTranscript(QPointer<AppViewModel> model, QString sessionID)
{
    TranscriptFetch fetched;
    try {
        fetched.inputs = co_await model->notesStore().sessionInputs(sessionID);
    } catch (...) {
        co_return std::nullopt;
    }
    if (!model)
        co_return std::nullopt;
    const std::optional<SessionInput> shown = SessionInput::firstTranscriptOrLive(fetched.inputs);
    fetched.showsAnInput = shown.has_value();
    if (shown) {
        try {
            fetched.segments = co_await model->notesStore().transcript(shown->id);
        } catch (...) {
            // Left empty: the caller keeps what it has.
        }
    }
    co_return fetched;
}

} // namespace

bool SessionComposeModel::transcriptIsAvailable() const
{
    if (!isLive(m_session))
        return true;
    return m_segments && !m_segments->isEmpty();
}

bool SessionComposeModel::liveRefreshSettled() const
{
    return !TranscriptEntryPresentation::isAwaitingTranscript(m_session.presentation.state, countOf(m_segments),
                                                              m_availabilityResolved);
}

QString SessionComposeModel::liveRefreshKey() const
{
    if (!m_session.primaryInput)
        return u":"_s;
    return m_session.primaryInput->id + u':' + m_session.primaryInput->status.rawValue();
}

void SessionComposeModel::restartLiveRefresh()
{
    if (!m_onScreen)
        return;
    const QString key = liveRefreshKey();
    if (m_liveRefreshKey == key)
        return;
    m_liveRefreshKey = key;
    QPointer<SessionComposeModel> self(this);
    QPointer<AppViewModel> model = m_model;
    const QString sessionID = m_session.id;
    m_liveRefresh.start(key, [self, model, sessionID](CancellationToken token) {
        return liveRefreshOf(self, model, sessionID, std::move(token));
    });
}

// Not a coroutine: g++ 12 destroys the closures twice when they are
// temporaries of an awaited expression.
QCoro::Task<LiveRefresh::Outcome> SessionComposeModel::startLiveRefresh(QPointer<SessionComposeModel> self,
                                                                        QPointer<AppViewModel> model, QString sessionID,
                                                                        CancellationToken token)
{
    Clock* clock = model && model->platform().continuousClock ? model->platform().continuousClock : &SystemClock::continuous();
    return LiveRefresh::runForView(
        *clock, true, std::nullopt, [self, model, sessionID] { return refreshLive(self, model, sessionID); },
        [self] { return !self || self->liveRefreshSettled(); }, std::move(token));
}

QCoro::Task<void> SessionComposeModel::liveRefreshOf(QPointer<SessionComposeModel> self, QPointer<AppViewModel> model,
                                                     QString sessionID, CancellationToken token)
{
    try {
        co_await startLiveRefresh(std::move(self), std::move(model), std::move(sessionID), std::move(token));
    } catch (...) {
        // Cancelled with the pane.
    }
}

QCoro::Task<void> SessionComposeModel::refreshLive(QPointer<SessionComposeModel> self, QPointer<AppViewModel> model,
                                                   QString sessionID)
{
    if (!self || !model || !isLive(self->m_session))
        co_return;
    const std::optional<TranscriptFetch> fetched = co_await fetchTranscript(model, std::move(sessionID));
    if (!self || !fetched)
        co_return;
    self->m_inputs = fetched->inputs;
    if (fetched->showsAnInput && !fetched->segments) {
        // The transcript call failed: the availability stays undecided.
        Q_EMIT self->transcriptChanged();
        co_return;
    }
    self->m_segments = fetched->segments;
    self->m_availabilityResolved = true;
    if (!self->transcriptIsAvailable())
        self->setShowsTranscriptInspector(false);
    Q_EMIT self->transcriptChanged();
}

QCoro::Task<void> SessionComposeModel::loadTranscript(QPointer<SessionComposeModel> self, QPointer<AppViewModel> model,
                                                      QString sessionID)
{
    if (!self || !model || self->m_segments)
        co_return;
    const std::optional<TranscriptFetch> fetched = co_await fetchTranscript(model, std::move(sessionID));
    if (!self || !fetched)
        co_return;
    self->m_inputs = fetched->inputs;
    // Segments a live refresh brought meanwhile stay when this call failed.
    if (fetched->segments)
        self->m_segments = fetched->segments;
    Q_EMIT self->transcriptChanged();
}

SessionComposeModel::Content SessionComposeModel::content() const
{
    const auto& state = m_session.presentation.state;
    if (SessionDetailChoice::forState(state, !m_session.notes.isEmpty()) == SessionDetailChoice::Surface::failure)
        return Content::Failure;
    if (state == PresentationState::empty)
        return Content::EmptyRecording;
    return Content::Compose;
}

RecordingPresentation SessionComposeModel::recordingPresentation() const
{
    return RecordingPresentation::forSession(m_session.presentation.state, primaryOrigin(m_session), thisOrigin,
                                             m_session.presentation.needsYou);
}

SessionComposeModel::Footer SessionComposeModel::footer() const
{
    const RecordingPresentation presentation = recordingPresentation();
    if (presentation.isRemote() && !presentation.offersTemplatePicker())
        return Footer::Paused;
    return m_session.presentation.state == PresentationState::paused ? Footer::Paused : Footer::Generate;
}

bool SessionComposeModel::showsComposeColumn() const
{
    const RecordingPresentation presentation = recordingPresentation();
    return !presentation.isRemote() || presentation.offersTemplatePicker();
}

void SessionComposeModel::setTitleDraft(const QString& title)
{
    if (title == m_titleDraft)
        return;
    m_titleDraft = title;
    if (m_titleStatus != TitleStatus::Saving)
        setTitleStatus(TitleStatus::Idle);
    Q_EMIT titleChanged();
    restartTitleRest();
}

void SessionComposeModel::restartTitleRest()
{
    if (!m_onScreen || !m_model)
        return;
    if (WireText::trimmedWhitespaceAndNewlines(m_titleDraft) == m_titleSaves.persistedTitle) {
        m_titleRest.cancel();
        return;
    }
    Clock* clock = m_model->platform().continuousClock;
    const QPointer<SessionComposeModel> self(this);
    m_titleRest.restart(clock ? *clock : SystemClock::continuous(), m_session.id, m_titleDraft, [self] {
        if (self)
            self->submitTitle();
    });
}

QString SessionComposeModel::dateText() const
{
    return NoteDetailPane::sessionDetailDateText(m_session.createdAt).value_or(QString());
}

QString SessionComposeModel::badgeLabel() const
{
    return DesktopPresentationStyle::badge(m_session.presentation.state).label;
}

QString SessionComposeModel::badgeSymbol() const
{
    return DesktopPresentationStyle::badge(m_session.presentation.state).symbol;
}

int SessionComposeModel::badgeKind() const
{
    return static_cast<int>(DesktopPresentationStyle::badge(m_session.presentation.state).kind);
}

QString SessionComposeModel::originLabel() const
{
    return recordingPresentation().originLabel().value_or(QString());
}

QString SessionComposeModel::originSymbol() const
{
    return recordingPresentation().originSymbol().value_or(QString());
}

QList<UserTemplate> SessionComposeModel::selectedTemplates() const
{
    QList<UserTemplate> chosen;
    if (!m_model)
        return chosen;
    for (const UserTemplate& t : m_model->templatesStore().userTemplates()) {
        if (m_chooser->selectedIDs().contains(t.id))
            chosen.append(t);
    }
    return chosen;
}

void SessionComposeModel::followSelection()
{
    const QList<SchemaFieldEntry> schema = TemplateSchemaMerge::mergedEntries(selectedTemplates());
    // Every date field of the new choice starts at today; what is there
    // stays, dates the user changed included.
    m_form->setValues(SchemaDateDefaults::apply(m_form->values(), schema, m_now()));
    m_form->setSchema(schema);
    Q_EMIT stateChanged();
}

bool SessionComposeModel::showsDetails() const
{
    const QList<UserTemplate> chosen = selectedTemplates();
    if (!showsComposeColumn() || chosen.isEmpty())
        return false;
    return !TemplateSchemaMerge::mergedEntries(chosen).isEmpty() || !TemplateAttachments::attachmentLabels(chosen).isEmpty();
}

QStringList SessionComposeModel::attachmentLabels() const
{
    return TemplateAttachments::attachmentLabels(selectedTemplates());
}

bool SessionComposeModel::attachmentRequired() const
{
    return TemplateAttachments::hasRequiredAttachment(selectedTemplates());
}

QString SessionComposeModel::attachmentTitle() const
{
    return attachmentRequired() ? u"Vedlegg kreves"_s : u"Vedlegg legges til i web"_s;
}

QString SessionComposeModel::attachmentText() const
{
    return attachmentText(attachmentLabels(), attachmentRequired(), OrvaneBrand::displayName());
}

QString SessionComposeModel::attachmentText(const QStringList& labels, bool required, const QString& displayName)
{
    const QString named = u"\u00ab"_s + labels.join(u", "_s);
    if (required)
        return named + u"\u00bb må legges ved før notatet kan lages. "_s + displayName +
               u" støtter ikke filopplasting ennå \u2014 fullfør i web-appen."_s;
    return named + u"\u00bb kan legges ved som PDF/dokument i web-appen. Notatet kan genereres uten her."_s;
}

QString SessionComposeModel::blockReason() const
{
    const std::optional<GenerationBlock> block = GenerationBlock::forSession(m_session);
    return block ? block->reason : QString();
}

QString SessionComposeModel::remainingText() const
{
    const QList<UserTemplate> chosen = selectedTemplates();
    if (chosen.isEmpty())
        return {};
    const qsizetype missing =
        SessionFieldValidation::missingRequiredLabels(TemplateSchemaMerge::mergedEntries(chosen), m_form->values()).size();
    return missing > 0 ? SessionFieldValidation::missingRequiredCaption(missing) : QString();
}

QString SessionComposeModel::countText() const
{
    const qsizetype count = selectedTemplates().size();
    return count > 1 ? QString::number(count) + u" notater"_s : QString();
}

bool SessionComposeModel::canGenerate() const
{
    const QList<UserTemplate> chosen = selectedTemplates();
    return !GenerationBlock::forSession(m_session) && !chosen.isEmpty() &&
           SessionFieldValidation::missingRequiredLabels(TemplateSchemaMerge::mergedEntries(chosen), m_form->values())
               .isEmpty() &&
           !TemplateAttachments::hasRequiredAttachment(chosen) && !m_busy && !m_titleSaves.hasInFlightSave();
}

bool SessionComposeModel::showsPausedControls(const SessionListItem& session)
{
    if (!session.primaryInput)
        return false;
    if (session.presentation.state == PresentationState::paused)
        return true;
    const RecordingPresentation presentation = RecordingPresentation::forSession(
        session.presentation.state, session.primaryInput->origin, thisOrigin, session.presentation.needsYou);
    return presentation.isRemote() && presentation.offersFinalization();
}

QString SessionComposeModel::pausedText() const
{
    if (m_session.presentation.state != PresentationState::paused)
        return {};
    QString text = PausedResumeCopy::sentence(ResumeAffordance::forPaused(primaryOrigin(m_session), thisOrigin));
    if (showsPausedControls(m_session))
        text += u" Du kan avslutte opptaket nå \u2014 da skrives lyden som alt er mottatt ut, og notatet kan lages."_s;
    return text;
}

bool SessionComposeModel::canResumeHere() const
{
    return m_session.presentation.state == PresentationState::paused && m_session.primaryInput &&
           ResumeAffordance::forPaused(m_session.primaryInput->origin, thisOrigin).canPerformHere();
}

bool SessionComposeModel::showsFinish() const
{
    return showsPausedControls(m_session);
}

std::optional<SessionInput> SessionComposeModel::failedInput() const
{
    if (!m_inputs)
        return std::nullopt;
    for (const SessionInput& input : *m_inputs) {
        if (input.status.kind() == InputStatus::failed)
            return input;
    }
    return std::nullopt;
}

QString SessionComposeModel::failureTitle() const
{
    return describe(m_session.presentation.state).label;
}

QString SessionComposeModel::inputFailureText(const std::optional<QString>& reason, bool retryable)
{
    const QString trimmed = reason ? WireText::trimmedWhitespaceAndNewlines(*reason) : QString();
    if (!trimmed.isEmpty())
        return trimmed;
    return retryable ? u"Kilden kunne ikke behandles. Du kan prøve på nytt, eller slette den."_s
                     : u"Kilden kunne ikke behandles, og kan ikke prøves på nytt. Du kan slette den."_s;
}

bool SessionComposeModel::offersRetry() const
{
    if (const std::optional<SessionInput> failed = failedInput(); failed && failed->retryable)
        return *failed->retryable;
    if (m_session.primaryInput && m_session.primaryInput->retryable)
        return *m_session.primaryInput->retryable;
    return false;
}

QString SessionComposeModel::failureMessage() const
{
    return inputFailureText(m_failureReason, offersRetry());
}

QString SessionComposeModel::emptyTitle()
{
    return describe(PresentationState::empty).label;
}

QString SessionComposeModel::emptyMessage()
{
    return u"Det kom ingen lyd med i dette opptaket, så det er ingenting å lage notat fra."_s;
}

void SessionComposeModel::setShowDiscardConfirm(bool shown)
{
    if (shown == m_showDiscardConfirm)
        return;
    m_showDiscardConfirm = shown;
    Q_EMIT stateChanged();
}

QString SessionComposeModel::discardMessage()
{
    return u"Opptaket forsvinner fra Notater med en gang. "_s + TrashResidencyCopy::sentence();
}

QList<UserTemplate> SessionComposeModel::notYetAttached(const QList<UserTemplate>& templates, const QList<NoteSummary>& notes)
{
    QSet<QString> attached;
    for (const NoteSummary& note : notes) {
        if (note.userTemplateId)
            attached.insert(*note.userTemplateId);
    }
    QList<UserTemplate> missing;
    for (const UserTemplate& t : templates) {
        if (!attached.contains(t.id))
            missing.append(t);
    }
    return missing;
}

void SessionComposeModel::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    Q_EMIT stateChanged();
}

void SessionComposeModel::setGenerateError(const QString& text)
{
    if (text == m_generateError)
        return;
    m_generateError = text;
    Q_EMIT stateChanged();
}

void SessionComposeModel::setTitleStatus(TitleStatus status, const QString& error)
{
    if (status == m_titleStatus && error == m_titleError)
        return;
    m_titleStatus = status;
    m_titleError = error;
    Q_EMIT titleChanged();
    Q_EMIT stateChanged();
}

void SessionComposeModel::appear()
{
    m_onScreen = true;
    if (content() == Content::Failure)
        loadFailure(QPointer(this), m_model, m_session.id);
    restartLiveRefresh();
}

void SessionComposeModel::disappear()
{
    // A title typed but not yet saved is saved as the pane leaves.
    m_titleRest.cancel();
    if (m_onScreen)
        submitTitle();
    m_onScreen = false;
    m_liveRefreshKey.reset();
    m_liveRefresh.cancel();
}

QCoro::Task<void> SessionComposeModel::loadFailure(QPointer<SessionComposeModel> self, QPointer<AppViewModel> model,
                                                   QString sessionID)
{
    if (!model)
        co_return;
    QList<SessionInput> inputs;
    try {
        inputs = co_await model->notesStore().sessionInputs(sessionID);
    } catch (...) {
        // A failed call counts as a session without inputs.
    }
    if (!self)
        co_return;
    self->m_inputs = inputs;
    const std::optional<SessionInput> failed = self->failedInput();
    self->m_failedInputID = idOf(failed);
    self->m_failureReason = errorOf(failed);
    Q_EMIT self->stateChanged();
    if (failed && model)
        model->logger().log(u"input %1 failed: %2"_s.arg(failed->id, failed->error.value_or(u"no reason returned by server"_s)));
}

void SessionComposeModel::submitTitle()
{
    if (m_busy)
        return;
    const std::optional<SessionTitleSaveQueue::Submission> submission =
        m_titleSaves.request(WireText::trimmedWhitespaceAndNewlines(m_titleDraft));
    if (!submission)
        return;
    setTitleStatus(TitleStatus::Saving);
    runTitleSave(QPointer(this), m_model, *submission);
}

QCoro::Task<void> SessionComposeModel::runTitleSave(QPointer<SessionComposeModel> self, QPointer<AppViewModel> model,
                                                    SessionTitleSaveQueue::Submission submission)
{
    try {
        co_await saveTitles(self, model, std::move(submission));
    } catch (...) {
        // The header shows the failure.
    }
}

QCoro::Task<void> SessionComposeModel::saveTitles(QPointer<SessionComposeModel> self, QPointer<AppViewModel> model,
                                                  SessionTitleSaveQueue::Submission submission)
{
    for (;;) {
        if (!model)
            co_return;
        std::exception_ptr failure;
        try {
            co_await model->notesStore().setSessionTitle(submission.sessionID, submission.title);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self) {
            if (failure)
                std::rethrow_exception(failure);
            co_return;
        }
        const SessionTitleSaveQueue::Completion completion = completed(self->m_titleSaves, submission, failure != nullptr);
        if (completion.kind == SessionTitleSaveQueue::Completion::Kind::next) {
            self->setTitleStatus(TitleStatus::Saving);
            submission = *completion.submission;
            continue;
        }
        if (failure) {
            self->setTitleStatus(TitleStatus::Failed, ErrorPresentation::message(failure));
            std::rethrow_exception(failure);
        }
        if (completion.kind == SessionTitleSaveQueue::Completion::Kind::settled)
            self->setTitleStatus(TitleStatus::Saved);
        Q_EMIT self->stateChanged();
        co_return;
    }
}

void SessionComposeModel::generate()
{
    // Busy is set on the press itself: a second press of a double-click
    // finds the button already taken.
    if (!canGenerate())
        return;
    setBusy(true);
    runGenerate(QPointer(this), m_model, m_session.id, WireText::trimmedWhitespaceAndNewlines(m_titleDraft), selectedTemplates(),
                m_form->values());
}

QCoro::Task<void> SessionComposeModel::runGenerate(QPointer<SessionComposeModel> self, QPointer<AppViewModel> model,
                                                   QString sessionID, QString title, QList<UserTemplate> templates,
                                                   QMap<QString, FieldValue> values)
{
    if (self)
        self->setGenerateError({});
    std::exception_ptr failure;
    try {
        if (self) {
            if (const auto submission = self->m_titleSaves.request(title))
                co_await saveTitles(self, model, *submission);
        }
        if (!model)
            co_return;
        // A press after a partial failure asks only for the notes still
        // missing: the session's notes say which templates are there.
        const SessionDetail detail = co_await model->notesStore().sessionDetail(sessionID);
        if (!model)
            co_return;
        std::optional<QString> sentTitle = unlessEmpty(title);
        QList<UserTemplate> missing = notYetAttached(templates, detail.notes);
        co_await model->notesStore().applyTemplates(sessionID, std::move(sentTitle), std::move(missing), std::move(values));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        self->setGenerateError(ErrorPresentation::message(failure));
        self->setBusy(false);
        co_return;
    }
    Q_EMIT self->generated(sessionID);
    if (self)
        self->setBusy(false);
}

void SessionComposeModel::retry()
{
    if (m_busy)
        return;
    if (!m_failedInputID) {
        setGenerateError(u"Fant ikke opptaket å prøve på nytt."_s);
        return;
    }
    retryInput(*m_failedInputID);
}

void SessionComposeModel::retryInput(const QString& inputID)
{
    if (m_busy || !m_model)
        return;
    setBusy(true);
    setGenerateError({});
    runAction(QPointer(this), m_model->notesStore().retryInput(inputID), [](SessionComposeModel& pane) {
        pane.m_inputs.reset();
        if (pane.m_model)
            pane.m_model->setSessionsRevision(pane.m_model->sessionsRevision() + 1);
    });
}

void SessionComposeModel::resume()
{
    if (m_busy || !canResumeHere())
        return;
    setBusy(true);
    setGenerateError({});
    runResume(QPointer(this), m_model, m_session);
}

QCoro::Task<void> SessionComposeModel::runResume(QPointer<SessionComposeModel> self, QPointer<AppViewModel> model,
                                                 SessionListItem session)
{
    if (!model)
        co_return;
    const RecordingActionOutcome outcome = co_await model->resumeRecording(std::move(session));
    if (!self)
        co_return;
    switch (outcome.kind) {
    case RecordingActionOutcome::Kind::ok:
        if (model)
            model->setSessionsRevision(model->sessionsRevision() + 1);
        break;
    case RecordingActionOutcome::Kind::noop:
        break;
    case RecordingActionOutcome::Kind::refused:
        self->setGenerateError(u"Kunne ikke fortsette opptaket (%1)."_s.arg(outcome.reason));
        break;
    case RecordingActionOutcome::Kind::failed:
        self->setGenerateError(outcome.reason);
        break;
    }
    self->setBusy(false);
}

void SessionComposeModel::finish()
{
    if (m_busy || !m_model)
        return;
    setBusy(true);
    setGenerateError({});
    if (!m_session.primaryInput) {
        setGenerateError(u"Fant ikke opptaket som skal avsluttes."_s);
        setBusy(false);
        return;
    }
    runAction(QPointer(this), m_model->notesStore().finalizeInput(m_session.primaryInput->id), [](SessionComposeModel& pane) {
        if (pane.m_model)
            pane.m_model->setSessionsRevision(pane.m_model->sessionsRevision() + 1);
    });
}

void SessionComposeModel::openWeb()
{
    if (m_model && m_openURL)
        m_openURL(m_model->platform().configuration(m_model->environment()).frontendURL);
}

void SessionComposeModel::confirmDiscard()
{
    setShowDiscardConfirm(false);
    if (m_busy || !m_model)
        return;
    setBusy(true);
    setGenerateError({});
    runAction(QPointer(this), m_model->notesStore().deleteSession(m_session.id),
              [](SessionComposeModel& pane) { Q_EMIT pane.discarded(); });
}

QCoro::Task<void> SessionComposeModel::runAction(QPointer<SessionComposeModel> self, QCoro::Task<void> request,
                                                 std::function<void(SessionComposeModel&)> succeeded)
{
    std::exception_ptr failure;
    try {
        co_await std::move(request);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure)
        self->setGenerateError(ErrorPresentation::message(failure));
    else
        succeeded(*self);
    if (self)
        self->setBusy(false);
}

} // namespace orvane

/*
 * Works out what the compose footer shows and carries out its three actions. The getters keep no
 * state: they combine the session, the chosen templates, the form values, the title header and the
 * shared busy flag each time they are read. generate first saves the title, then compares the
 * session's notes with the chosen templates and requests those without a note. resume and finish
 * act on the recording and advance the model's sessions revision when they succeed. All three hold
 * the busy flag of SessionComposeActions while they work.
 */
#include "Compose/SessionComposeControls.h"

#include "Compose/SessionComposeModel.h"

#include "OrvaneAppCore/Stores/NotesStore.h"
#include "OrvaneClient/Api/ErrorPresentation.h"
#include "OrvaneClient/Presentation/GenerationBlock.h"
#include "OrvaneClient/Presentation/OriginPresentation.h"
#include "OrvaneClient/Presentation/PausedResumeCopy.h"
#include "OrvaneClient/Presentation/ResumeAffordance.h"
#include "OrvaneClient/Presentation/SessionFieldValidation.h"
#include "OrvaneClient/Templates/TemplateAttachments.h"
#include "OrvaneClient/Templates/TemplateSchemaMerge.h"
#include "OrvaneClient/Wire/WireText.h"

#include <QSet>

using namespace Qt::StringLiterals;

namespace orvane {

namespace {

const QString thisOrigin = OriginPresentation::thisClientOrigin();

// Null stands for two cases, a session without a primary input and an input without an origin;
// callers that must tell them apart test primaryInput themselves.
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

} // namespace

SessionComposeControls::SessionComposeControls(SessionComposeModel& compose) : QObject(&compose), m_compose(compose) {}

RecordingPresentation SessionComposeControls::recordingPresentation(const SessionListItem& session)
{
    return RecordingPresentation::forSession(session.presentation.state, primaryOrigin(session), thisOrigin,
                                             session.presentation.needsYou);
}

// Empty when nothing blocks. canGenerate asks the same GenerationBlock, so a reason shown here
// goes with a disabled button.
QString SessionComposeControls::blockReason() const
{
    const std::optional<GenerationBlock> block = GenerationBlock::forSession(m_compose.session());
    return block ? block->reason : QString();
}

// Counts the required fields still unfilled across the merged entries of all chosen templates, the
// same check that canGenerate makes. With no template chosen there is nothing to fill in and the
// text stays empty.
QString SessionComposeControls::remainingText() const
{
    const QList<UserTemplate> chosen = m_compose.templates()->selectedTemplates();
    if (chosen.isEmpty())
        return {};
    const qsizetype missing = SessionFieldValidation::missingRequiredLabels(TemplateSchemaMerge::mergedEntries(chosen),
                                                                            m_compose.templates()->form()->values())
                                  .size();
    return missing > 0 ? SessionFieldValidation::missingRequiredCaption(missing) : QString();
}

// Zero or one chosen template gives no text; two give "2 notater".
QString SessionComposeControls::countText() const
{
    const qsizetype count = m_compose.templates()->selectedTemplates().size();
    return count > 1 ? tr("%1 notater").arg(count) : QString();
}

// Every condition must hold: no block on the session, at least one template, no required field
// missing, no required attachment, no action running and no header save under way. The answer
// depends on several objects, so changed has to follow a change in any of them.
bool SessionComposeControls::canGenerate() const
{
    const QList<UserTemplate> chosen = m_compose.templates()->selectedTemplates();
    return !GenerationBlock::forSession(m_compose.session()) && !chosen.isEmpty() &&
           SessionFieldValidation::missingRequiredLabels(TemplateSchemaMerge::mergedEntries(chosen),
                                                         m_compose.templates()->form()->values())
               .isEmpty() &&
           !TemplateAttachments::hasRequiredAttachment(chosen) && !m_compose.actions()->busy() &&
           !m_compose.header()->hasInFlightSave();
}

// Finishing needs the ID of the primary input, so a session without one is turned away first. A
// paused session then always qualifies; in other states only a remote recording that offers
// finalization does.
bool SessionComposeControls::showsPausedControls(const SessionListItem& session)
{
    if (!session.primaryInput)
        return false;
    if (session.presentation.state == PresentationState::paused)
        return true;
    const RecordingPresentation presentation = recordingPresentation(session);
    return presentation.isRemote() && presentation.offersFinalization();
}

// Speaks only for the paused state. A remote recording in another state can therefore show the
// finish button while this text is empty.
QString SessionComposeControls::pausedText() const
{
    const SessionListItem& session = m_compose.session();
    if (session.presentation.state != PresentationState::paused)
        return {};
    QString text = PausedResumeCopy::sentence(ResumeAffordance::forPaused(primaryOrigin(session), thisOrigin));
    // The state is known to be paused here, so this comes down to whether a primary input exists.
    if (showsPausedControls(session))
        text += u' ' + tr("Du kan avslutte opptaket nå — da skrives lyden som alt er mottatt ut, og notatet kan lages.");
    return text;
}

// Stricter than the paused sentence, which is also worded for a session without a primary input;
// here a missing one means no resume.
bool SessionComposeControls::canResumeHere() const
{
    const SessionListItem& session = m_compose.session();
    return session.presentation.state == PresentationState::paused && session.primaryInput &&
           ResumeAffordance::forPaused(session.primaryInput->origin, thisOrigin).canPerformHere();
}

bool SessionComposeControls::showsFinish() const
{
    return showsPausedControls(m_compose.session());
}

// For templates A, B and C and one note made from A, the result is B and C in their given order.
// Notes without a template ID are passed over.
QList<UserTemplate> SessionComposeControls::notYetAttached(const QList<UserTemplate>& templates,
                                                           const QList<NoteSummary>& notes)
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

void SessionComposeControls::generate()
{
    // Busy is set on the press itself: a second press of a double-click
    // finds the button already taken.
    if (!canGenerate())
        return;
    m_compose.actions()->setBusy(true);
    // Title, templates and field values are copied at the press, so edits made while the requests
    // run do not reach this generation.
    runGenerate(QPointer(this), m_compose.app(), m_compose.sessionID(),
                WireText::trimmedWhitespaceAndNewlines(m_compose.header()->titleDraft()),
                m_compose.templates()->selectedTemplates(), m_compose.templates()->form()->values());
}

QCoro::Task<void> SessionComposeControls::runGenerate(QPointer<SessionComposeControls> self, QPointer<AppViewModel> model,
                                                      QString sessionID, QString title, QList<UserTemplate> templates,
                                                      QMap<QString, FieldValue> values)
{
    if (self)
        self->m_compose.actions()->setError({});
    std::exception_ptr failure;
    try {
        // The title save comes first and inside the try: if it throws, no notes are requested and
        // the failure ends up on the error line.
        if (self) {
            const QPointer<SessionComposeHeader> header = self->m_compose.header();
            co_await SessionComposeHeader::saveBeforeGenerating(header, model, title);
        }
        if (!model)
            co_return;
        // A press after a partial failure asks only for the notes still
        // missing: the session's notes say which templates are there.
        const SessionDetail detail = co_await model->notesStore().sessionDetail(sessionID);
        // Each wait can outlast the application model, so the pointer is tested again before its
        // store is used.
        if (!model)
            co_return;
        // An empty title is passed on as no title at all. The arguments are named locals that are
        // then moved, which keeps conditional expressions out of the coroutine.
        std::optional<QString> sentTitle = unlessEmpty(title);
        QList<UserTemplate> missing = notYetAttached(templates, detail.notes);
        co_await model->notesStore().applyTemplates(sessionID, std::move(sentTitle), std::move(missing), std::move(values));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        self->m_compose.actions()->setError(ErrorPresentation::message(failure));
        self->m_compose.actions()->setBusy(false);
        co_return;
    }
    // The signal goes out while busy is still set, so the button cannot be pressed again before
    // the receivers have acted. One of them may destroy the pane, hence the second test of self.
    Q_EMIT self->generated(sessionID);
    if (self)
        self->m_compose.actions()->setBusy(false);
}

void SessionComposeControls::resume()
{
    if (m_compose.actions()->busy() || !canResumeHere())
        return;
    m_compose.actions()->begin();
    // The session goes along as a copy, so the coroutine does not depend on the pane's session
    // staying the same.
    runResume(QPointer(this), m_compose.app(), m_compose.session());
}

QCoro::Task<void> SessionComposeControls::runResume(QPointer<SessionComposeControls> self, QPointer<AppViewModel> model,
                                                    SessionListItem session)
{
    if (!model)
        co_return;
    const RecordingActionOutcome outcome = co_await model->resumeRecording(std::move(session));
    if (!self)
        co_return;
    SessionComposeActions& actions = *self->m_compose.actions();
    // Only ok advances the sessions revision, and noop leaves the error line as it is. A refusal
    // has its reason set into a sentence, while a failure shows its reason unchanged.
    switch (outcome.kind) {
    case RecordingActionOutcome::Kind::ok:
        if (model)
            model->setSessionsRevision(model->sessionsRevision() + 1);
        break;
    case RecordingActionOutcome::Kind::noop:
        break;
    case RecordingActionOutcome::Kind::refused:
        actions.setError(tr("Kunne ikke fortsette opptaket (%1).").arg(outcome.reason));
        break;
    case RecordingActionOutcome::Kind::failed:
        actions.setError(outcome.reason);
        break;
    }
    actions.setBusy(false);
}

void SessionComposeControls::finish()
{
    SessionComposeActions& actions = *m_compose.actions();
    const QPointer<AppViewModel> model = m_compose.app();
    if (actions.busy() || !model)
        return;
    // begin comes before the check for an input so that an older error is cleared. The early
    // return below must then end busy itself, since run, which otherwise does it, is never
    // reached.
    actions.begin();
    const std::optional<SessionPrimaryInput>& primary = m_compose.session().primaryInput;
    if (!primary) {
        actions.setError(tr("Fant ikke opptaket som skal avsluttes."));
        actions.setBusy(false);
        return;
    }
    // The callback holds only the model, through a QPointer, because run already handles the error
    // line and the busy flag.
    SessionComposeActions::run(&actions, model->notesStore().finalizeInput(primary->id), [model] {
        if (model)
            model->setSessionsRevision(model->sessionsRevision() + 1);
    });
}

} // namespace orvane

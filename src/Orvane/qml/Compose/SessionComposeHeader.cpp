#include "Compose/SessionComposeHeader.h"

#include "Compose/SessionComposeModel.h"
#include "NoteDetail/NoteDetailHeader.h"

#include "OrvaneAppCore/Stores/NotesStore.h"
#include "OrvaneClient/Api/ErrorPresentation.h"
#include "OrvaneClient/Wire/WireText.h"
#include "OrvaneDesktopAppCore/DesktopPresentationStyle.h"
#include "OrvanePlatform/SystemClock.h"

namespace orvane {

namespace {

SessionTitleSaveQueue::Completion completed(SessionTitleSaveQueue& queue, const SessionTitleSaveQueue::Submission& submission,
                                            bool failed)
{
    if (failed)
        return queue.failed(submission);
    return queue.succeeded(submission);
}

} // namespace

SessionComposeHeader::SessionComposeHeader(SessionComposeModel& compose)
    : QObject(&compose),
      m_compose(compose),
      m_titleDraft(compose.session().title.value_or(QString())),
      m_titleSaves(compose.session().id, compose.session().title.value_or(QString()))
{
}

void SessionComposeHeader::setTitleDraft(const QString& title)
{
    if (title == m_titleDraft)
        return;
    m_titleDraft = title;
    if (m_titleStatus != TitleStatus::Saving)
        setTitleStatus(TitleStatus::Idle);
    Q_EMIT titleChanged();
    restartTitleRest();
}

void SessionComposeHeader::restartTitleRest()
{
    AppViewModel* model = m_compose.app();
    if (!m_compose.isOnScreen() || !model)
        return;
    if (WireText::trimmedWhitespaceAndNewlines(m_titleDraft) == m_titleSaves.persistedTitle) {
        m_titleRest.cancel();
        return;
    }
    Clock* clock = model->platform().continuousClock;
    const QPointer<SessionComposeHeader> self(this);
    m_titleRest.restart(clock ? *clock : SystemClock::continuous(), m_compose.sessionID(), m_titleDraft, [self] {
        if (self)
            self->submitTitle();
    });
}

QString SessionComposeHeader::dateText() const
{
    return NoteDetailHeader::sessionDetailDateText(m_compose.session().createdAt).value_or(QString());
}

QString SessionComposeHeader::badgeLabel() const
{
    return DesktopPresentationStyle::badge(m_compose.session().presentation.state).label;
}

QString SessionComposeHeader::badgeSymbol() const
{
    return DesktopPresentationStyle::badge(m_compose.session().presentation.state).symbol;
}

int SessionComposeHeader::badgeKind() const
{
    return static_cast<int>(DesktopPresentationStyle::badge(m_compose.session().presentation.state).kind);
}

QString SessionComposeHeader::originLabel() const
{
    return m_compose.recordingPresentation().originLabel().value_or(QString());
}

QString SessionComposeHeader::originSymbol() const
{
    return m_compose.recordingPresentation().originSymbol().value_or(QString());
}

void SessionComposeHeader::setTitleStatus(TitleStatus status, const QString& error)
{
    if (status == m_titleStatus && error == m_titleError)
        return;
    m_titleStatus = status;
    m_titleError = error;
    Q_EMIT titleChanged();
}

void SessionComposeHeader::submitTitle()
{
    if (m_compose.actions()->busy())
        return;
    const std::optional<SessionTitleSaveQueue::Submission> submission =
        m_titleSaves.request(WireText::trimmedWhitespaceAndNewlines(m_titleDraft));
    if (!submission)
        return;
    setTitleStatus(TitleStatus::Saving);
    runTitleSave(QPointer(this), m_compose.app(), *submission);
}

QCoro::Task<void> SessionComposeHeader::runTitleSave(QPointer<SessionComposeHeader> self, QPointer<AppViewModel> model,
                                                     SessionTitleSaveQueue::Submission submission)
{
    try {
        co_await saveTitles(self, model, std::move(submission));
    } catch (...) {
        // The header shows the failure.
    }
}

QCoro::Task<void> SessionComposeHeader::saveBeforeGenerating(QPointer<SessionComposeHeader> self, QPointer<AppViewModel> model,
                                                             QString title)
{
    if (!self)
        co_return;
    if (const std::optional<SessionTitleSaveQueue::Submission> submission = self->m_titleSaves.request(title))
        co_await saveTitles(self, model, *submission);
}

QCoro::Task<void> SessionComposeHeader::saveTitles(QPointer<SessionComposeHeader> self, QPointer<AppViewModel> model,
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
        // The save no longer in flight frees the generate button.
        Q_EMIT self->titleChanged();
        co_return;
    }
}

} // namespace orvane

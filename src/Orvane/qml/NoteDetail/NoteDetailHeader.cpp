/*
 * Backs the pane's header: title editing, status badge, origin, date and stepping between notes. A
 * typed title waits in the debounce timer, then submitTitle() passes it to the save queue and
 * saveTitle() sends it to the store; the queue's answer decides whether another save follows or
 * the status settles. The rest is computed on demand from the pane's recording and selection. The
 * pane must save a pending title before it takes another session, because takeUpTitle() replaces
 * both draft and queue state.
 */
#include "NoteDetail/NoteDetailHeader.h"

#include "NoteDetail/NoteDetailPane.h"

#include "OrvaneAppCore/Stores/NotesStore.h"
#include "OrvaneClient/Api/ErrorPresentation.h"
#include "OrvaneClient/Wire/InternetDateTime.h"
#include "OrvaneDesktopAppCore/DesktopPresentationStyle.h"

#include <QLocale>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace orvane {

NoteDetailHeader::NoteDetailHeader(NoteDetailPane& pane)
    : QObject(&pane),
      m_pane(pane)
{
    connect(&pane, &NoteDetailPane::changed, this, &NoteDetailHeader::changed);
}

// ---- title

void NoteDetailHeader::setTitleDraft(const QString& title)
{
    // Setting the same text again neither clears the status nor restarts the wait.
    if (title == m_titleDraft)
        return;
    m_titleDraft = title;
    // A running save keeps its status while the user types on; a Saved or SaveFailed status no
    // longer fits the new text and is cleared.
    if (m_titleStatus != TitleStatus::Saving) {
        m_titleStatus = TitleStatus::Idle;
        m_titleError.clear();
    }
    m_pane.touch();
    restartTitleDebounce();
}

QString NoteDetailHeader::titlePlaceholder()
{
    return tr("Uten tittel");
}

bool NoteDetailHeader::titleChanged() const
{
    // Only the draft is trimmed, so spaces typed around the saved title do not count as a change.
    return m_titleDraft.trimmed() != m_titleSaves.persistedTitle;
}

void NoteDetailHeader::takeUpTitle()
{
    const SessionListItem& recording = m_pane.recording();
    const QString title = recording.title.value_or(QString());
    // Queue and draft are set to the same title together, so the header starts out with nothing to
    // save.
    m_titleSaves.reset(recording.id, title);
    m_titleDraft = title;
}

// The back-end may name a session (after its notes are made, say); the
// header takes that name unless the user is editing or saving one.
void NoteDetailHeader::followNewerTitle()
{
    const QString title = m_pane.recording().title.value_or(QString());
    if (title == m_titleSaves.persistedTitle || titleChanged() || m_titleSaves.hasInFlightSave())
        return;
    takeUpTitle();
}

void NoteDetailHeader::clearTitleStatus()
{
    m_titleStatus = TitleStatus::Idle;
    m_titleError.clear();
}

void NoteDetailHeader::restartTitleDebounce()
{
    // Off screen no wait is started; appear() calls this again for a draft that still differs.
    if (!m_pane.isOnScreen())
        return;
    // Typing the saved title back in calls off the pending save.
    if (!titleChanged()) {
        m_titleDebounce.cancel();
        return;
    }
    QPointer<NoteDetailHeader> self(this);
    // The callback holds only a guarded pointer, so it does nothing if the header is gone when the
    // wait ends.
    m_titleDebounce.restart(*m_pane.services().continuousClock, m_pane.recording().id, m_titleDraft, [self] {
        if (self)
            self->submitTitle();
    });
}

// A title typed but not yet saved is saved as the pane leaves.
void NoteDetailHeader::leave(bool onScreen)
{
    // Cancelled first, so the timer cannot submit the same draft a second time.
    m_titleDebounce.cancel();
    if (onScreen && titleChanged())
        submitTitle();
}

void NoteDetailHeader::saveBeforeLeaving()
{
    // Has to run while the queue still belongs to the session the title was typed for. Unlike
    // leave(), it saves whether or not the pane is on screen.
    m_titleDebounce.cancel();
    if (titleChanged())
        submitTitle();
}

void NoteDetailHeader::submitTitle()
{
    // The queue may decline to start a save now; the status is then left as it is.
    const std::optional<SessionTitleSaveQueue::Submission> submission = m_titleSaves.request(m_titleDraft.trimmed());
    if (!submission)
        return;
    m_titleStatus = TitleStatus::Saving;
    m_titleError.clear();
    m_pane.touch();
    (void)saveTitle(*submission);
}

// Sends one submission and lets the queue decide what follows. The failure is kept as text so that
// success and failure share the path below. The submission is a copy, as submitTitle() returns
// before the answer arrives.
QCoro::Task<void> NoteDetailHeader::saveTitle(SessionTitleSaveQueue::Submission submission)
{
    QPointer<NoteDetailHeader> self(this);
    NotesStore* store = m_pane.services().notesStore;
    std::optional<QString> failure;
    try {
        co_await store->setSessionTitle(submission.sessionID, submission.title);
    } catch (const std::exception& error) {
        failure = ErrorPresentation::message(error);
    }
    if (!self)
        co_return;
    // The queue must hear the outcome before the status changes, since its completion tells
    // whether this answer still matters.
    const SessionTitleSaveQueue::Completion completion =
        failure ? m_titleSaves.failed(submission) : m_titleSaves.succeeded(submission);
    switch (completion.kind) {
    case SessionTitleSaveQueue::Completion::Kind::next:
        // Another title is to be saved, so a failure of this one is not shown; the status stays
        // Saving until the queue settles.
        m_titleStatus = TitleStatus::Saving;
        m_pane.touch();
        (void)saveTitle(*completion.submission);
        break;
    case SessionTitleSaveQueue::Completion::Kind::settled:
        if (failure) {
            m_titleStatus = TitleStatus::SaveFailed;
            m_titleError = *failure;
        } else {
            m_titleStatus = TitleStatus::Saved;
            // Announced only once the queue has settled, not after each save in a row.
            Q_EMIT m_pane.renamed();
        }
        m_pane.touch();
        break;
    case SessionTitleSaveQueue::Completion::Kind::ignored:
        // The pane shows another session by now; the list still learns
        // the name the last one was given.
        if (!failure && submission.generation != m_titleSaves.generation)
            Q_EMIT m_pane.renamed();
        break;
    }
}

// ---- status, origin and date

std::optional<StatusBadge> NoteDetailHeader::statusBadge() const
{
    // The first match wins: the live recording, then the settling after a stop, then the session's
    // own state. If the recording phase has no badge, the later checks still apply.
    const NoteDetailPane::Services& services = m_pane.services();
    if (m_pane.recordsThisSession() && services.recordingPhase) {
        if (const std::optional<StatusBadge> live = DesktopPresentationStyle::liveRecordingBadge(services.recordingPhase()))
            return live;
    }
    if (m_pane.savesThisSession())
        return DesktopPresentationStyle::postStopBadge(PostStopWord::settling());
    const std::optional<PresentationState>& state = m_pane.recording().presentation.state;
    // A ready session with a note needs no badge; one without a note keeps it.
    if (state == PresentationState::ready && (m_pane.note() || m_pane.selectedNoteItem()))
        return std::nullopt;
    return DesktopPresentationStyle::badge(state);
}

QString NoteDetailHeader::badgeSymbol() const
{
    const auto badge = statusBadge();
    return badge ? badge->symbol : QString();
}

int NoteDetailHeader::badgeKind() const
{
    const auto badge = statusBadge();
    // Without a badge the number is 0, so hasStatusBadge is what tells whether there is one.
    return badge ? static_cast<int>(badge->kind) : 0;
}

QString NoteDetailHeader::badgeLabel() const
{
    const auto badge = statusBadge();
    return badge ? badge->label : QString();
}

RecordingPresentation NoteDetailHeader::recordingPresentation() const
{
    const SessionListItem& recording = m_pane.recording();
    const auto& primary = recording.primaryInput;
    // A session without a primary input has no origin to compare with the viewer's.
    return RecordingPresentation::forSession(recording.presentation.state, primary ? primary->origin : std::nullopt,
                                             NoteDetailPane::viewingOrigin(), recording.presentation.needsYou);
}

QString NoteDetailHeader::originLabel() const
{
    return recordingPresentation().originLabel().value_or(QString());
}

QString NoteDetailHeader::originSymbol() const
{
    return recordingPresentation().originSymbol().value_or(QString());
}

std::optional<QString> NoteDetailHeader::dateText() const
{
    return sessionDetailDateText(m_pane.recording().createdAt);
}

std::optional<QString> NoteDetailHeader::sessionDetailDateText(const std::optional<QString>& createdAt)
{
    if (!createdAt)
        return std::nullopt;
    // An unreadable timestamp gives no date, just as a missing one does.
    const std::optional<QDateTime> date = InternetDateTime::parse(*createdAt);
    if (!date)
        return std::nullopt;
    // The locale is fixed, so month names stay Norwegian whatever the system language. The time is
    // shown in the local zone: 12:05 UTC reads as "kl. 13:05" on a computer set to UTC+1.
    static const QLocale norwegian(QLocale::NorwegianBokmal, QLocale::Norway);
    return norwegian.toString(date->toLocalTime(), u"d. MMMM yyyy 'kl.' HH:mm"_s);
}

// ---- the step between notes

bool NoteDetailHeader::showsNavigation() const
{
    // With a single note there is nowhere to step, and a selection outside the list has no
    // position to show.
    return m_pane.recording().notes.size() >= 2 && m_pane.selectedNoteIndex() && m_pane.selectedNoteItem();
}

QString NoteDetailHeader::navigationText() const
{
    const auto index = m_pane.selectedNoteIndex();
    if (!index)
        return QString();
    // The index counts from zero and the text from one: index 0 of three notes reads "1 av 3".
    return tr("%1 av %2").arg(QString::number(*index + 1), QString::number(m_pane.recording().notes.size()));
}

QString NoteDetailHeader::noteItemTitle(const SessionNoteItem& item)
{
    // Falls back only when a value is absent; an empty title is kept as it is.
    return item.title.value_or(item.templateName.value_or(tr("Notat")));
}

QStringList NoteDetailHeader::noteTitles() const
{
    QStringList titles;
    for (const SessionNoteItem& item : m_pane.recording().notes)
        titles.append(noteItemTitle(item));
    return titles;
}

int NoteDetailHeader::selectedNoteIndexValue() const
{
    const auto index = m_pane.selectedNoteIndex();
    return index ? int(*index) : -1;
}

QString NoteDetailHeader::selectedNoteTitle() const
{
    const auto item = m_pane.selectedNoteItem();
    return item ? noteItemTitle(*item) : QString();
}

bool NoteDetailHeader::canSelectPrevious() const
{
    const auto index = m_pane.selectedNoteIndex();
    return index && *index > 0;
}

bool NoteDetailHeader::canSelectNext() const
{
    const auto index = m_pane.selectedNoteIndex();
    // With three notes, index 1 can move on (2 < 3) but index 2 cannot (3 < 3 fails).
    return index && *index + 1 < m_pane.recording().notes.size();
}

void NoteDetailHeader::selectNoteAt(int index)
{
    const QList<SessionNoteItem>& notes = m_pane.recording().notes;
    if (index < 0 || index >= notes.size())
        return;
    m_pane.selectNote(notes.at(index).id);
}

void NoteDetailHeader::selectPrevious()
{
    // The check ensures that the index exists and that one less is still in the list, so both can
    // be used directly.
    if (canSelectPrevious())
        m_pane.selectNote(m_pane.recording().notes.at(*m_pane.selectedNoteIndex() - 1).id);
}

void NoteDetailHeader::selectNext()
{
    // Likewise, the check keeps the index plus one below the number of notes.
    if (canSelectNext())
        m_pane.selectNote(m_pane.recording().notes.at(*m_pane.selectedNoteIndex() + 1).id);
}

} // namespace orvane

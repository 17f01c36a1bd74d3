/*
 * Carries out the user's copy, export, finalize, status and delete commands on the note and
 * session that the pane shows. The plain entry points start a coroutine and drop its task, while
 * callers that want to wait can await the coroutine itself. The pane can go away during a wait, so
 * a coroutine that uses it afterwards first checks a QPointer. Progress flags and error texts are
 * kept here, and after changing them the code calls the pane's touch(). Deleting takes two steps:
 * a request sets a pending flag, and the confirmation clears it and starts the work.
 */
#include "NoteDetail/NoteDetailActions.h"

#include "NoteDetail/NoteDetailLogging.h"
#include "NoteDetail/NoteDetailPane.h"
#include "NoteDetail/NoteExport.h"

#include "OrvaneAppCore/Stores/NotesStore.h"
#include "OrvaneClient/Api/ErrorPresentation.h"
#include "OrvaneClient/Notes/NoteCitations.h"
#include "OrvaneClient/Presentation/SessionDeletionCopy.h"
#include "OrvanePlatform/Sleep.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>

#include <algorithm>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace orvane {

// The pane is also the QObject parent, so destroying it destroys this object too; once a QPointer
// to either is empty, m_pane must not be used.
NoteDetailActions::NoteDetailActions(NoteDetailPane& pane)
    : QObject(&pane),
      m_pane(pane),
      m_exportFileChooser(new ExportFileChooser(this))
{
    // The properties' NOTIFY signal comes only from this relay, so a change made here reaches the
    // view through the pane.
    connect(&pane, &NoteDetailPane::changed, this, &NoteDetailActions::changed);
}

void NoteDetailActions::setFlag(bool& flag, bool value)
{
    // An unchanged flag leaves the pane untouched, so nothing is read again for no reason.
    if (flag == value)
        return;
    flag = value;
    m_pane.touch();
}

// ---- copy

void NoteDetailActions::copyNote()
{
    const std::optional<NoteContent>& note = m_pane.note();
    if (!note)
        return;
    const QString text = NoteCitations::cleanMarkdown(note->markdown);
    // A note can have no text left once it is cleaned; the clipboard then keeps what it had and no
    // mark appears.
    if (text.isEmpty())
        return;
    QGuiApplication::clipboard()->setText(text);
    m_noteCopied = true;
    m_pane.touch();
    (void)clearCopiedFlag();
}

QCoro::Task<void> NoteDetailActions::clearCopiedFlag()
{
    QPointer<NoteDetailActions> self(this);
    try {
        co_await sleep(*m_pane.services().continuousClock, 2s);
    } catch (const std::exception&) {
        // A cancelled wait clears the mark as well.
    }
    if (self)
        self->setFlag(self->m_noteCopied, false);
}

// ---- exports

QString NoteDetailActions::pdfExportFailedText()
{
    return tr("PDF-eksport feilet");
}

QString NoteDetailActions::markdownExportFailedText()
{
    return tr("Kunne ikke lagre filen");
}

QCoro::Task<std::optional<QUrl>> NoteDetailActions::chooseExportFile(QString fileName, QString message)
{
    // A file chooser among the services takes the question; without one, this object's own chooser
    // asks the view.
    if (m_pane.services().chooseSaveFile)
        return m_pane.services().chooseSaveFile(std::move(fileName), std::move(message));
    return m_exportFileChooser->choose(std::move(fileName), std::move(message));
}

void NoteDetailActions::startPDFExport()
{
    (void)exportPDF();
}

void NoteDetailActions::startMarkdownExport()
{
    (void)exportMarkdown();
}

QCoro::Task<void> NoteDetailActions::exportPDF()
{
    QPointer<NoteDetailActions> self(this);
    if (!m_pane.selectedNoteID())
        co_return;
    const QString noteID = *m_pane.selectedNoteID();
    // Set before the dialog opens, so it covers the choosing as well as the fetching and writing.
    // A return after this point must clear it, unless the object is gone.
    m_exportingPDF = true;
    m_exportError.reset();
    m_pane.touch();
    const std::optional<QUrl> file = co_await chooseExportFile(
        NoteExport::pdfFileName(m_pane.selectedNoteItem(), m_pane.recording().title), tr("Lagre notatet som PDF"));
    if (!self)
        co_return;
    if (!file) {
        m_exportingPDF = false;
        m_pane.touch();
        co_return;
    }
    // Once chosen, the file is written even when the pane goes away.
    NotesStore* store = m_pane.services().notesStore;
    bool written = false;
    try {
        written = NoteExport::write(*file, co_await store->exportNotePDF(noteID));
    } catch (const std::exception&) {
        // Told below by the failed write.
    }
    if (!self)
        co_return;
    // The failure is told only while the same note is selected: after a move from note A to note
    // B, a failed export of A is not shown on B.
    if (!written && m_pane.selectedNoteID() == noteID)
        m_exportError = pdfExportFailedText();
    m_exportingPDF = false;
    m_pane.touch();
}

QCoro::Task<void> NoteDetailActions::exportMarkdown()
{
    QPointer<NoteDetailActions> self(this);
    // Taken before the dialog opens, so the file gets the text the note had when the export was
    // asked for, and the write below needs nothing from this object.
    const std::optional<QString> text = NoteExport::markdownText(m_pane.note());
    if (!text)
        co_return;
    const std::optional<QString> noteID = m_pane.selectedNoteID();
    const std::optional<QUrl> file = co_await chooseExportFile(
        NoteExport::markdownFileName(m_pane.selectedNoteItem(), m_pane.recording().title), tr("Lagre notatet som Markdown"));
    if (!file)
        co_return;
    const bool written = NoteExport::write(*file, text->toUtf8());
    if (!self)
        co_return;
    // A Markdown file that could not be written is told under the header
    // like a PDF, until one is written; a PDF's failure stays told.
    if (written && m_exportError == markdownExportFailedText()) {
        // The kind of failure is told by its text: "PDF-eksport feilet" does not equal the
        // Markdown text and so is not reset here.
        m_exportError.reset();
        m_pane.touch();
    } else if (!written && m_pane.selectedNoteID() == noteID) {
        m_exportError = markdownExportFailedText();
        m_pane.touch();
    }
}

// ---- status

void NoteDetailActions::setNoteStatus(const NoteStatus& status)
{
    const std::optional<QString> noteID = m_pane.selectedNoteID();
    if (!noteID)
        return;
    // The status the note already has sends no request; with no note loaded there is nothing to
    // compare, and the request goes out.
    if (m_pane.note() && m_pane.note()->status == status)
        return;
    (void)statusChange(*noteID, status);
}

QCoro::Task<void> NoteDetailActions::statusChange(QString noteID, NoteStatus status)
{
    QPointer<NoteDetailPane> pane(&m_pane);
    QCoro::Task<void> request = m_pane.services().notesStore->setNoteStatus(noteID, status);
    const bool done = co_await succeeded(std::move(request), u"set status note="_s + noteID, m_pane.services().log);
    // Only a successful change reloads the note; after a failed one the pane keeps what it shows.
    if (done && pane)
        co_await pane->reloadNote();
}

// ---- finalizing the recording

bool NoteDetailActions::showsFinalizeRow() const
{
    return m_pane.recording().canFinalizeRecording(NoteDetailPane::viewingOrigin());
}

void NoteDetailActions::finalizeRecording()
{
    if (m_finalizingInput)
        return;
    (void)finalize();
}

QCoro::Task<std::optional<QString>> NoteDetailActions::finalizeInput(QString inputID)
{
    const NoteDetailPane::Services& services = m_pane.services();
    // This application's own recording is ended by its coordinator, which
    // first delivers the audio it still holds; finalizing the input on the
    // server alone would cut off the recording's end.
    const bool ownRecording =
        services.ownRecordingSessionID && services.ownRecordingSessionID() == std::optional(m_pane.recording().id);
    std::optional<QString> failure;
    try {
        // Both parts are needed: without a stopOwnRecording service, even this application's own
        // recording is finalized through the store.
        if (ownRecording && services.stopOwnRecording)
            co_await services.stopOwnRecording();
        else
            co_await services.notesStore->finalizeInput(inputID);
    } catch (const std::exception& error) {
        failure = ErrorPresentation::message(error);
    }
    co_return failure;
}

QCoro::Task<void> NoteDetailActions::finalize()
{
    // Tested again although finalizeRecording() does so, because this coroutine can also be
    // awaited directly.
    if (m_finalizingInput)
        co_return;
    QPointer<NoteDetailActions> self(this);
    // Set before the first wait and held until the session's content is refreshed, so a second
    // call in between is turned away.
    m_finalizingInput = true;
    m_finalizationError.reset();
    m_pane.touch();
    const std::optional<SessionPrimaryInput> primary = m_pane.recording().primaryInput;
    std::optional<QString> failure;
    // A missing input takes the same path as a failed request, which shows the text and releases
    // the flag.
    if (!primary)
        failure = tr("Fant ikke opptaket som skal avsluttes.");
    else
        failure = co_await finalizeInput(primary->id);
    if (!self)
        co_return;
    if (failure) {
        m_finalizationError = failure;
        // Released so that the user can try again; the sessions revision is not increased, and
        // nothing is refreshed.
        m_finalizingInput = false;
        m_pane.touch();
        co_return;
    }
    if (m_pane.services().increaseSessionsRevision)
        m_pane.services().increaseSessionsRevision();
    co_await m_pane.refreshSessionContent();
    if (!self)
        co_return;
    m_finalizingInput = false;
    m_pane.touch();
}

// ---- deleting

void NoteDetailActions::confirmDeleteNote()
{
    m_pendingDeleteNote = false;
    m_pane.touch();
    const std::optional<QString> selected = m_pane.selectedNoteID();
    if (!selected)
        return;
    std::optional<QString> next;
    // Picks the first note that is not the selected one: with A, B and C and B selected, next is
    // A; with B alone, next stays empty.
    for (const SessionNoteItem& item : m_pane.recording().notes) {
        if (item.id != *selected) {
            next = item.id;
            break;
        }
    }
    (void)deleteNote(*selected, next);
}

QCoro::Task<void> NoteDetailActions::deleteNote(QString noteID, std::optional<QString> next)
{
    QPointer<NoteDetailPane> pane(&m_pane);
    QCoro::Task<void> request = m_pane.services().notesStore->deleteNote(noteID);
    const bool done = co_await succeeded(std::move(request), u"delete note="_s + noteID, m_pane.services().log);
    if (!done || !pane)
        co_return;
    // The selection leaves the deleted note before the sessions revision increases. A failed
    // delete has returned above and changes neither.
    pane->selectionChanged(next);
    if (pane->services().increaseSessionsRevision)
        pane->services().increaseSessionsRevision();
}

void NoteDetailActions::confirmDeleteDocument()
{
    m_pendingDeleteWholeSession = false;
    m_pane.touch();
    (void)deleteDocument();
}

QCoro::Task<void> NoteDetailActions::deleteDocument()
{
    QPointer<NoteDetailPane> pane(&m_pane);
    const NoteDetailPane::Services& services = m_pane.services();
    // A recording made here is discarded through its own service, and this path never calls
    // deleteSession(), whatever the outcome. Without that service the session is deleted through
    // the store like any other.
    if (m_pane.recordsThisSession() && services.discardRecording) {
        m_discardError.reset();
        const RecordingActionOutcome outcome = co_await services.discardRecording();
        if (!pane)
            co_return;
        // Only a discard that happened lets the host close: the session
        // still exists otherwise.
        if (outcome.kind == RecordingActionOutcome::Kind::ok) {
            Q_EMIT pane->deleted();
        } else {
            qCInfo(lcNoteDetail).noquote() << u"discard session=%1 failed: %2"_s.arg(pane->recording().id, outcome.reason);
            m_discardError = tr("Kunne ikke forkaste opptaket. Prøv igjen.");
            pane->touch();
        }
        co_return;
    }
    const QString sessionID = m_pane.recording().id;
    QCoro::Task<void> request = services.notesStore->deleteSession(sessionID);
    const bool done = co_await succeeded(std::move(request), u"delete session="_s + sessionID, m_pane.services().log);
    // Emitted only after success, so a failed request does not tell the host that the session is
    // gone.
    if (done && pane)
        Q_EMIT pane->deleted();
}

QString NoteDetailActions::deleteNoteMessage() const
{
    // Counts the notes that stay: 3 notes give 2, and an empty list gives 0 instead of -1.
    return SessionDeletionCopy::deleteSingleNoteMessage(std::max<qint64>(0, m_pane.recording().notes.size() - 1));
}

QString NoteDetailActions::deleteDocumentMessage() const
{
    QStringList names;
    for (const SessionNoteItem& item : m_pane.recording().notes)
        names.append(NoteDetailHeader::noteItemTitle(item));
    return SessionDeletionCopy::deleteDocumentMessage(names);
}

void NoteDetailActions::cancelDeletion()
{
    // Clears both flags, so one cancel serves either confirmation.
    m_pendingDeleteNote = false;
    m_pendingDeleteWholeSession = false;
    m_pane.touch();
}

} // namespace orvane

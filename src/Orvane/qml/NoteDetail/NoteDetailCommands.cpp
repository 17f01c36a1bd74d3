/*
 * Exports the selected note as PDF or Markdown. Both coroutines read what they need from the pane,
 * let the user choose a file, write it, and report failure through the shared m_exportError. The
 * pane may be destroyed during a wait, so its members are touched again only after the QPointer
 * has been checked.
 */
#include "NoteDetail/NoteDetailPane.h"

#include "NoteDetail/NoteExport.h"

#include "OrvaneAppCore/Stores/NotesStore.h"

namespace orvane {

void NoteDetailPane::clearTranscriptLoading(const QString& sessionID)
{
    if (m_transcriptLoadingSessionID == sessionID)
        m_transcriptLoadingSessionID.reset();
}

QString NoteDetailPane::pdfExportFailedText()
{
    return tr("PDF-eksport feilet");
}

QString NoteDetailPane::markdownExportFailedText()
{
    return tr("Kunne ikke lagre filen");
}

QCoro::Task<std::optional<QUrl>> NoteDetailPane::chooseExportFile(QString fileName, QString message)
{
    // A chooser supplied through the services takes the place of the pane's own dialog.
    if (m_services.chooseSaveFile)
        return m_services.chooseSaveFile(std::move(fileName), std::move(message));
    return m_exportFileChooser->choose(std::move(fileName), std::move(message));
}

void NoteDetailPane::startPDFExport()
{
    (void)exportPDF();
}

void NoteDetailPane::startMarkdownExport()
{
    (void)exportMarkdown();
}

QCoro::Task<void> NoteDetailPane::exportPDF()
{
    QPointer<NoteDetailPane> self(this);
    if (!m_selectedNoteID)
        co_return;
    // Copied before the first wait, so the PDF is of the note selected at the start even if the
    // selection moves on.
    const QString noteID = *m_selectedNoteID;
    m_exportingPDF = true;
    m_exportError.reset();
    touch();
    const std::optional<QUrl> file =
        co_await chooseExportFile(NoteExport::pdfFileName(selectedNoteItem(), m_recording.title), tr("Lagre notatet som PDF"));
    if (!self)
        co_return;
    // A cancelled dialog ends the export without an error, but the busy flag must still be
    // cleared.
    if (!file) {
        m_exportingPDF = false;
        touch();
        co_return;
    }
    // Once chosen, the file is written even when the pane goes away.
    NotesStore* store = m_services.notesStore;
    bool written = false;
    try {
        written = NoteExport::write(*file, co_await store->exportNotePDF(noteID));
    } catch (const std::exception&) {
        // Told below by the failed write.
    }
    if (!self)
        co_return;
    // The error is shown only while the exported note is still selected; the busy flag is cleared
    // either way.
    if (!written && m_selectedNoteID == noteID)
        m_exportError = pdfExportFailedText();
    m_exportingPDF = false;
    touch();
}

QCoro::Task<void> NoteDetailPane::exportMarkdown()
{
    QPointer<NoteDetailPane> self(this);
    // Taken before the dialog opens, so the file holds the note as it was when the export began.
    const std::optional<QString> text = NoteExport::markdownText(m_note);
    if (!text)
        co_return;
    const std::optional<QString> noteID = m_selectedNoteID;
    const std::optional<QUrl> file = co_await chooseExportFile(
        NoteExport::markdownFileName(selectedNoteItem(), m_recording.title), tr("Lagre notatet som Markdown"));
    if (!file)
        co_return;
    const bool written = NoteExport::write(*file, text->toUtf8());
    if (!self)
        co_return;
    // The line under the header tells of the last export, so a Markdown
    // file that could not be written is told there like a PDF.
    if (written && m_exportError) {
        m_exportError.reset();
        touch();
    } else if (!written && m_selectedNoteID == noteID) {
        m_exportError = markdownExportFailedText();
        touch();
    }
}

} // namespace orvane

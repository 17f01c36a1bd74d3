/*
 * Derives the file name and the text of a note export and writes the bytes to the chosen file. The
 * functions keep no state and do not call the writer, so the caller joins the steps and handles an
 * absent text or a false result.
 */
#include "NoteDetail/NoteExport.h"

#include "OrvaneClient/Notes/NoteCitations.h"
#include "OrvaneClient/Notes/NoteExportFilename.h"
#include "OrvaneDesign/Controls/FileDialogSupport.h"

#include <QCoreApplication>
#include <QSaveFile>

using namespace Qt::StringLiterals;

namespace orvane {

QString NoteExport::noteItemTitle(const SessionNoteItem& item)
{
    return item.title.value_or(item.templateName.value_or(QCoreApplication::translate("NoteExport", "Notat")));
}

QString NoteExport::pdfFileName(const std::optional<SessionNoteItem>& selected, const std::optional<QString>& sessionTitle)
{
    // With neither an entry nor a session title, an empty optional is passed on, whereas the
    // Markdown name below falls back to "notat" here.
    return NoteExportFilename::pdf(selected ? std::optional(noteItemTitle(*selected)) : sessionTitle);
}

QString NoteExport::markdownFileName(const std::optional<SessionNoteItem>& selected, const std::optional<QString>& sessionTitle)
{
    return NoteExportFilename::markdown(selected ? noteItemTitle(*selected)
                                                 : sessionTitle.value_or(QCoreApplication::translate("NoteExport", "notat")));
}

std::optional<QString> NoteExport::markdownText(const std::optional<NoteContent>& note)
{
    if (!note)
        return std::nullopt;
    // Emptiness is tested after the citations are stripped, so a note of nothing but citation
    // markup gives no text.
    QString text = NoteCitations::parse(note->markdown).cleanMarkdown;
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

bool NoteExport::write(const QUrl& file, const QByteArray& bytes)
{
    const QString path = FileDialogSupport::localPath(file);
    if (path.isEmpty())
        return false;
    QSaveFile out(path);
    // The chain stops at the first failure. A short write never reaches commit(), and QSaveFile
    // then discards its temporary file.
    return out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size() && out.commit();
}

} // namespace orvane

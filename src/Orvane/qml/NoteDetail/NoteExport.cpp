#include "NoteDetail/NoteExport.h"

#include "OrvaneClient/Notes/NoteCitations.h"
#include "OrvaneClient/Notes/NoteExportFilename.h"

#include <QSaveFile>

using namespace Qt::StringLiterals;

namespace orvane {

QString NoteExport::noteItemTitle(const SessionNoteItem& item)
{
    return item.title.value_or(item.templateName.value_or(u"Notat"_s));
}

QString NoteExport::pdfFileName(const std::optional<SessionNoteItem>& selected, const std::optional<QString>& sessionTitle)
{
    return NoteExportFilename::pdf(selected ? std::optional(noteItemTitle(*selected)) : sessionTitle);
}

QString NoteExport::markdownFileName(const std::optional<SessionNoteItem>& selected, const std::optional<QString>& sessionTitle)
{
    return NoteExportFilename::markdown(selected ? noteItemTitle(*selected) : sessionTitle.value_or(u"notat"_s));
}

std::optional<QString> NoteExport::markdownText(const std::optional<NoteContent>& note)
{
    if (!note)
        return std::nullopt;
    QString text = NoteCitations::parse(note->markdown).cleanMarkdown;
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

bool NoteExport::write(const QUrl& file, const QByteArray& bytes)
{
    if (!file.isLocalFile())
        return false;
    QSaveFile out(file.toLocalFile());
    return out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size() && out.commit();
}

} // namespace orvane

/*
 * Builds the proposed export name from a fixed prefix, the cleaned title and an extension; both
 * format-specific variants go through make.
 */
#include "OrvaneClient/Notes/NoteExportFilename.h"

using namespace Qt::StringLiterals;

namespace orvane {

QString NoteExportFilename::pdf(const std::optional<QString>& title)
{
    return make(title, u".pdf"_s);
}

QString NoteExportFilename::markdown(const std::optional<QString>& title)
{
    return make(title, u".md"_s);
}

QString NoteExportFilename::make(const std::optional<QString>& title, const QString& extension)
{
    QString name = title.value_or(QString()).trimmed();
    if (name.isEmpty())
        name = u"notat"_s;
    // Both characters become hyphens, so "a/b: c" turns into "a-b- c".
    name.replace(u'/', u'-').replace(u':', u'-');
    return u"dravik-"_s + name + extension;
}

} // namespace orvane

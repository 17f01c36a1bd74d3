/*
 * Keeps the typed folder name and announces a change only when the text differs, so a two-way
 * binding settles.
 */
#include "NotesList/FolderNameField.h"

#include "OrvaneClient/Presentation/FolderErrorText.h"

namespace orvane {

void FolderNameField::setName(const QString& name)
{
    if (name == m_name)
        return;
    m_name = name;
    Q_EMIT nameChanged();
}

QString FolderNameField::trimmedName() const
{
    return trimmedFolderName(m_name);
}

} // namespace orvane

/*
 * Turns sidebar selections into text keys and back, and derives the selection that a section and
 * folder scope call for. Both directions use the constants below, so a changed prefix stays in
 * step.
 */
#include "Shell/SidebarSelection.h"

namespace orvane {

using namespace Qt::StringLiterals;

namespace {
const QString itemPrefix = u"item:"_s;
const QString folderIDPrefix = u"folder:id:"_s;
const QString allFoldersKey = u"folder:all"_s;
const QString unfiledKey = u"folder:unfiled"_s;
} // namespace

QString SidebarSelection::key() const
{
    if (kind == Kind::item)
        return itemPrefix + rawValue(item);
    switch (folder.kind) {
    case FolderChoice::Kind::folder:
        return folderIDPrefix + folder.id;
    case FolderChoice::Kind::allFolders:
        return allFoldersKey;
    case FolderChoice::Kind::unfiled:
        return unfiledKey;
    }
    return {};
}

std::optional<SidebarSelection> SidebarSelection::fromKey(const QString& key)
{
    if (key.startsWith(itemPrefix)) {
        if (const auto item = mainSidebarItemFromRawValue(key.mid(itemPrefix.size())))
            return ofItem(*item);
        // Text after "item:" that names no section is refused here and never tried as a folder
        // key.
        return std::nullopt;
    }
    if (key == allFoldersKey)
        return ofFolder(FolderChoice::allFolders());
    if (key == unfiledKey)
        return ofFolder(FolderChoice::unfiled());
    // The size check refuses a bare "folder:id:", while "folder:id:42" gives a folder with the id
    // "42" and an empty name.
    if (key.startsWith(folderIDPrefix) && key.size() > folderIDPrefix.size())
        return ofFolder(FolderChoice::folder(key.mid(folderIDPrefix.size()), {}));
    return std::nullopt;
}

SidebarSelection modelSelection(MainSidebarItem section, const std::optional<FolderChoice>& folder)
{
    if (section == MainSidebarItem::notes)
        return SidebarSelection::ofFolder(folder.value_or(FolderChoice::allFolders()));
    return SidebarSelection::ofItem(section);
}

} // namespace orvane

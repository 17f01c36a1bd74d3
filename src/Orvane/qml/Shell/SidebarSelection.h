#pragma once

#include "OrvaneAppCore/Application/FolderChoice.h"
#include "OrvaneAppCore/Application/MainSidebarItem.h"

#include <QString>

#include <optional>

namespace orvane {

// What a sidebar row stands for, and the sidebar's selection: a section, or
// a folder scope of the notes section. Folder scopes compare as folder
// choices do (a folder by its id).
struct SidebarSelection {
    enum class Kind { item, folder };

    Kind kind = Kind::item;
    MainSidebarItem item = MainSidebarItem::newNote;
    FolderChoice folder;

    static SidebarSelection ofItem(MainSidebarItem item) { return {Kind::item, item, {}}; }
    static SidebarSelection ofFolder(FolderChoice choice) { return {Kind::folder, MainSidebarItem::notes, std::move(choice)}; }

    // The text by which a row names its selection in the view: "item:<raw
    // value>", "folder:all", "folder:unfiled" or "folder:id:<folder id>".
    QString key() const;
    // A folder key carries no name; the caller looks it up.
    static std::optional<SidebarSelection> fromKey(const QString& key);

    friend bool operator==(const SidebarSelection& a, const SidebarSelection& b)
    {
        if (a.kind != b.kind)
            return false;
        return a.kind == Kind::item ? a.item == b.item : a.folder == b.folder;
    }
};

// What the model's section and folder scope select: the folder scope
// (all notes when none is chosen) while the notes section is shown,
// otherwise the section.
SidebarSelection modelSelection(MainSidebarItem section, const std::optional<FolderChoice>& folder);

} // namespace orvane

#pragma once

#include <QString>

namespace orvane {

// The folder scope chosen in the sidebar: one folder, every folder, or the
// sessions filed in none. Two folder choices are equal by id alone: a
// renamed folder is still the same choice.
struct FolderChoice {
    enum class Kind { folder, allFolders, unfiled };

    Kind kind = Kind::allFolders;
    // Only for a folder.
    QString id;
    QString name;

    static FolderChoice folder(QString id, QString name) { return {Kind::folder, std::move(id), std::move(name)}; }
    static FolderChoice allFolders() { return {}; }
    static FolderChoice unfiled() { return {Kind::unfiled, {}, {}}; }

    friend bool operator==(const FolderChoice& a, const FolderChoice& b)
    {
        return a.kind == b.kind && (a.kind != Kind::folder || a.id == b.id);
    }
};

} // namespace orvane

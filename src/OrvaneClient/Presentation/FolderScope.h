#pragma once

#include <QString>

namespace orvane {

// Which folder a session list shows.
class FolderScope {
public:
    enum class Kind { folder, all, unfiled };

    static FolderScope folder(QString folderID) { return FolderScope(Kind::folder, std::move(folderID)); }
    static FolderScope all() { return FolderScope(Kind::all, {}); }
    static FolderScope unfiled() { return FolderScope(Kind::unfiled, {}); }

    Kind kind() const { return m_kind; }
    // Empty unless the scope is a folder.
    const QString& folderID() const { return m_folderID; }

    // "all", "unfiled" or the folder id itself: the "folder_scope" query value.
    QString queryValue() const
    {
        switch (m_kind) {
        case Kind::folder:
            return m_folderID;
        case Kind::all:
            return QStringLiteral("all");
        case Kind::unfiled:
            return QStringLiteral("unfiled");
        }
        return QString();
    }

    friend bool operator==(const FolderScope&, const FolderScope&) = default;

private:
    FolderScope(Kind kind, QString folderID) : m_kind(kind), m_folderID(std::move(folderID)) {}
    Kind m_kind;
    QString m_folderID;
};

} // namespace orvane

/*
 * Turns the folder choice and the needs-you switch into the query, the key and the texts of the
 * list. The switch is kept here, but the folder choice belongs to the application model: the
 * choose methods only set it there, and the readers ask for it anew at each call. Nothing derived
 * from it is stored, so the title, symbol and query follow the same choice.
 */
#include "NotesList/NotesListFilter.h"

#include "OrvaneAppCore/Application/AppViewModel.h"
#include "OrvaneAppCore/Application/FolderChoice.h"

#include <QVariantMap>

using namespace Qt::StringLiterals;

namespace orvane {

NotesListFilter::NotesListFilter(AppViewModel& model, QObject* parent) : QObject(parent), m_model(model) {}

SessionScope NotesListFilter::sessionScope() const
{
    SessionScope scope;
    scope.surface = SessionSurface::library;
    scope.needsYou = m_needsYouOnly;
    scope.deleted = false;
    // Without a choice, or with all folders chosen, the scope keeps its default folder part.
    const std::optional<FolderChoice>& choice = m_model.selectedFolder();
    if (choice && choice->kind == FolderChoice::Kind::folder)
        scope.folderScope = FolderScope::folder(choice->id);
    else if (choice && choice->kind == FolderChoice::Kind::unfiled)
        scope.folderScope = FolderScope::unfiled();
    return scope;
}

QString NotesListFilter::scopeKey() const
{
    // The ending ":needs" or ":all" keeps the two views of one folder apart. The folder's name is
    // not part of the key, only what its id gives.
    return sessionScope().folderScope.queryValue() + u':' + (m_needsYouOnly ? u"needs"_s : u"all"_s);
}

void NotesListFilter::setNeedsYouOnly(bool value)
{
    // Without this check, setting the same value again would announce a change to every listener.
    if (value == m_needsYouOnly)
        return;
    m_needsYouOnly = value;
    Q_EMIT needsYouChanged();
}

bool NotesListFilter::showsNeedsYouBar() const
{
    // The bar stays while the filter is on even when the count falls to 0; otherwise the switch
    // would vanish with the filter still active.
    return m_model.needsYouCount() >= 1 || m_needsYouOnly;
}

QString NotesListFilter::needsYouLabel() const
{
    return u"Krever deg · "_s + QString::number(m_model.needsYouCount());
}

QString NotesListFilter::windowTitle() const
{
    const std::optional<FolderChoice>& choice = m_model.selectedFolder();
    // The name is the one stored when the folder was chosen, not looked up among the current
    // folders.
    if (choice && choice->kind == FolderChoice::Kind::folder)
        return choice->name;
    if (choice && choice->kind == FolderChoice::Kind::unfiled)
        return u"Uten mappe"_s;
    return u"Notater"_s;
}

QString NotesListFilter::filterSymbol() const
{
    const std::optional<FolderChoice>& choice = m_model.selectedFolder();
    // No choice counts as all folders, so the filled symbol appears only when a folder or the
    // unfiled sessions narrow the list.
    if (!choice || choice->kind == FolderChoice::Kind::allFolders)
        return u"line.3.horizontal.decrease.circle"_s;
    return u"line.3.horizontal.decrease.circle.fill"_s;
}

QVariantList NotesListFilter::folderEntries() const
{
    QVariantList entries;
    for (const Folder& folder : m_model.folders())
        entries.append(QVariantMap{{u"id"_s, folder.id}, {u"name"_s, folder.name}});
    return entries;
}

void NotesListFilter::chooseAllFolders()
{
    m_model.setSelectedFolder(FolderChoice::allFolders());
}

void NotesListFilter::chooseUnfiled()
{
    m_model.setSelectedFolder(FolderChoice::unfiled());
}

void NotesListFilter::chooseFolder(const QString& folderID)
{
    // The lookup supplies the name that the choice carries; an id not among the model's folders
    // leaves the choice as it was.
    for (const Folder& folder : m_model.folders()) {
        if (folder.id == folderID)
            m_model.setSelectedFolder(FolderChoice::folder(folder.id, folder.name));
    }
}

} // namespace orvane

/*
 * Drives the dictionary pane: it picks which list or placeholder to show, opens the editor, and
 * runs store changes, export and import. The app model brings in the store, whose entries pass
 * through a filtering proxy while its packs are exposed directly. Store calls that take time are
 * awaited in static coroutines on guarded pointers, since the pane may be gone when they resume.
 * An export takes two steps: the fetched bytes are kept and announced, then either saved to a file
 * or discarded.
 */
#include "Dictionary/DictionaryPaneModel.h"

#include "Dictionary/DictionaryFile.h"
#include "Dictionary/DictionaryWording.h"

#include "OrvaneAppCore/Application/AppViewModel.h"
#include "OrvaneAppCore/Stores/DictionaryStore.h"
#include "OrvaneDesign/Controls/FileDialogSupport.h"

#include <QRegularExpression>
#include <QVariantMap>

#include <array>

using namespace Qt::StringLiterals;

namespace orvane {

namespace {
// Finds a role's number by its name, or -1 when the model has no such role.
int roleNamed(const QAbstractItemModel& model, const QByteArray& name)
{
    return model.roleNames().key(name, -1);
}
} // namespace

DictionaryPaneModel::DictionaryPaneModel(QObject* parent) : QObject(parent)
{
    // Makes the proxy test a row again when its source data changes, so an entry can enter or
    // leave the filtered list without a reload.
    m_entries.setDynamicSortFilter(true);
    // The content state depends on the proxy's row count, so changes to the proxy's rows must
    // announce it too. These two signals share a signature and fit one loop; the reset and layout
    // signals do not.
    for (const auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(&m_entries, signal, this, &DictionaryPaneModel::contentChanged);
    connect(&m_entries, &QAbstractItemModel::modelReset, this, &DictionaryPaneModel::contentChanged);
    connect(&m_entries, &QAbstractItemModel::layoutChanged, this, &DictionaryPaneModel::contentChanged);
}

void DictionaryPaneModel::setAppModel(AppViewModel* model)
{
    if (model == m_appModel)
        return;
    m_appModel = model;
    setStore(model ? &model->dictionaryStore() : nullptr);
    Q_EMIT storeChanged();
}

void DictionaryPaneModel::setStore(DictionaryStore* store)
{
    if (store == m_store)
        return;
    // Cuts all connections from the old store to this pane, which would otherwise go on announcing
    // content changes for a store no longer shown.
    if (m_store)
        disconnect(m_store, nullptr, this, nullptr);
    m_store = store;
    m_entries.setSourceModel(store ? store->entriesModel() : nullptr);
    if (store) {
        for (const auto signal : {&DictionaryStore::entriesChanged, &DictionaryStore::entriesHasEverLoadedChanged,
                                  &DictionaryStore::entriesErrorChanged, &DictionaryStore::packsChanged,
                                  &DictionaryStore::packsHasEverLoadedChanged, &DictionaryStore::packsErrorChanged})
            connect(store, signal, this, &DictionaryPaneModel::contentChanged);
    }
    // Has to follow the change of source model, because the role number is looked up in that
    // model.
    applyFilter();
    Q_EMIT storeChanged();
    Q_EMIT contentChanged();
}

StoreListModelBase* DictionaryPaneModel::packs() const
{
    return m_store ? m_store->packsModel() : nullptr;
}

void DictionaryPaneModel::setFilter(Filter filter)
{
    if (filter == m_filter)
        return;
    m_filter = filter;
    // The proxy is filtered before the signals go out, so a listener that reads the content state
    // sees the new row count.
    applyFilter();
    Q_EMIT filterChanged();
    Q_EMIT contentChanged();
}

void DictionaryPaneModel::applyFilter()
{
    if (!m_entries.sourceModel())
        return;
    // The role is resolved by name each time, as another source model may number its roles
    // differently. The patterns below are anchored so that only the whole word matches.
    m_entries.setFilterRole(roleNamed(*m_entries.sourceModel(), "entryType"));
    switch (m_filter) {
    case Filter::Terms:
        m_entries.setFilterRegularExpression(QRegularExpression(u"^term$"_s));
        break;
    case Filter::Corrections:
        m_entries.setFilterRegularExpression(QRegularExpression(u"^correction$"_s));
        break;
    case Filter::All:
        // An empty pattern lets every row through.
        m_entries.setFilterRegularExpression(QRegularExpression());
        break;
    // An empty negative lookahead fails at every position, so this pattern rejects every row.
    case Filter::Packs:
        // No entries are shown under the packs.
        m_entries.setFilterRegularExpression(QRegularExpression(u"(?!)"_s));
        break;
    }
}

QString DictionaryPaneModel::filterLabel(Filter filter)
{
    switch (filter) {
    case Filter::All:
        return u"Alle"_s;
    case Filter::Terms:
        return u"Ord"_s;
    case Filter::Corrections:
        return u"Korreksjoner"_s;
    case Filter::Packs:
        return u"Pakker"_s;
    }
    return {};
}

QStringList DictionaryPaneModel::filterLabels()
{
    return {filterLabel(Filter::All), filterLabel(Filter::Terms), filterLabel(Filter::Corrections), filterLabel(Filter::Packs)};
}

// Packs and entries are judged by separate rules. With 0 packs an error gives LoadError, an
// unfinished first load gives Loading, and a finished one still gives PackList. For entries, the
// store's load state is asked first; when it presents content, the proxy's row count tells a
// filter without hits from a list to show. A dictionary holding only terms thus gives NoMatch
// under Corrections, not EmptyDictionary.
DictionaryPaneModel::Content DictionaryPaneModel::content() const
{
    if (!m_store)
        return m_filter == Filter::Packs ? Content::PackList : Content::Loading;
    if (m_filter == Filter::Packs) {
        const ListLoadState state = m_store->packsState();
        if (state.rowCount == 0 && state.errorMessage)
            return Content::LoadError;
        if (state.rowCount == 0 && !state.hasEverLoaded)
            return Content::Loading;
        return Content::PackList;
    }
    const ListLoadState state = m_store->entriesState();
    switch (state.presentation().kind) {
    case ListLoadPresentation::Kind::content:
        return m_entries.rowCount() == 0 ? Content::NoMatch : Content::Entries;
    case ListLoadPresentation::Kind::error:
        return Content::LoadError;
    case ListLoadPresentation::Kind::empty:
        return Content::EmptyDictionary;
    case ListLoadPresentation::Kind::skeleton:
        break;
    }
    return Content::Loading;
}

QString DictionaryPaneModel::proposedExportName()
{
    return DictionaryFile::proposedName;
}

void DictionaryPaneModel::appear()
{
    load(QPointer<DictionaryPaneModel>(this), m_store);
}

// Refreshes one list after the other, entries first. The packs are skipped if the store or the
// pane went away in the meantime.
QCoro::Task<void> DictionaryPaneModel::load(QPointer<DictionaryPaneModel> self, QPointer<DictionaryStore> store)
{
    if (!store)
        co_return;
    co_await store->refreshEntries();
    if (store && self)
        co_await store->refreshPacks();
}

// Retries only the list that the current filter shows.
void DictionaryPaneModel::retry()
{
    if (!m_store)
        return;
    if (m_filter == Filter::Packs)
        m_store->retryPacks();
    else
        m_store->retryEntries();
}

// Replaces the current editor with a new one, or with none when given null. The old editor is
// deleted later, not at once, because closing is triggered by its own dismissed signal and its
// code is still running on the stack at that point.
void DictionaryPaneModel::openEditor(const QString& key, DictionaryEditorModel* editor)
{
    if (m_editor)
        m_editor->deleteLater();
    m_editor = editor;
    m_editorKey = key;
    // A successful save and a cancel both emit dismissed, so both end in closeEditor.
    if (editor)
        connect(editor, &DictionaryEditorModel::dismissed, this, &DictionaryPaneModel::closeEditor);
    Q_EMIT editorChanged();
}

void DictionaryPaneModel::newTerm()
{
    // The save action captures a guarded pointer to the store and nothing of the pane, so a
    // running save does not depend on the pane or the editor staying alive.
    const QPointer<DictionaryStore> store = m_store;
    openEditor(u"new-term"_s, new DictionaryEditorModel(
                                  std::nullopt, DictionaryDraft{DictionaryEntryType::term, {}, {}, false},
                                  [store](DictionaryDraft draft) -> QCoro::Task<void> {
                                      if (store)
                                          co_await store->createEntry(std::move(draft));
                                  },
                                  this));
}

void DictionaryPaneModel::newCorrection()
{
    const QPointer<DictionaryStore> store = m_store;
    openEditor(u"new-correction"_s, new DictionaryEditorModel(
                                        std::nullopt, DictionaryDraft{DictionaryEntryType::correction, {}, {}, false},
                                        [store](DictionaryDraft draft) -> QCoro::Task<void> {
                                            if (store)
                                                co_await store->createEntry(std::move(draft));
                                        },
                                        this));
}

// Opens the editor on a draft made from the stored entry; an id that is not in the store opens
// nothing. The action captures its own copy of the id, since the reference passed in need not
// outlive this call.
void DictionaryPaneModel::editEntry(const QString& entryID)
{
    if (!m_store)
        return;
    for (const DictionaryEntry& entry : m_store->entries()) {
        if (entry.id != entryID)
            continue;
        const QPointer<DictionaryStore> store = m_store;
        openEditor(u"edit-"_s + entry.id, new DictionaryEditorModel(
                                              entry.id, DictionaryDraft::fromEntry(entry),
                                              [store, entryID](DictionaryDraft draft) -> QCoro::Task<void> {
                                                  if (store)
                                                      co_await store->updateEntry(entryID, std::move(draft));
                                              },
                                              this));
        return;
    }
}

void DictionaryPaneModel::closeEditor()
{
    openEditor({}, nullptr);
}

// Awaits one store change and shows its failure as the action error; a success shows nothing here.
// The callers drop the returned task, so an exception has to be caught in this coroutine to reach
// the user.
QCoro::Task<void> DictionaryPaneModel::reportFailure(QPointer<DictionaryPaneModel> self, QCoro::Task<void> change)
{
    std::exception_ptr failure;
    try {
        co_await std::move(change);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && self)
        self->setActionError(dictionaryErrorMessage(failure));
}

void DictionaryPaneModel::setEntryEnabled(const QString& entryID, bool isEnabled)
{
    if (m_store)
        reportFailure(QPointer<DictionaryPaneModel>(this), m_store->setEntryEnabled(entryID, isEnabled));
}

// Deletion takes two steps: this only remembers the id, and the store is asked once confirmDelete
// runs.
void DictionaryPaneModel::requestDelete(const QString& entryID)
{
    setPendingDeleteID(entryID);
}

void DictionaryPaneModel::confirmDelete()
{
    if (m_pendingDeleteID.isEmpty())
        return;
    // Copied before the pending id is cleared, as the store call still needs it. Clearing it first
    // also means that a second confirm finds nothing to delete.
    const QString id = m_pendingDeleteID;
    setPendingDeleteID({});
    if (m_store)
        reportFailure(QPointer<DictionaryPaneModel>(this), m_store->deleteEntry(id));
}

void DictionaryPaneModel::cancelDelete()
{
    setPendingDeleteID({});
}

void DictionaryPaneModel::setPackSubscribed(const QString& packID, bool subscribed)
{
    if (m_store)
        reportFailure(QPointer<DictionaryPaneModel>(this), m_store->setPackSubscribed(packID, subscribed));
}

// Lists the terms first and then the corrections of the pack with this id. Two terms and one
// correction give three chips, the last with isTerm false. Without a store or a matching pack the
// list is empty.
QVariantList DictionaryPaneModel::packChips(const QString& packID) const
{
    QVariantList chips;
    if (!m_store)
        return chips;
    for (const DictionaryPack& pack : m_store->packs()) {
        if (pack.id != packID)
            continue;
        for (const QString& term : pack.terms)
            chips.append(QVariantMap{{u"text"_s, term}, {u"isTerm"_s, true}});
        for (const PackCorrection& c : pack.corrections)
            chips.append(
                QVariantMap{{u"text"_s, DictionaryWording::correctionChip(c.original, c.replacement)}, {u"isTerm"_s, false}});
        break;
    }
    return chips;
}

void DictionaryPaneModel::startExport()
{
    setBusyMessage(u"Eksporterer…"_s);
    runExport(QPointer<DictionaryPaneModel>(this), m_store);
}

QCoro::Task<void> DictionaryPaneModel::runExport(QPointer<DictionaryPaneModel> self, QPointer<DictionaryStore> store)
{
    QByteArray bytes;
    // Becomes true only once the await has returned, so a missing store and a thrown error lead to
    // the same failure text, while an export of 0 bytes still counts as fetched.
    bool fetched = false;
    try {
        if (store) {
            bytes = co_await store->exportData();
            fetched = true;
        }
    } catch (...) {
    }
    if (!self)
        co_return;
    self->setBusyMessage({});
    if (!fetched) {
        self->setActionError(DictionaryFile::exportFailedText);
        co_return;
    }
    // Stored before the signal, because a slot may call saveExport at once.
    self->m_pendingExport = bytes;
    Q_EMIT self->exportReady();
}

void DictionaryPaneModel::saveExport(const QUrl& file)
{
    // Takes the bytes out first, so the pending export is spent however the save ends, including
    // when there is no local path.
    const QByteArray bytes = std::exchange(m_pendingExport, {});
    const QString path = FileDialogSupport::localPath(file);
    if (path.isEmpty())
        return;
    if (!DictionaryFile::write(path, bytes))
        setActionError(DictionaryFile::exportFailedText);
}

void DictionaryPaneModel::discardExport()
{
    m_pendingExport.clear();
}

void DictionaryPaneModel::importFile(const QUrl& file)
{
    const QString path = FileDialogSupport::localPath(file);
    if (path.isEmpty())
        return;
    setBusyMessage(u"Importerer…"_s);
    runImport(QPointer<DictionaryPaneModel>(this), m_store, path);
}

// A QCoro task starts running when called and continues in the caller until its first suspension.
// The file is therefore read and checked while the pane is still alive, and the guard only needs
// testing after the store call.
QCoro::Task<void> DictionaryPaneModel::runImport(QPointer<DictionaryPaneModel> self, QPointer<DictionaryStore> store,
                                                 QString path)
{
    const DictionaryFile::Reading reading = DictionaryFile::read(path);
    if (!reading.entries) {
        self->setActionError(reading.error);
        self->setBusyMessage({});
        co_return;
    }
    if (!store) {
        self->setBusyMessage({});
        co_return;
    }
    std::exception_ptr failure;
    DictionaryImportResult result;
    try {
        result = co_await store->importEntries(*reading.entries);
    } catch (...) {
        failure = std::current_exception();
    }
    // The pane may have been closed during the import; the store's work stands, but there is
    // nowhere left to report it.
    if (!self)
        co_return;
    // Either an error or a summary is set. Counts of 12, 3 and 1 read "Importerte 12, hoppet over
    // 3, avviste 1."
    if (failure)
        self->setActionError(dictionaryErrorMessage(failure));
    else
        self->setImportResultMessage(u"Importerte %1, hoppet over %2, avviste %3."_s.arg(
            QString::number(result.imported), QString::number(result.skipped), QString::number(result.rejected)));
    self->setBusyMessage({});
}

void DictionaryPaneModel::clearActionError()
{
    setActionError({});
}

void DictionaryPaneModel::clearImportResult()
{
    setImportResultMessage({});
}

void DictionaryPaneModel::setBusyMessage(const QString& value)
{
    if (value == m_busyMessage)
        return;
    m_busyMessage = value;
    Q_EMIT busyMessageChanged();
}

// Text equal to the current error emits nothing. Clearing the error resets it, so the same failure
// can be announced again later.
void DictionaryPaneModel::setActionError(const QString& value)
{
    if (value == m_actionError)
        return;
    m_actionError = value;
    Q_EMIT actionErrorChanged();
}

void DictionaryPaneModel::setImportResultMessage(const QString& value)
{
    if (value == m_importResultMessage)
        return;
    m_importResultMessage = value;
    Q_EMIT importResultMessageChanged();
}

// An empty id means that no deletion is waiting, which is how confirming and cancelling both end
// it.
void DictionaryPaneModel::setPendingDeleteID(const QString& value)
{
    if (value == m_pendingDeleteID)
        return;
    m_pendingDeleteID = value;
    Q_EMIT pendingDeleteIDChanged();
}

} // namespace orvane

/*
 * Keeps the entries and the packs in step with the server, each in a list that loads, rolls back
 * and announces on its own. Creating, updating, deleting and importing wait for the server and
 * then reload the entries; the two switches change the row first and undo it on failure. The store
 * can be destroyed while a coroutine waits, so methods that use members after a wait hold a
 * QPointer and test it first.
 */
#include "OrvaneAppCore/Stores/DictionaryStore.h"

#include "OrvaneAppCore/Stores/StoreRoles.h"

#include "OrvaneClient/Api/DravikClient.h"
#include "OrvaneClient/Wire/DictionaryEntryUpdate.h"

#include <QPointer>

namespace orvane {

namespace {
// Passes the loaded items on as they came, which keeps the server's order.
template <typename T>
QList<T> asReturned(QList<T> items)
{
    return items;
}
} // namespace

// The header fixes the size at 7: an eighth role does not compile until both places change, while
// a removed one leaves an empty role at the end.
const std::array<StoreListRole<DictionaryEntry>, 7> DictionaryStore::EntryRows::roles{{
    {"entryID", [](const DictionaryEntry& e) { return QVariant(e.id); }},
    {"entryType", [](const DictionaryEntry& e) { return QVariant(DictionaryEntryTypes::rawValue(e.entryType)); }},
    {"original", [](const DictionaryEntry& e) { return QVariant(e.original); }},
    {"replacement", [](const DictionaryEntry& e) { return StoreRoles::optional(e.replacement); }},
    {"caseSensitive", [](const DictionaryEntry& e) { return QVariant(e.caseSensitive); }},
    {"isEnabled", [](const DictionaryEntry& e) { return QVariant(e.isEnabled); }},
    {"source", [](const DictionaryEntry& e) { return QVariant(e.source); }},
}};

const std::array<StoreListRole<DictionaryPack>, 8> DictionaryStore::PackRows::roles{{
    {"packID", [](const DictionaryPack& p) { return QVariant(p.id); }},
    {"name", [](const DictionaryPack& p) { return QVariant(p.name); }},
    {"description", [](const DictionaryPack& p) { return QVariant(p.description); }},
    {"author", [](const DictionaryPack& p) { return QVariant(p.author); }},
    {"icon", [](const DictionaryPack& p) { return QVariant(p.icon); }},
    {"version", [](const DictionaryPack& p) { return QVariant(p.version); }},
    {"entryCount", [](const DictionaryPack& p) { return QVariant(p.entryCount); }},
    {"isSubscribed", [](const DictionaryPack& p) { return QVariant(p.isSubscribed); }},
}};

// The three callbacks are told apart by position alone: items, ever-loaded flag, error. Swapping
// two would still compile but notify the wrong property.
DictionaryStore::DictionaryStore(DravikClient& client, QObject* parent)
    : QObject(parent),
      m_client(client),
      m_entries(decltype(m_entries)::ItemsNotice::onChange,
                {[this] { Q_EMIT entriesChanged(); }, [this] { Q_EMIT entriesHasEverLoadedChanged(); },
                 [this] { Q_EMIT entriesErrorChanged(); }},
                this),
      m_packs(decltype(m_packs)::ItemsNotice::onChange,
              {[this] { Q_EMIT packsChanged(); }, [this] { Q_EMIT packsHasEverLoadedChanged(); },
               [this] { Q_EMIT packsErrorChanged(); }},
              this)
{
}

void DictionaryStore::reset()
{
    m_entries.reset();
    m_packs.reset();
}

// One load after the other: the packs are requested only once the entries load has ended, and also
// when it failed, since loads do not throw.
QCoro::Task<void> DictionaryStore::refreshForActiveOrg()
{
    const QPointer<DictionaryStore> self(this);
    co_await refreshEntries();
    if (self)
        co_await self->refreshPacks();
}

QCoro::Task<void> DictionaryStore::refreshEntries()
{
    co_await m_entries.load(this, m_client.listDictionaryEntries(), asReturned<DictionaryEntry>);
}

QCoro::Task<void> DictionaryStore::retryEntries()
{
    m_entries.beginRetry();
    co_await refreshEntries();
}

QCoro::Task<void> DictionaryStore::refreshPacks()
{
    co_await m_packs.load(this, m_client.listDictionaryPacks(), asReturned<DictionaryPack>);
}

QCoro::Task<void> DictionaryStore::retryPacks()
{
    m_packs.beginRetry();
    co_await refreshPacks();
}

// An exception from the change leaves at the first wait, so the reload is skipped and the rows
// stay as they were. The returned entry is dropped because the reload brings the whole list.
QCoro::Task<void> DictionaryStore::changeThenReloadEntries(QCoro::Task<DictionaryEntry> change)
{
    const QPointer<DictionaryStore> self(this);
    co_await std::move(change);
    if (self)
        co_await self->refreshEntries();
}

QCoro::Task<void> DictionaryStore::createEntry(DictionaryDraft draft)
{
    co_await changeThenReloadEntries(m_client.createDictionaryEntry(draft.createPayload()));
}

QCoro::Task<void> DictionaryStore::updateEntry(QString id, DictionaryDraft draft)
{
    co_await changeThenReloadEntries(m_client.updateDictionaryEntry(id, draft.updatePayload()));
}

// Follows the same rule as changeThenReloadEntries: a failed deletion throws past the reload.
QCoro::Task<void> DictionaryStore::deleteEntry(QString id)
{
    const QPointer<DictionaryStore> self(this);
    co_await m_client.deleteDictionaryEntry(id);
    if (self)
        co_await self->refreshEntries();
}

QCoro::Task<void> DictionaryStore::setEntryEnabled(QString id, bool isEnabled)
{
    const QPointer<DictionaryStore> self(this);
    // Runs before the first wait, so the row switches at once; the result is kept because rollBack
    // needs it. With an enabled entry and isEnabled false, the row shows off immediately and on
    // again if the request throws.
    const auto change = m_entries.changeItem(id, [isEnabled](const DictionaryEntry& e) { return e.settingEnabled(isEnabled); });
    DictionaryEntryUpdate update;
    update.isEnabled = isEnabled;
    // Declared outside the try block so that only a failed request leads to the rollback, not the
    // replacement below.
    DictionaryEntry saved;
    try {
        saved = co_await m_client.updateDictionaryEntry(id, update);
    } catch (...) {
        // Only the rollback depends on the store; the caller gets the error even when the store is
        // gone.
        if (self)
            self->m_entries.rollBack(change);
        throw;
    }
    if (self)
        self->m_entries.replaceItem(saved);
}

QCoro::Task<DictionaryImportResult> DictionaryStore::importEntries(QList<DictionaryExportEntry> entries)
{
    const QPointer<DictionaryStore> self(this);
    // The result lives in the coroutine, so it can still be returned if the store was destroyed
    // during the import or the reload.
    const DictionaryImportResult result = co_await m_client.importDictionary(entries);
    if (self)
        co_await self->refreshEntries();
    co_return result;
}

QCoro::Task<QByteArray> DictionaryStore::exportData()
{
    co_return co_await m_client.exportDictionary();
}

QCoro::Task<void> DictionaryStore::setPackSubscribed(QString id, bool subscribed)
{
    const QPointer<DictionaryStore> self(this);
    // Unlike setEntryEnabled, a success leaves this local row in place, as no server version of
    // the pack is taken over.
    const auto change = m_packs.changeItem(id, [subscribed](const DictionaryPack& p) { return p.settingSubscribed(subscribed); });
    try {
        if (subscribed)
            co_await m_client.activateDictionaryPack(id);
        else
            co_await m_client.removeDictionaryPack(id);
    } catch (...) {
        if (self)
            self->m_packs.rollBack(change);
        throw;
    }
}

} // namespace orvane

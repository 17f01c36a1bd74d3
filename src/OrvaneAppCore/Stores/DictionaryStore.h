#pragma once

#include "OrvaneAppCore/Stores/StoreList.h"
#include "OrvaneAppCore/Stores/StoreListModel.h"

#include "OrvaneClient/Presentation/ListLoadState.h"
#include "OrvaneClient/Storage/OrgScopedStore.h"
#include "OrvaneClient/Wire/DictionaryDraft.h"
#include "OrvaneClient/Wire/DictionaryEntry.h"
#include "OrvaneClient/Wire/DictionaryExportEntry.h"
#include "OrvaneClient/Wire/DictionaryImportResult.h"
#include "OrvaneClient/Wire/DictionaryPack.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <array>
#include <optional>

namespace orvane {

class DravikClient;

// The organisation's vocabulary dictionary: its entries and the packs it can
// subscribe to, each in the server's order with its own load state. Enabling
// an entry and subscribing to a pack show at once and go back when the server
// refuses; every other change reloads the entries.
//
// Announces a list only when it differs element by element, the flags and
// texts only when they change. Writes no log lines. Main thread only; the
// client must outlive the store.
class DictionaryStore final : public QObject, public OrgScopedStore {
    Q_OBJECT
    Q_PROPERTY(orvane::StoreListModelBase* entries READ entriesModel CONSTANT)
    Q_PROPERTY(bool entriesHasEverLoaded READ entriesHasEverLoaded NOTIFY entriesHasEverLoadedChanged)
    Q_PROPERTY(QString entriesError READ entriesErrorText NOTIFY entriesErrorChanged)
    Q_PROPERTY(orvane::StoreListModelBase* packs READ packsModel CONSTANT)
    Q_PROPERTY(bool packsHasEverLoaded READ packsHasEverLoaded NOTIFY packsHasEverLoadedChanged)
    Q_PROPERTY(QString packsError READ packsErrorText NOTIFY packsErrorChanged)

public:
    struct EntryRows {
        static QString key(const DictionaryEntry& e) { return e.id; }
        static const std::array<StoreListRole<DictionaryEntry>, 7> roles;
    };
    struct PackRows {
        static QString key(const DictionaryPack& p) { return p.id; }
        static const std::array<StoreListRole<DictionaryPack>, 8> roles;
    };

    explicit DictionaryStore(DravikClient& client, QObject* parent = nullptr);

    const QList<DictionaryEntry>& entries() const { return m_entries.items(); }
    bool entriesHasEverLoaded() const { return m_entries.hasEverLoaded(); }
    const std::optional<QString>& entriesError() const { return m_entries.errorMessage(); }
    ListLoadState entriesState() const { return m_entries.loadState(); }
    StoreListModelBase* entriesModel() { return m_entries.model(); }

    const QList<DictionaryPack>& packs() const { return m_packs.items(); }
    bool packsHasEverLoaded() const { return m_packs.hasEverLoaded(); }
    const std::optional<QString>& packsError() const { return m_packs.errorMessage(); }
    ListLoadState packsState() const { return m_packs.loadState(); }
    StoreListModelBase* packsModel() { return m_packs.model(); }

    // Both lists empty, all flags false, no error texts. Loads still running
    // change nothing when they end.
    void reset() override;
    // The entries, then the packs.
    QCoro::Task<void> refreshForActiveOrg() override;

    // Loads never throw: a failure with an empty list ends in that list's
    // error text, with rows shown it leaves no trace.
    QCoro::Task<void> refreshEntries();
    QCoro::Task<void> retryEntries();
    QCoro::Task<void> refreshPacks();
    QCoro::Task<void> retryPacks();

    // On success each reloads the entries before it returns (the server's
    // answer is not used); a failure is thrown and nothing reloads.
    QCoro::Task<void> createEntry(DictionaryDraft draft);
    QCoro::Task<void> updateEntry(QString id, DictionaryDraft draft);
    QCoro::Task<void> deleteEntry(QString id);
    // Shows the new state at once and sends {"is_enabled": value} alone; on
    // success the entry becomes the server's version of it, on failure it
    // goes back and the client's error is thrown.
    QCoro::Task<void> setEntryEnabled(QString id, bool isEnabled);
    // Sends the entries unchanged; reloads the entries after a success.
    QCoro::Task<DictionaryImportResult> importEntries(QList<DictionaryExportEntry> entries);
    // The server's export bytes, not decoded.
    QCoro::Task<QByteArray> exportData();
    // Shows the new state at once and subscribes or unsubscribes; nothing
    // reloads. On failure the pack goes back and the error is thrown.
    QCoro::Task<void> setPackSubscribed(QString id, bool subscribed);

Q_SIGNALS:
    void entriesChanged();
    void entriesHasEverLoadedChanged();
    void entriesErrorChanged();
    void packsChanged();
    void packsHasEverLoadedChanged();
    void packsErrorChanged();

private:
    QString entriesErrorText() const { return entriesError().value_or(QString()); }
    QString packsErrorText() const { return packsError().value_or(QString()); }
    // Awaits a change of the entries, then reloads them.
    QCoro::Task<void> changeThenReloadEntries(QCoro::Task<DictionaryEntry> change);

    DravikClient& m_client;
    StoreList<DictionaryEntry, EntryRows> m_entries;
    StoreList<DictionaryPack, PackRows> m_packs;
};

} // namespace orvane

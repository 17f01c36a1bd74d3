#pragma once

#include "OrvaneAppCore/Stores/StoreListModel.h"

#include "OrvaneClient/Api/ErrorPresentation.h"
#include "OrvaneClient/Presentation/ListLoadState.h"
#include "OrvanePlatform/CancelledError.h"
#include "OrvanePlatform/OrvaneError.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <utility>

namespace orvane {

// One list that an organisation-scoped store loads: its items, whether a load
// has finished since the last reset or retry, the error text of a failed load
// that left it empty, and its rows for QML. The store says which of its
// signals each change fires.
//
// Two counters keep late answers from undoing newer state. The era changes
// at every reset: a load begun in an earlier era changes nothing when it
// ends, since its answer may belong to the organisation the reset left. The
// replacement count changes whenever a load or a reset replaces the whole
// list: an optimistic change rolls back only while no load has replaced the
// list since it was made, so the loaded list stands.
//
// Main thread only; owned by the store, which outlives nothing it started.
template <typename Item, typename Rows>
class StoreList {
public:
    using Key = typename StoreListModel<Item, Rows>::Key;
    // Puts a list into display order (a store that shows the server's order
    // passes none).
    using Arrange = std::function<QList<Item>(QList<Item>)>;

    enum class ItemsNotice {
        // Every write of the list is announced, also of an equal list.
        everyWrite,
        // Only a list that differs element by element is announced.
        onChange,
    };

    struct Notifiers {
        std::function<void()> items;
        std::function<void()> hasEverLoaded;
        std::function<void()> errorMessage;
    };

    // What became of one load.
    struct LoadOutcome {
        enum class Kind {
            loaded,
            failed,
            // The owner is gone, the list was reset meanwhile, or the client
            // abandoned the request because the organisation changed.
            dropped,
        };
        Kind kind = Kind::dropped;
        // Of a failed load: the error's English description for a log line.
        QString errorDescription;
    };

    // What an optimistic change needs to undo itself.
    struct Change {
        Key key;
        std::optional<Item> before;
        std::optional<Item> after;
        QList<Item> listBefore;
        QList<Item> listAfter;
        std::uint64_t replacements = 0;
    };

    StoreList(ItemsNotice notice, Notifiers notifiers, QObject* modelParent)
        : m_notice(notice),
          m_notifiers(std::move(notifiers)),
          m_model(modelParent)
    {
    }

    const QList<Item>& items() const { return m_items; }
    bool hasEverLoaded() const { return m_hasEverLoaded; }
    const std::optional<QString>& errorMessage() const { return m_errorMessage; }
    ListLoadState loadState() const { return {qint64(m_items.size()), m_hasEverLoaded, m_errorMessage}; }
    StoreListModel<Item, Rows>* model() { return &m_model; }

    // Empties the list and clears both flags; loads still running find the
    // era changed and drop their answers.
    void reset()
    {
        ++m_era;
        ++m_replacements;
        setItems({});
        setHasEverLoaded(false);
        setErrorMessage(std::nullopt);
    }

    // An empty list shows the skeleton again until the load that follows ends.
    void beginRetry()
    {
        setHasEverLoaded(false);
        setErrorMessage(std::nullopt);
    }

    // Awaits the fetch and applies its answer: the arranged list on success;
    // on failure the user text of the error, but only while the list is
    // empty, since rows already shown stay. Either way the list has loaded.
    // Never throws. The owner is the store that holds this list: once it is
    // gone, nothing is touched.
    template <typename Fetched, typename Answer>
    QCoro::Task<LoadOutcome> load(QObject* owner, QCoro::Task<Fetched> fetch, Answer toItems)
    {
        const QPointer<QObject> alive(owner);
        const std::uint64_t era = m_era;
        std::optional<QList<Item>> next;
        LoadOutcome outcome;
        try {
            Fetched fetched = co_await std::move(fetch);
            if (!alive || era != m_era)
                co_return outcome;
            next = toItems(std::move(fetched));
        } catch (const CancelledError&) {
            co_return outcome;
        } catch (const std::exception& error) {
            if (!alive || era != m_era)
                co_return outcome;
            outcome = {LoadOutcome::Kind::failed, describeError(error)};
            if (m_items.isEmpty())
                setErrorMessage(ErrorPresentation::message(error));
            setHasEverLoaded(true);
            co_return outcome;
        }
        ++m_replacements;
        setItems(std::move(*next));
        setErrorMessage(std::nullopt);
        setHasEverLoaded(true);
        co_return LoadOutcome{LoadOutcome::Kind::loaded, {}};
    }

    // Changes the first item with the key at once, before the server has
    // answered. An unknown key changes nothing.
    Change changeItem(const Key& key, const std::function<Item(Item)>& edit, const Arrange& arrange = {})
    {
        Change change{key, std::nullopt, std::nullopt, m_items, m_items, m_replacements};
        const qsizetype row = rowOf(key);
        if (row < 0)
            return change;
        change.before = m_items.at(row);
        change.after = edit(m_items.at(row));
        change.listAfter[row] = *change.after;
        if (arrange)
            change.listAfter = arrange(std::move(change.listAfter));
        setItems(change.listAfter);
        return change;
    }

    // Undoes a change the server refused. A list that a load replaced since
    // stands as loaded. A list still exactly as the change left it goes back
    // exactly as it was; otherwise only the changed item goes back, and only
    // while it still holds the value the change gave it.
    void rollBack(const Change& change, const Arrange& arrange = {})
    {
        if (change.replacements != m_replacements || !change.before)
            return;
        if (m_items == change.listAfter) {
            setItems(change.listBefore);
            return;
        }
        const qsizetype row = rowOf(change.key);
        if (row < 0 || m_items.at(row) != *change.after)
            return;
        QList<Item> restored = m_items;
        restored[row] = *change.before;
        setItems(arrange ? arrange(std::move(restored)) : std::move(restored));
    }

    // Replaces the first item with the item's key by the item; an unknown
    // key changes nothing.
    void replaceItem(const Item& item)
    {
        const qsizetype row = rowOf(Rows::key(item));
        if (row < 0)
            return;
        QList<Item> next = m_items;
        next[row] = item;
        setItems(std::move(next));
    }

private:
    qsizetype rowOf(const Key& key) const
    {
        for (qsizetype row = 0; row < m_items.size(); ++row) {
            if (Rows::key(m_items.at(row)) == key)
                return row;
        }
        return -1;
    }

    void setItems(QList<Item> items)
    {
        if (m_notice == ItemsNotice::onChange && items == m_items)
            return;
        m_items = std::move(items);
        m_model.replace(m_items);
        notify(m_notifiers.items);
    }

    void setHasEverLoaded(bool value)
    {
        if (value == m_hasEverLoaded)
            return;
        m_hasEverLoaded = value;
        notify(m_notifiers.hasEverLoaded);
    }

    void setErrorMessage(std::optional<QString> value)
    {
        if (value == m_errorMessage)
            return;
        m_errorMessage = std::move(value);
        notify(m_notifiers.errorMessage);
    }

    static void notify(const std::function<void()>& notifier)
    {
        if (notifier)
            notifier();
    }

    ItemsNotice m_notice;
    Notifiers m_notifiers;
    QList<Item> m_items;
    bool m_hasEverLoaded = false;
    std::optional<QString> m_errorMessage;
    std::uint64_t m_era = 0;
    std::uint64_t m_replacements = 0;
    StoreListModel<Item, Rows> m_model;
};

} // namespace orvane

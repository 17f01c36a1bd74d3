#pragma once

#include <QAbstractListModel>
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QVariant>

#include <algorithm>
#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

namespace orvane {

// The part of every store list that QML sees without knowing the item type.
class StoreListModelBase : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    using QAbstractListModel::QAbstractListModel;

    int count() const { return rowCount(); }

Q_SIGNALS:
    void countChanged();

protected:
    // Tells QML the count moved after a structural change; called once per change.
    void announceCount(int before);
};

// One named role of a list: the name QML binds to and how an item gives it.
template <typename Item>
struct StoreListRole {
    const char* name;
    QVariant (*value)(const Item&);
};

// A list of store items shown row by row. `Rows` names the identity of an item
// and its roles:
//
//     struct FolderRows {
//         static QString key(const Folder& folder) { return folder.id; }
//         static constexpr std::array roles{
//             StoreListRole<Folder>{"name", [](const Folder& f) { return QVariant(f.name); }},
//         };
//     };
//
// A reload is applied as the difference to the rows shown (removals, moves,
// insertions, changed rows), never as a reset, so a view keeps its scroll
// position, selection and focus when a reload brings the same items.
template <typename Item, typename Rows>
class StoreListModel : public StoreListModelBase {
public:
    using Key = std::decay_t<decltype(Rows::key(std::declval<const Item&>()))>;

    using StoreListModelBase::StoreListModelBase;

    const QList<Item>& items() const { return m_items; }

    std::optional<Item> item(const Key& key) const
    {
        const qsizetype row = rowOf(key);
        if (row < 0)
            return std::nullopt;
        return m_items.at(row);
    }

    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(m_items.size()); }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
            return {};
        const auto slot = std::size_t(role - Qt::UserRole);
        if (role < Qt::UserRole || slot >= std::size(Rows::roles))
            return {};
        return Rows::roles[slot].value(m_items.at(index.row()));
    }

    QHash<int, QByteArray> roleNames() const override
    {
        QHash<int, QByteArray> names;
        for (std::size_t slot = 0; slot < std::size(Rows::roles); ++slot)
            names.insert(Qt::UserRole + int(slot), QByteArray(Rows::roles[slot].name));
        return names;
    }

    // Shows `next` in its order. Items with the same key keep their row (moved
    // if the order changed, announced as changed if their value differs); of
    // two items with one key only the first is shown.
    void replace(QList<Item> next)
    {
        // A refresh that keeps every row where it is (a keystroke over a long
        // transcript, a reload that changed a title) needs no key sets.
        if (holdsKeysInOrderOf(next)) {
            for (qsizetype row = 0; row < next.size(); ++row)
                refreshRow(row, next.at(row));
            return;
        }
        const int before = count();
        next = withoutRepeatedKeys(std::move(next));
        if (m_items.isEmpty()) {
            fill(std::move(next));
        } else {
            removeRowsMissingFrom(next);
            moveRowsIntoOrderOf(next);
            insertAndRefreshRows(next);
        }
        announceCount(before);
    }

    // Replaces the item with the same key in place; false when none is shown.
    bool update(const Item& changed)
    {
        const qsizetype row = rowOf(Rows::key(changed));
        if (row < 0)
            return false;
        refreshRow(row, changed);
        return true;
    }

    // Removes the item with this key; false when none is shown.
    bool remove(const Key& key)
    {
        const qsizetype row = rowOf(key);
        if (row < 0)
            return false;
        const int before = count();
        beginRemoveRows({}, int(row), int(row));
        m_items.removeAt(row);
        endRemoveRows();
        announceCount(before);
        return true;
    }

private:
    qsizetype rowOf(const Key& key, qsizetype from = 0) const
    {
        for (qsizetype row = from; row < m_items.size(); ++row) {
            if (Rows::key(m_items.at(row)) == key)
                return row;
        }
        return -1;
    }

    bool holdsKeysInOrderOf(const QList<Item>& next) const
    {
        if (next.size() != m_items.size())
            return false;
        for (qsizetype row = 0; row < next.size(); ++row) {
            if (Rows::key(m_items.at(row)) != Rows::key(next.at(row)))
                return false;
        }
        return true;
    }

    // An empty list takes every row in one insertion, without copying them:
    // a cached history of thousands of rows is shown before the first frame.
    void fill(QList<Item> next)
    {
        if (next.isEmpty())
            return;
        beginInsertRows({}, 0, int(next.size() - 1));
        m_items = std::move(next);
        endInsertRows();
    }

    static QList<Item> withoutRepeatedKeys(QList<Item> items)
    {
        QSet<Key> seen;
        seen.reserve(items.size());
        items.removeIf([&seen](const Item& item) {
            const Key key = Rows::key(item);
            if (seen.contains(key))
                return true;
            seen.insert(key);
            return false;
        });
        return items;
    }

    void removeRowsMissingFrom(const QList<Item>& next)
    {
        QSet<Key> kept;
        for (const Item& item : next)
            kept.insert(Rows::key(item));
        // From the end, one contiguous run at a time, so earlier rows keep their numbers.
        for (qsizetype last = m_items.size() - 1; last >= 0; --last) {
            if (kept.contains(Rows::key(m_items.at(last))))
                continue;
            qsizetype first = last;
            while (first > 0 && !kept.contains(Rows::key(m_items.at(first - 1))))
                --first;
            beginRemoveRows({}, int(first), int(last));
            m_items.remove(first, last - first + 1);
            endRemoveRows();
            last = first;
        }
    }

    // Every row left is in `next`. The rows on a longest run already in the
    // right order stay; each other row moves once, to just after the row that
    // precedes it in `next`, so moving one item from top to bottom is one move.
    void moveRowsIntoOrderOf(const QList<Item>& next)
    {
        // Looked up once per item of `next`: a search of the rows for each
        // would make a long list's reload quadratic.
        QSet<Key> shown;
        shown.reserve(m_items.size());
        for (const Item& item : std::as_const(m_items))
            shown.insert(Rows::key(item));
        QHash<Key, qsizetype> target;
        QList<Key> order;
        for (const Item& item : next) {
            const Key key = Rows::key(item);
            if (shown.contains(key)) {
                target.insert(key, order.size());
                order.append(key);
            }
        }
        std::vector<qsizetype> targets;
        targets.reserve(std::size_t(m_items.size()));
        for (const Item& item : std::as_const(m_items))
            targets.push_back(target.value(Rows::key(item)));
        const QSet<qsizetype> staying = longestIncreasingRun(targets);

        for (qsizetype place = 0; place < order.size(); ++place) {
            if (staying.contains(place))
                continue;
            const qsizetype from = rowOf(order.at(place));
            const qsizetype after = place == 0 ? -1 : rowOf(order.at(place - 1));
            // Qt counts the destination in rows before the move.
            const qsizetype destination = after + 1;
            if (from == destination || from == after)
                continue;
            beginMoveRows({}, int(from), int(from), {}, int(destination));
            m_items.move(from, from < destination ? destination - 1 : destination);
            endMoveRows();
        }
    }

    // The values of a longest strictly increasing subsequence of `values`.
    static QSet<qsizetype> longestIncreasingRun(const std::vector<qsizetype>& values)
    {
        std::vector<std::size_t> tails; // index into values of the smallest tail per length
        std::vector<std::ptrdiff_t> previous(values.size(), -1);
        for (std::size_t i = 0; i < values.size(); ++i) {
            const auto at = std::lower_bound(tails.begin(), tails.end(), values[i],
                                             [&values](std::size_t tail, qsizetype value) { return values[tail] < value; });
            if (at != tails.begin())
                previous[i] = std::ptrdiff_t(*(at - 1));
            if (at == tails.end())
                tails.push_back(i);
            else
                *at = i;
        }
        QSet<qsizetype> run;
        for (std::ptrdiff_t i = tails.empty() ? -1 : std::ptrdiff_t(tails.back()); i >= 0; i = previous[std::size_t(i)])
            run.insert(values[std::size_t(i)]);
        return run;
    }

    // The rows shown are now `next` without its new items, in its order.
    void insertAndRefreshRows(const QList<Item>& next)
    {
        QSet<Key> shown;
        for (const Item& item : std::as_const(m_items))
            shown.insert(Rows::key(item));
        for (qsizetype place = 0; place < next.size(); ++place) {
            if (shown.contains(Rows::key(next.at(place)))) {
                refreshRow(place, next.at(place));
                continue;
            }
            qsizetype end = place + 1;
            while (end < next.size() && !shown.contains(Rows::key(next.at(end))))
                ++end;
            beginInsertRows({}, int(place), int(end - 1));
            for (qsizetype row = place; row < end; ++row)
                m_items.insert(row, next.at(row));
            endInsertRows();
            place = end - 1;
        }
    }

    void refreshRow(qsizetype row, const Item& value)
    {
        if (m_items.at(row) == value)
            return;
        m_items[row] = value;
        const QModelIndex changed = index(int(row));
        Q_EMIT dataChanged(changed, changed);
    }

    QList<Item> m_items;
};

} // namespace orvane

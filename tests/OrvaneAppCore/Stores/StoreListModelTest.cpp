/*
 * Checks that StoreListModel turns a new list into the smallest set of row signals instead of a
 * reset, and that single updates and removals by key do the same. Lists are written as short
 * strings that entries() decodes. The tests that count signals fill the model first and attach
 * their spies afterwards, so only the later change is counted. QAbstractItemModelTester watches
 * those models and checks that signals and contents agree.
 */
#include "OrvaneAppCore/Stores/StoreListModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

using namespace Qt::StringLiterals;

namespace orvane {
namespace {

// The id says which row an item is and the version stands for its content, so equal ids with
// different versions mean the same row, changed.
struct Entry {
    QString id;
    int version = 0;
    friend bool operator==(const Entry&, const Entry&) = default;
};

// What the model needs to know about its item type: key identifies a row across reloads, and roles
// pairs each role name with the function that reads its value.
struct EntryRows {
    static QString key(const Entry& entry) { return entry.id; }
    static constexpr std::array roles{
        StoreListRole<Entry>{"identifier", [](const Entry& e) { return QVariant(e.id); }},
        StoreListRole<Entry>{"version", [](const Entry& e) { return QVariant(e.version); }},
    };
};

using EntryModel = StoreListModel<Entry, EntryRows>;

// "AB2C" is A, B in its second version, C.
QList<Entry> entries(const char* text)
{
    QList<Entry> list;
    for (const char* at = text; *at != '\0'; ++at) {
        // A digit belongs to the letter before it, so a text must not begin with one: last() needs
        // a list that is not empty. Letters without a digit keep version 0.
        if (*at >= '0' && *at <= '9')
            list.last().version = *at - '0';
        else
            list.append({QString(QLatin1Char(*at)), 0});
    }
    return list;
}

// Every structural signal a view could see, counted.
struct ModelSignals {
    explicit ModelSignals(const QAbstractItemModel* model)
        : inserts(model, &QAbstractItemModel::rowsInserted),
          removals(model, &QAbstractItemModel::rowsRemoved),
          moves(model, &QAbstractItemModel::rowsMoved),
          changes(model, &QAbstractItemModel::dataChanged),
          resets(model, &QAbstractItemModel::modelReset),
          layouts(model, &QAbstractItemModel::layoutChanged)
    {
    }
    QSignalSpy inserts, removals, moves, changes, resets, layouts;
};

TEST(StoreListModel, AppliesAReloadAsTheDifferenceByRows)
{
    // The numbers count signals, not rows. Neighbours inserted or removed together share one
    // signal, so "AD" to "ABCD" is one insert, while "ABCD" to "BD" loses A and C in two removals.
    // Changed rows are signalled one by one, even side by side.
    struct Case {
        const char* name;
        const char* before;
        const char* after;
        int inserts, removals, moves, changes;
        // What is shown when it differs from `after`.
        const char* shown = nullptr;
    };
    // In "everything at once", B is removed, X inserted, C moved ahead of A and C changed to
    // version 2: one signal of each kind. With a repeated key the first occurrence stays and the
    // later one is dropped.
    const std::array cases{
        Case{"the same items plus one", "ABC", "XABC", 1, 0, 0, 0},
        Case{"the same items", "ABC", "ABC", 0, 0, 0, 0},
        Case{"first fill", "", "ABC", 1, 0, 0, 0},
        Case{"two new items together", "AD", "ABCD", 1, 0, 0, 0},
        Case{"a run removed", "ABCD", "AD", 0, 1, 0, 0},
        Case{"two apart removed", "ABCD", "BD", 0, 2, 0, 0},
        Case{"all removed", "ABC", "", 0, 1, 0, 0},
        Case{"top to bottom", "ABCD", "BCDA", 0, 0, 1, 0},
        Case{"bottom to top", "ABCD", "DABC", 0, 0, 1, 0},
        Case{"two swapped", "ABCD", "ADCB", 0, 0, 2, 0},
        Case{"one changed", "ABC", "AB2C", 0, 0, 0, 1},
        Case{"every row changed in place", "ABC", "A2B2C3", 0, 0, 0, 3},
        Case{"as many rows, one key new", "ABC", "AB2X", 1, 1, 0, 1},
        Case{"moved and changed", "ABC", "C2AB", 0, 0, 1, 1},
        Case{"everything at once", "ABCD", "XC2AD", 1, 1, 1, 1},
        Case{"a repeated key", "AB", "AB2A", 0, 0, 0, 1, "AB2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EntryModel model;
        // Attached before the first fill so that it follows every change; in Fatal mode the first
        // inconsistency ends the program.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
        model.replace(entries(c.before));
        const ModelSignals seen(&model);

        model.replace(entries(c.after));

        EXPECT_EQ(model.items(), entries(c.shown ? c.shown : c.after));
        EXPECT_EQ(seen.inserts.count(), c.inserts);
        EXPECT_EQ(seen.removals.count(), c.removals);
        EXPECT_EQ(seen.moves.count(), c.moves);
        EXPECT_EQ(seen.changes.count(), c.changes);
        // A reset would make a view drop its selection and scroll position, and a new order has to
        // arrive as moves.
        EXPECT_EQ(seen.resets.count(), 0);
        EXPECT_EQ(seen.layouts.count(), 0);
    }
}

TEST(StoreListModel, ReachesEveryOrderWithOneMovePerItemOutOfPlace)
{
    // Every order of five items, with one dropped and one new among them.
    QByteArray order("ABCDX");
    // next_permutation visits all 120 orders only because the text starts out sorted. E never
    // occurs in it and X is not in the model, which gives the one dropped and the one new item.
    do {
        SCOPED_TRACE(order.constData());
        EntryModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
        model.replace(entries("ABCDE"));
        QSignalSpy moves(&model, &QAbstractItemModel::rowsMoved);

        model.replace(entries(order.constData()));

        EXPECT_EQ(model.items(), entries(order.constData()));
        // The kept items A to D, read in their new order: every one off the
        // longest run already in alphabetical order moves once.
        QByteArray kept = order;
        kept.replace('X', QByteArray());
        // run[i] becomes the length of the longest ascending run ending at i, gaps allowed. For
        // "DXABC" the kept text is "DABC" and the runs are 1, 1, 2, 3, so 4 - 3 = 1 move is
        // expected, that of D.
        std::array<int, 4> run{};
        for (std::size_t i = 0; i < std::size_t(kept.size()); ++i) {
            run[i] = 1;
            for (std::size_t j = 0; j < i; ++j) {
                if (kept[j] < kept[i])
                    run[i] = std::max(run[i], run[j] + 1);
            }
        }
        EXPECT_EQ(moves.count(), 4 - *std::max_element(run.begin(), run.end()));
    } while (std::next_permutation(order.begin(), order.end()));
}

TEST(StoreListModel, ShowsRolesByName)
{
    EntryModel model;
    model.replace(entries("A3"));

    const QHash<int, QByteArray> names = model.roleNames();
    const int version = names.key("version");
    // QHash::key gives 0 for an unknown name, so looking the name up and back again proves that
    // the role exists.
    EXPECT_EQ(names.value(names.key("identifier")), "identifier");
    EXPECT_EQ(model.data(model.index(0), version), QVariant(3));
    EXPECT_EQ(model.data(model.index(0), names.key("identifier")), QVariant(u"A"_s));
    EXPECT_FALSE(model.data(model.index(0), Qt::DisplayRole).isValid());
}

TEST(StoreListModel, UpdatesAndRemovesOneItemByItsKey)
{
    EntryModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.replace(entries("ABC"));
    const ModelSignals seen(&model);
    QSignalSpy counts(&model, &StoreListModelBase::countChanged);

    // The result tells whether the key was found, not whether anything changed; an unknown key is
    // not added.
    EXPECT_TRUE(model.update({u"B"_s, 4}));
    EXPECT_TRUE(model.update({u"B"_s, 4})); // the same value again: no signal
    EXPECT_FALSE(model.update({u"Z"_s, 1}));
    EXPECT_TRUE(model.remove(u"A"_s));
    EXPECT_FALSE(model.remove(u"A"_s));

    EXPECT_EQ(model.items(), entries("B4C"));
    EXPECT_EQ(model.item(u"B"_s), (Entry{u"B"_s, 4}));
    EXPECT_EQ(model.item(u"A"_s), std::nullopt);
    EXPECT_EQ(seen.changes.count(), 1);
    EXPECT_EQ(seen.removals.count(), 1);
    EXPECT_EQ(seen.resets.count(), 0);
    // Only the successful removal alters the number of rows, from 3 to 2; updates and failed calls
    // do not announce a count.
    EXPECT_EQ(counts.count(), 1);
    EXPECT_EQ(model.property("count").toInt(), 2);
}

} // namespace
} // namespace orvane

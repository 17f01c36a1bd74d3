/*
 * Runs the routines store against a peer and checks how its list, its item model and the stored
 * pins follow the server. A change is sent first, and the list is fetched again after it succeeds;
 * a refused change throws and leaves the list alone. A successful load also drops pins whose
 * routines are gone. The fixture ties the parts together: the stores get a function that opens the
 * pins of an organisation over the same defaults the tests read.
 */
#include "OrvaneClient/Config/OrvaneEnvironment.h"
#include "OrvaneClient/Routines/PinnedRoutinesStore.h"
#include "OrvanePlatform/UserDefaults.h"

#include "StoreBundle.h"
#include "StoreItems.h"
#include "StoresPeer.h"
#include "support/RunTask.h"
#include "support/SignalCount.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace orvane;
using namespace orvane::test;
using namespace Qt::StringLiterals;

namespace {

class RoutinesStoreTest : public ::testing::Test {
protected:
    void serve(const QJsonArray& routines) const { peer.setLists({{u"routines"_s, routines}}); }

    QStringList ids() const
    {
        QStringList ids;
        for (const Routine& r : routines.routines())
            ids << r.id;
        return ids;
    }

    // Opens a new pin store over the shared defaults at each call, so a test reads what was
    // written there, also by the routines store through its own instance.
    PinnedRoutinesStore pinned(const QString& org = StoresPeer::orgA)
    {
        return PinnedRoutinesStore(defaults, OrvaneEnvironment::local, org);
    }

    QTemporaryDir dir;
    // Member order matters from here on: the defaults need the directory, the stores need the
    // peer's client, and the function given to the stores reads `defaults` through `this`.
    UserDefaults defaults{dir.filePath(u"defaults.json"_s)};
    StoresPeer peer;
    StoreBundle stores{*peer.client, [this](const QString& org) { return pinned(org); }};
    RoutinesStore& routines = stores.routines;
    const QJsonObject morning = StoreItems::routine(u"r-1"_s, u"Morgenmøte"_s);
    const QJsonObject board = StoreItems::routine(u"r-2"_s, u"Styremøte"_s);
};

} // namespace

TEST_F(RoutinesStoreTest, AReloadOfTheSameRoutinesAnnouncesNothing)
{
    serve({morning, board});
    runTask(routines.refresh());
    // The counters are attached after the first load, so its signals do not count.
    const SignalCount list(&routines, &RoutinesStore::routinesChanged);
    const SignalCount loaded(&routines, &RoutinesStore::hasEverLoadedChanged);
    runTask(routines.refresh());
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(loaded.count(), 0);
}

TEST_F(RoutinesStoreTest, AReloadWithOneMoreRoutineInsertsOneRowAndNeverResets)
{
    serve({morning, board});
    runTask(routines.refresh());
    // Watches the model during the reload and aborts the run if its signals and rows contradict
    // each other.
    QAbstractItemModelTester tester(routines.routinesModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy inserted(routines.routinesModel(), &QAbstractItemModel::rowsInserted);
    QSignalSpy reset(routines.routinesModel(), &QAbstractItemModel::modelReset);

    // The new routine goes between the two known ones, so appending it at the end would not pass.
    serve({morning, StoreItems::routine(u"r-3"_s, u"Kundemøte"_s), board});
    runTask(routines.refresh());
    ASSERT_EQ(inserted.size(), 1);
    // The arguments of rowsInserted are parent, first and last; 1 and 1 mean a single new row at
    // index 1.
    EXPECT_EQ(inserted.first().at(1).toInt(), 1);
    EXPECT_EQ(inserted.first().at(2).toInt(), 1);
    EXPECT_EQ(reset.size(), 0);
    EXPECT_EQ(routines.routinesModel()->index(1).data(Qt::UserRole + 1).toString(), u"Kundemøte"_s);
}

TEST_F(RoutinesStoreTest, EachChangeSendsTheCallersValuesAndThenReloads)
{
    serve({morning});
    runTask(routines.refresh());
    const QList<RoutineAction> actions{RoutineAction::generate(u"t-9"_s, u"f-2"_s), RoutineAction::deliverLocal()};

    // The spaces around the name are deliberate: the store has to send it untrimmed.
    runTask(routines.create(u" Ukesmøte "_s, actions));
    ASSERT_EQ(routines.routines().size(), 2);
    EXPECT_EQ(routines.routines().last().name, u" Ukesmøte "_s);
    EXPECT_EQ(routines.routines().last().actions, actions);
    // The id is not known in advance, so it is read from the reloaded list for use in the update
    // and the last check.
    const QString created = routines.routines().last().id;

    runTask(routines.update(created, u"Ukemøte"_s, {RoutineAction::generate(u"t-9"_s, std::nullopt)}));
    EXPECT_EQ(routines.routines().last().name, u"Ukemøte"_s);

    runTask(routines.deleteRoutine(u"r-1"_s));
    EXPECT_EQ(ids(), QStringList{created});
    // One load at the start plus one after each of create, update and delete makes four.
    EXPECT_EQ(peer.count(u"GET"_s, u"/api/routines"_s), 4);
}

TEST_F(RoutinesStoreTest, AFailedChangeThrowsAndReloadsNothing)
{
    serve({morning});
    runTask(routines.refresh());
    peer.fail(u"POST"_s, u"/api/routines"_s);
    EXPECT_THROW(runTask(routines.create(u"Ny"_s, {})), DravikClient::APIError);
    // Still the one load from the start: the refused create asked for no new list.
    EXPECT_EQ(peer.count(u"GET"_s, u"/api/routines"_s), 1);
    EXPECT_EQ(ids(), QStringList{u"r-1"_s});
}

TEST_F(RoutinesStoreTest, AChangeWhoseReloadFailsSucceedsAndKeepsTheOldList)
{
    serve({morning});
    runTask(routines.refresh());
    // Fails the list request alone; the update itself goes through, so it must not throw although
    // the reload after it does not succeed.
    peer.fail(u"GET"_s, u"/api/routines"_s);
    runTask(routines.update(u"r-1"_s, u"Kveldsmøte"_s, {}));
    EXPECT_EQ(routines.routines().first().name, u"Morgenmøte"_s);
    EXPECT_EQ(routines.loadState(), (ListLoadState{1, true, std::nullopt}));
}

TEST_F(RoutinesStoreTest, ALoadForgetsThePinsOfRoutinesThatAreGone)
{
    pinned().setPinnedIDs({u"r-2"_s, u"r-gone"_s, u"r-1"_s});
    // Pins of another organisation, none of them in the served list; the load for the first one
    // must leave them alone.
    pinned(StoresPeer::orgB).setPinnedIDs({u"r-b"_s});
    serve({morning, board});

    peer.fail(u"GET"_s, u"/api/routines"_s);
    runTask(routines.refresh());
    // A failed load says nothing about which routines exist, so even "r-gone" keeps its pin.
    EXPECT_EQ(pinned().pinnedIDs().size(), 3);

    runTask(routines.refresh());
    // The two that remain keep their pinned order, r-2 before r-1, not the order of the served
    // list.
    EXPECT_EQ(pinned().pinnedIDs(), (QStringList{u"r-2"_s, u"r-1"_s}));
    EXPECT_EQ(pinned(StoresPeer::orgB).pinnedIDs(), QStringList{u"r-b"_s});
}

TEST_F(RoutinesStoreTest, DeletingAPinnedRoutineUnpinsItOnlyWhenTheDeleteSucceeds)
{
    serve({morning, board});
    runTask(routines.refresh());
    pinned().setPinnedIDs({u"r-1"_s, u"r-2"_s});

    peer.fail(u"DELETE"_s, u"/api/routines/r-1"_s);
    EXPECT_THROW(runTask(routines.deleteRoutine(u"r-1"_s)), DravikClient::APIError);
    // The routine still exists after the refused delete, so its pin has to stay in its old place.
    EXPECT_EQ(pinned().pinnedIDs(), (QStringList{u"r-1"_s, u"r-2"_s}));

    runTask(routines.deleteRoutine(u"r-1"_s));
    EXPECT_EQ(pinned().pinnedIDs(), QStringList{u"r-2"_s});
}

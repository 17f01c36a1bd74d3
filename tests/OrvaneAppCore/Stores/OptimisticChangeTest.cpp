/*
 * Checks how template favourites, dictionary entries and dictionary packs behave when a change
 * shows in the list before the server has answered. A table of cases drives three parameterized
 * tests: SetUp serves and loads a list, the test starts the change, and compact strings and
 * snapshots of the list are compared before and after the answer. The cases carry function
 * pointers for the change, the reload and the views, so the test bodies do not depend on which
 * list is involved. A hold or a failure has to be set before the request it concerns is answered.
 * The remaining tests deal with overlaps, competing reloads, the server's answer and unknown ids.
 */
#include "OrvaneClient/Api/DravikClient.h"

#include "StoreBundle.h"
#include "StoreItems.h"
#include "StoresPeer.h"
#include "support/RunTask.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <ostream>

using namespace orvane;
using namespace orvane::test;
using namespace Qt::StringLiterals;

namespace {

// What a list shows, compactly: each id with a mark for the changed flag.
QString shownTemplates(const StoreBundle& s)
{
    QStringList rows;
    // Rows keep the order the store gives them, so the string checks sorting as well as the flag:
    // "c*,a,b" says that c is a favourite and stands first.
    for (const UserTemplate& t : s.templates.userTemplates())
        rows << t.id + (t.isFavorite ? u"*"_s : QString());
    return rows.join(u","_s);
}

QString shownEntries(const StoreBundle& s)
{
    QStringList rows;
    // Both states get a mark, so "e1+,e2-" shows e2 as present but disabled, not as missing.
    for (const DictionaryEntry& e : s.dictionary.entries())
        rows << e.id + (e.isEnabled ? u"+"_s : u"-"_s);
    return rows.join(u","_s);
}

QString shownPacks(const StoreBundle& s)
{
    QStringList rows;
    for (const DictionaryPack& p : s.dictionary.packs())
        rows << p.id + (p.isSubscribed ? u"+"_s : u"-"_s);
    return rows.join(u","_s);
}

// Whether the whole list, every field of every item, is still what it was
// when the snapshot was taken.
using Snapshot = std::function<bool()>;

// One change described as data: what the peer serves, how to start the change and the reload, and
// the strings expected before it, while it waits and after a competing reload.
struct OptimisticCase {
    const char* name;
    QString key;
    QJsonArray served;
    // These pick the request to fail, hold or count, so they have to match what the store sends;
    // otherwise a refusal would be set up for a request that never comes.
    QString method;
    QString path;
    // Plain function pointers, to which the lambdas in the table convert because they capture
    // nothing; the ids and new values are therefore written inside them.
    QCoro::Task<void> (*change)(StoreBundle&);
    QCoro::Task<void> (*reload)(StoreBundle&);
    QString (*shown)(const StoreBundle&);
    QString before;
    // Has to show right after the change starts, and still after the server has accepted it.
    QString optimistic;
    Snapshot (*snapshot)(const StoreBundle&);
    // An item added elsewhere while the change waits, and the list that a
    // reload then shows.
    QJsonObject added;
    QString reloaded;
};

Snapshot templatesSnapshot(const StoreBundle& s)
{
    // The store is captured by reference and the list by value, so a call compares the list of
    // that moment with the one kept here. The bundle therefore has to outlive the returned
    // function.
    return [&s, was = s.templates.userTemplates()] { return s.templates.userTemplates() == was; };
}
Snapshot entriesSnapshot(const StoreBundle& s)
{
    return [&s, was = s.dictionary.entries()] { return s.dictionary.entries() == was; };
}
Snapshot packsSnapshot(const StoreBundle& s)
{
    return [&s, was = s.dictionary.packs()] { return s.dictionary.packs() == was; };
}

QCoro::Task<void> reloadTemplates(StoreBundle& s)
{
    // Passes on the store's own task without awaiting it; the caller decides when to run it to its
    // end.
    return s.templates.refreshUserTemplates();
}
QCoro::Task<void> reloadEntries(StoreBundle& s)
{
    return s.dictionary.refreshEntries();
}
QCoro::Task<void> reloadPacks(StoreBundle& s)
{
    return s.dictionary.refreshPacks();
}

// GoogleTest finds this overload by argument-dependent lookup and prints the case name instead of
// the bytes of the struct when a test fails.
void PrintTo(const OptimisticCase& c, std::ostream* out)
{
    *out << c.name;
}

// In the first case favourites go ahead of the rest, so starring c turns "a,b,c" into "c*,a,b". In
// Unfavourite, a loses its star and falls behind b, so "a*,b*,c" becomes "b*,a,c". The last string
// of a case is the reload while the request waits: the served list has the old flag plus the item
// z, hence "a,b,c,z" with no star on c.
const std::array optimisticCases{
    OptimisticCase{"FavouriteMovesAhead", u"userTemplates"_s,
                   QJsonArray{StoreItems::userTemplate(u"a"_s, u"Agenda"_s), StoreItems::userTemplate(u"b"_s, u"Beslutning"_s),
                              StoreItems::userTemplate(u"c"_s, u"Coaching"_s)},
                   u"PATCH"_s, u"/api/user-templates/c"_s, [](StoreBundle& s) { return s.templates.setFavorite(u"c"_s, true); },
                   reloadTemplates, shownTemplates, u"a,b,c"_s, u"c*,a,b"_s, templatesSnapshot,
                   StoreItems::userTemplate(u"z"_s, u"Ny mal"_s), u"a,b,c,z"_s},
    // Two names that collate alike tie on every ranking key: only the
    // order before the change tells which comes first.
    OptimisticCase{"FavouriteOfATie", u"userTemplates"_s,
                   QJsonArray{StoreItems::userTemplate(u"a"_s, u"Møte"_s), StoreItems::userTemplate(u"b"_s, u"møte"_s)},
                   u"PATCH"_s, u"/api/user-templates/b"_s, [](StoreBundle& s) { return s.templates.setFavorite(u"b"_s, true); },
                   reloadTemplates, shownTemplates, u"a,b"_s, u"b*,a"_s, templatesSnapshot,
                   StoreItems::userTemplate(u"z"_s, u"Ny mal"_s), u"a,b,z"_s},
    OptimisticCase{"Unfavourite", u"userTemplates"_s,
                   QJsonArray{StoreItems::userTemplate(u"a"_s, u"Agenda"_s, true),
                              StoreItems::userTemplate(u"b"_s, u"Beslutning"_s, true),
                              StoreItems::userTemplate(u"c"_s, u"Coaching"_s)},
                   u"PATCH"_s, u"/api/user-templates/a"_s, [](StoreBundle& s) { return s.templates.setFavorite(u"a"_s, false); },
                   reloadTemplates, shownTemplates, u"a*,b*,c"_s, u"b*,a,c"_s, templatesSnapshot,
                   StoreItems::userTemplate(u"z"_s, u"Ny mal"_s), u"a*,b*,c,z"_s},
    OptimisticCase{"EntryDisabled", u"entries"_s,
                   QJsonArray{StoreItems::entry(u"e1"_s, u"Orvane"_s), StoreItems::entry(u"e2"_s, u"Dravik"_s)}, u"PATCH"_s,
                   u"/api/dictionary/entries/e2"_s, [](StoreBundle& s) { return s.dictionary.setEntryEnabled(u"e2"_s, false); },
                   reloadEntries, shownEntries, u"e1+,e2+"_s, u"e1+,e2-"_s, entriesSnapshot, StoreItems::entry(u"z"_s, u"Ny"_s),
                   u"e1+,e2+,z+"_s},
    OptimisticCase{"PackSubscribed", u"packs"_s,
                   QJsonArray{StoreItems::pack(u"p1"_s, u"Helse"_s), StoreItems::pack(u"p2"_s, u"Jus"_s)}, u"POST"_s,
                   u"/api/dictionary/packs/p1/activate"_s,
                   [](StoreBundle& s) { return s.dictionary.setPackSubscribed(u"p1"_s, true); }, reloadPacks, shownPacks,
                   u"p1-,p2-"_s, u"p1+,p2-"_s, packsSnapshot, StoreItems::pack(u"z"_s, u"Ny"_s), u"p1-,p2-,z-"_s},
    OptimisticCase{"PackUnsubscribed", u"packs"_s,
                   QJsonArray{StoreItems::pack(u"p1"_s, u"Helse"_s, true), StoreItems::pack(u"p2"_s, u"Jus"_s)}, u"DELETE"_s,
                   u"/api/dictionary/packs/p1"_s, [](StoreBundle& s) { return s.dictionary.setPackSubscribed(u"p1"_s, false); },
                   reloadPacks, shownPacks, u"p1+,p2-"_s, u"p1-,p2-"_s, packsSnapshot, StoreItems::pack(u"z"_s, u"Ny"_s),
                   u"p1+,p2-,z-"_s},
};

class OptimisticChange : public ::testing::TestWithParam<OptimisticCase> {
protected:
    void SetUp() override
    {
        peer.setLists({{GetParam().key, GetParam().served}});
        runTask(GetParam().reload(stores));
        // A fatal failure in SetUp keeps the test body from running, so no test goes on from a
        // list other than `before`.
        ASSERT_EQ(GetParam().shown(stores), GetParam().before);
    }

    // Runs the change to its end; true when it threw the server's refusal.
    bool refused(QCoro::Task<void> change)
    {
        try {
            runTask(std::move(change));
        } catch (const DravikClient::APIError& error) {
            // Another kind of API error or another status gives false, as does a task that ends
            // normally. An exception of a different type leaves this function and fails the test.
            return error.kind() == DravikClient::APIError::Kind::http && error.status() == 500;
        }
        return false;
    }

    StoresPeer peer;
    // Stands after `peer` because it is built from the peer's client: members are constructed in
    // declaration order and destroyed in reverse, so the peer outlives the stores.
    StoreBundle stores{*peer.client};
};

} // namespace

TEST_P(OptimisticChange, ShowsAtOnceAndRestoresTheExactPreviousListWhenTheServerRefuses)
{
    const OptimisticCase& c = GetParam();
    // Taken before the change starts; a moment later the list would already hold the optimistic
    // value.
    const Snapshot unchanged = c.snapshot(stores);
    peer.fail(c.method, c.path);
    // A QCoro task starts running when it is called, up to its first suspension. The list can
    // therefore be checked at once, before the event loop has had a chance to deliver an answer.
    QCoro::Task<void> change = c.change(stores);
    EXPECT_EQ(c.shown(stores), c.optimistic);
    EXPECT_TRUE(refused(std::move(change)));
    EXPECT_EQ(c.shown(stores), c.before);
    // The string covers ids, order and one flag; the snapshot also catches a difference in another
    // field, such as a name.
    EXPECT_TRUE(unchanged());
}

TEST_P(OptimisticChange, KeepsTheChangeWhenTheServerAgrees)
{
    const OptimisticCase& c = GetParam();
    runTask(c.change(stores));
    EXPECT_EQ(c.shown(stores), c.optimistic);
    // The GET sum below adds up all three list paths, so it holds for whichever list SetUp loaded.
    EXPECT_EQ(peer.count(c.method, c.path), 1);
    // Only the first load asked for the list: a change reloads nothing.
    EXPECT_EQ(peer.count(u"GET"_s, u"/api/user-templates"_s) + peer.count(u"GET"_s, u"/api/dictionary/entries"_s) +
                  peer.count(u"GET"_s, u"/api/dictionary/packs"_s),
              1);
}

TEST_P(OptimisticChange, LeavesTheListOfAReloadThatLandedBeforeTheRefusal)
{
    const OptimisticCase& c = GetParam();
    peer.hold(c.path);
    QCoro::Task<void> change = c.change(stores);
    // From here the request is known to wait at the peer, so the reload below is sure to land
    // before the answer to the change.
    ASSERT_TRUE(peer.awaitHeld(1));

    // Meanwhile the list gained an item elsewhere; the reload shows the
    // server's state, without the change that is still waiting.
    QJsonArray grown = c.served;
    // Works on a copy, since the case is const and shared by the tests.
    grown.append(c.added);
    peer.setLists({{c.key, grown}});
    // Set while the request is already held: the refusal reaches the change once the peer lets go
    // of it.
    peer.fail(c.method, c.path);
    runTask(c.reload(stores));
    // Taken after the reload, because this is the list that must survive. In the first case,
    // putting back the list from before the change would show "a,b,c" and lose z.
    const Snapshot reloaded = c.snapshot(stores);
    EXPECT_EQ(c.shown(stores), c.reloaded);

    peer.release();
    EXPECT_TRUE(refused(std::move(change)));
    EXPECT_TRUE(reloaded());
}

// The case names become part of the test names, so they have to be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(EveryOptimisticChange, OptimisticChange, ::testing::ValuesIn(optimisticCases),
                         [](const ::testing::TestParamInfo<OptimisticCase>& info) { return std::string(info.param.name); });

TEST(OptimisticChanges, TwoOverlappingChangesUndoOnlyTheRefusedOne)
{
    StoresPeer peer;
    StoreBundle stores(*peer.client);
    peer.setLists({{u"userTemplates"_s,
                    QJsonArray{StoreItems::userTemplate(u"a"_s, u"Agenda"_s), StoreItems::userTemplate(u"b"_s, u"Beslutning"_s),
                               StoreItems::userTemplate(u"c"_s, u"Coaching"_s)}}});
    runTask(stores.templates.refreshUserTemplates());

    // The first favourite waits at the server and is then refused; the
    // second, made meanwhile, is accepted and must stay.
    peer.hold(u"/api/user-templates/b"_s);
    peer.fail(u"PATCH"_s, u"/api/user-templates/b"_s);
    QCoro::Task<void> first = stores.templates.setFavorite(u"b"_s, true);
    ASSERT_TRUE(peer.awaitHeld(1));
    // The path for c is not held, so this change runs to its end while the one for b still waits.
    runTask(stores.templates.setFavorite(u"c"_s, true));
    // Both are favourites now and rank by name among themselves: Beslutning, Coaching, then Agenda
    // without a star.
    EXPECT_EQ(shownTemplates(stores), u"b*,c*,a"_s);
    peer.release();
    EXPECT_THROW(runTask(std::move(first)), DravikClient::APIError);
    // Undoing has to touch b alone. Restoring the whole list as it was before the first change
    // would give "a,b,c" and drop the accepted star on c.
    EXPECT_EQ(shownTemplates(stores), u"c*,a,b"_s);
}

TEST(OptimisticChanges, AReloadThatShowsTheSameValueStandsWhenTheChangeIsRefused)
{
    StoresPeer peer;
    StoreBundle stores(*peer.client);
    peer.setLists({{u"userTemplates"_s, QJsonArray{StoreItems::userTemplate(u"a"_s, u"Agenda"_s),
                                                   StoreItems::userTemplate(u"b"_s, u"Beslutning"_s)}}});
    runTask(stores.templates.refreshUserTemplates());

    // Favourited elsewhere while this client's own request waits and is
    // then refused: the reload's favourite is the server's, not ours to undo.
    peer.hold(u"/api/user-templates/b"_s);
    QCoro::Task<void> change = stores.templates.setFavorite(u"b"_s, true);
    ASSERT_TRUE(peer.awaitHeld(1));
    peer.setLists({{u"userTemplates"_s, QJsonArray{StoreItems::userTemplate(u"a"_s, u"Agenda"_s),
                                                   StoreItems::userTemplate(u"b"_s, u"Beslutning"_s, true)}}});
    // Fails the PATCH alone, so the reload on the next line still gets its list.
    peer.fail(u"PATCH"_s, u"/api/user-templates/b"_s);
    runTask(stores.templates.refreshUserTemplates());
    peer.release();
    EXPECT_THROW(runTask(std::move(change)), DravikClient::APIError);
    // The flag was true from the change and is true from the reload, so comparing values cannot
    // tell whose it is; the refusal still has to leave b starred.
    EXPECT_EQ(shownTemplates(stores), u"b*,a"_s);
}

TEST(OptimisticChanges, AnEnabledEntryBecomesTheServersVersion)
{
    StoresPeer peer;
    StoreBundle stores(*peer.client);
    peer.setLists({{u"entries"_s, QJsonArray{StoreItems::entry(u"e1"_s, u"Orvane"_s)}}});
    runTask(stores.dictionary.refreshEntries());
    // Starts without a time stamp, so one found later must have come with the answer to the
    // change.
    ASSERT_FALSE(stores.dictionary.entries().first().updatedAt);

    runTask(stores.dictionary.setEntryEnabled(u"e1"_s, false));
    EXPECT_FALSE(stores.dictionary.entries().first().isEnabled);
    // Shows that the entry took over the server's fields, not just the flag that was flipped
    // locally.
    EXPECT_TRUE(stores.dictionary.entries().first().updatedAt);
    const QJsonArray requests = peer.requests();
    // The load came first, so the last request is the change; its body holds the changed field and
    // nothing else.
    EXPECT_EQ(requests.last().toObject().value(u"body"_s).toObject(), (QJsonObject{{u"is_enabled"_s, false}}));
}

TEST(OptimisticChanges, AnUnknownIdStillSendsTheRequestAndChangesNothingHere)
{
    StoresPeer peer;
    StoreBundle stores(*peer.client);
    peer.setLists({{u"userTemplates"_s, QJsonArray{StoreItems::userTemplate(u"a"_s, u"Agenda"_s)}}});
    runTask(stores.templates.refreshUserTemplates());
    // Nothing in the list has the id, so there is nothing to show early and nothing to put back.
    const Snapshot unchanged = templatesSnapshot(stores);

    // The peer knows no such template either and answers 404.
    EXPECT_THROW(runTask(stores.templates.setFavorite(u"gone"_s, true)), DravikClient::APIError);
    EXPECT_EQ(peer.count(u"PATCH"_s, u"/api/user-templates/gone"_s), 1);
    EXPECT_TRUE(unchanged());
}

/*
 * Puts the lists of the template, routine and dictionary stores through the same load-state
 * checks, with ListCase describing each list as data and functions. The fixture serves numbered
 * rows under the case's key; the tests then refresh, retry or reset and compare the ListLoadState
 * that results. Late answers are staged in a fixed order: hold the path, start the load, wait
 * until the peer holds it, reset or switch organisation, release, and run the load to its end. A
 * last test does this across two organisations with all stores together.
 */
#include "OrvaneAppCore/Session/OrgScopedReload.h"

#include "StoreBundle.h"
#include "StoreItems.h"
#include "StoresPeer.h"
#include "support/RunTask.h"

#include <gtest/gtest.h>

#include <array>
#include <ostream>

using namespace orvane;
using namespace orvane::test;
using namespace Qt::StringLiterals;

namespace {

using Stores = StoreBundle;

// One list of one store: where the peer keeps it and how the store loads it.
struct ListCase {
    // Becomes part of the GoogleTest test name, so it may hold only letters, digits and
    // underscores.
    const char* name;
    QString key;
    // Has to match the request path exactly as the peer sees it, since fail and hold pick requests
    // by it.
    QString path;
    // Plain function pointers, so the lambdas in listCases cannot capture anything and get the
    // stores as an argument.
    QJsonObject (*item)(int n);
    QCoro::Task<void> (*refresh)(Stores&);
    QCoro::Task<void> (*retry)(Stores&);
    void (*reset)(Stores&);
    ListLoadState (*state)(const Stores&);
};

QString nth(const char* prefix, int n)
{
    return QString::fromLatin1(prefix) + QString::number(n);
}

// Without this GoogleTest would print the case as raw bytes.
void PrintTo(const ListCase& c, std::ostream* out)
{
    *out << c.name;
}

// One more entry here runs a new list through every StoreLoadStates test. Lists of the same store
// name the same reset, because it clears all of them.
const std::array listCases{
    ListCase{"UserTemplates", u"userTemplates"_s, u"/api/user-templates"_s,
             [](int n) { return StoreItems::userTemplate(nth("t-", n), nth("Mal ", n)); },
             [](Stores& s) { return s.templates.refreshUserTemplates(); },
             [](Stores& s) { return s.templates.retryUserTemplates(); }, [](Stores& s) { s.templates.reset(); },
             [](const Stores& s) { return s.templates.userLoadState(); }},
    ListCase{"Library", u"library"_s, u"/api/template-library"_s,
             [](int n) { return StoreItems::libraryTemplate(nth("l-", n), nth("Bibliotek ", n)); },
             [](Stores& s) { return s.templates.refreshLibrary(); }, [](Stores& s) { return s.templates.retryLibrary(); },
             [](Stores& s) { s.templates.reset(); }, [](const Stores& s) { return s.templates.libraryLoadState(); }},
    ListCase{"Routines", u"routines"_s, u"/api/routines"_s,
             [](int n) { return StoreItems::routine(nth("r-", n), nth("Rutine ", n)); },
             [](Stores& s) { return s.routines.refresh(); }, [](Stores& s) { return s.routines.retry(); },
             [](Stores& s) { s.routines.reset(); }, [](const Stores& s) { return s.routines.loadState(); }},
    ListCase{"Entries", u"entries"_s, u"/api/dictionary/entries"_s,
             [](int n) { return StoreItems::entry(nth("e-", n), nth("ord", n)); },
             [](Stores& s) { return s.dictionary.refreshEntries(); }, [](Stores& s) { return s.dictionary.retryEntries(); },
             [](Stores& s) { s.dictionary.reset(); }, [](const Stores& s) { return s.dictionary.entriesState(); }},
    ListCase{"Packs", u"packs"_s, u"/api/dictionary/packs"_s,
             [](int n) { return StoreItems::pack(nth("p-", n), nth("Pakke ", n)); },
             [](Stores& s) { return s.dictionary.refreshPacks(); }, [](Stores& s) { return s.dictionary.retryPacks(); },
             [](Stores& s) { s.dictionary.reset(); }, [](const Stores& s) { return s.dictionary.packsState(); }},
};

class StoreLoadStates : public ::testing::TestWithParam<ListCase> {
protected:
    // Items are numbered from 1, so serve(2) sends item(1) and item(2), and serve(0) sends an
    // empty array.
    void serve(int count) const
    {
        QJsonArray items;
        for (int n = 1; n <= count; ++n)
            items.append(GetParam().item(n));
        peer.setLists({{GetParam().key, items}});
    }

    StoresPeer peer;
    Stores stores{*peer.client};
};

// The state before any load. hasEverLoaded is what tells it from a list that loaded empty, which
// is {0, true, nullopt}.
const ListLoadState skeleton{0, false, std::nullopt};

} // namespace

TEST_P(StoreLoadStates, GoFromSkeletonThroughErrorAndRetryToContentAndEmpty)
{
    const ListCase& list = GetParam();
    EXPECT_EQ(list.state(stores), skeleton);
    EXPECT_EQ(list.state(stores).presentation(), ListLoadPresentation::skeleton());

    // A first load that fails shows the error layout with the server's text.
    peer.fail(u"GET"_s, list.path);
    // The failed refresh does not throw. The failure shows only in the state, where hasEverLoaded
    // turns true although no rows came.
    runTask(list.refresh(stores));
    EXPECT_EQ(list.state(stores), (ListLoadState{0, true, StoresPeer::failureText}));
    EXPECT_EQ(list.state(stores).presentation(), ListLoadPresentation::error(StoresPeer::failureText));

    // A retry shows the skeleton again until its load ends.
    serve(2);
    // A QCoro task starts running when it is called and goes on to its first wait. The state can
    // therefore be checked here, after the retry has cleared it and before the answer is taken in.
    QCoro::Task<void> retry = list.retry(stores);
    EXPECT_EQ(list.state(stores), skeleton);
    runTask(std::move(retry));
    EXPECT_EQ(list.state(stores), (ListLoadState{2, true, std::nullopt}));
    EXPECT_EQ(list.state(stores).presentation(), ListLoadPresentation::content());

    // A failed refresh of rows shown keeps them and sets no error text.
    peer.fail(u"GET"_s, list.path);
    runTask(list.refresh(stores));
    EXPECT_EQ(list.state(stores), (ListLoadState{2, true, std::nullopt}));
    EXPECT_FALSE(list.state(stores).showsStaleBanner());

    // The failure armed above was for one request only, so this refresh succeeds and its empty
    // answer replaces the two rows.
    serve(0);
    runTask(list.refresh(stores));
    EXPECT_EQ(list.state(stores), (ListLoadState{0, true, std::nullopt}));
    EXPECT_EQ(list.state(stores).presentation(), ListLoadPresentation::empty());
}

TEST_P(StoreLoadStates, ASuccessfulLoadClearsTheErrorOfAnEarlierOne)
{
    const ListCase& list = GetParam();
    peer.fail(u"GET"_s, list.path);
    runTask(list.refresh(stores));
    serve(1);
    runTask(list.refresh(stores));
    EXPECT_EQ(list.state(stores), (ListLoadState{1, true, std::nullopt}));
}

TEST_P(StoreLoadStates, ALoadThatEndsAfterAResetChangesNothing)
{
    const ListCase& list = GetParam();
    // Both rounds use the same stores; the reset in the first brings them back to the skeleton for
    // the second.
    for (const bool answerFails : {false, true}) {
        SCOPED_TRACE(answerFails ? "failing answer" : "answer with rows");
        serve(2);
        if (answerFails)
            peer.fail(u"GET"_s, list.path);
        // Must come before the refresh, or the answer could arrive ahead of the reset.
        peer.hold(list.path);
        QCoro::Task<void> load = list.refresh(stores);
        // Makes sure the request has reached the peer, so that the reset really falls in the
        // middle of a load.
        ASSERT_TRUE(peer.awaitHeld(1));
        list.reset(stores);
        peer.release();
        runTask(std::move(load));
        EXPECT_EQ(list.state(stores), skeleton);
    }
}

INSTANTIATE_TEST_SUITE_P(EveryList, StoreLoadStates, ::testing::ValuesIn(listCases),
                         [](const ::testing::TestParamInfo<ListCase>& info) { return std::string(info.param.name); });

TEST(OrganisationSwitch, ShowsOnlyTheNewOrganisationsListsAndDropsTheOldOrganisationsLateLoad)
{
    StoresPeer peer;
    Stores stores(*peer.client);
    // Both organisations are filled before anything loads, and the ids carry the organisation, as
    // in "r-org-a", so a row shows whose it is.
    for (const QString& org : {StoresPeer::orgA, StoresPeer::orgB}) {
        peer.setLists({{u"routines"_s, QJsonArray{StoreItems::routine(u"r-"_s + org, u"Rutine "_s + org)}},
                       {u"userTemplates"_s, QJsonArray{StoreItems::userTemplate(u"t-"_s + org, u"Mal "_s + org)}},
                       {u"entries"_s, QJsonArray{StoreItems::entry(u"e-"_s + org, org)}},
                       {u"packs"_s, QJsonArray{StoreItems::pack(u"p-"_s + org, org)}}},
                      org);
    }
    runTask(OrgScopedReload::run({&stores.routines, &stores.templates, &stores.dictionary}));
    // value(0) gives a default routine when the list is empty, so a failed load fails the check
    // instead of crashing.
    EXPECT_EQ(stores.routines.routines().value(0).id, u"r-org-a"_s);

    // A refresh of organisation A still under way when B becomes active.
    peer.hold(u"/api/routines"_s, StoresPeer::orgA);
    // Started while A is active and left waiting. Only A's requests for this path are held, so B's
    // reload can pass.
    QCoro::Task<void> late = stores.routines.refresh();
    ASSERT_TRUE(peer.awaitHeld(1));
    peer.client->setActiveOrganisationID(StoresPeer::orgB);
    runTask(OrgScopedReload::run({&stores.routines, &stores.templates, &stores.dictionary}));
    // B's lists are complete by now, so A's answer arrives last and would overwrite B's routines
    // if the store accepted it.
    peer.release();
    runTask(std::move(late));

    ASSERT_EQ(stores.routines.routines().size(), 1);
    EXPECT_EQ(stores.routines.routines().first().id, u"r-org-b"_s);
    ASSERT_EQ(stores.templates.userTemplates().size(), 1);
    EXPECT_EQ(stores.templates.userTemplates().first().id, u"t-org-b"_s);
    ASSERT_EQ(stores.dictionary.entries().size(), 1);
    EXPECT_EQ(stores.dictionary.entries().first().id, u"e-org-b"_s);
    ASSERT_EQ(stores.dictionary.packs().size(), 1);
    EXPECT_EQ(stores.dictionary.packs().first().id, u"p-org-b"_s);
    // The library is not part of the organisation reload, so it has still never loaded.
    EXPECT_EQ(stores.templates.libraryLoadState(), skeleton);
}

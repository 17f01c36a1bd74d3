/*
 * Checks what TemplatesStore does beyond the shared load states: filtering and ordering the user's
 * templates, leaving the library as served, logging, change signals, and the reloads that follow
 * an addition. The stores come from a StoreBundle, whose log list the tests read, and the peer's
 * record of requests shows what was asked and in which order. Loads report failures through the
 * log, while addToCollection throws them to its caller.
 */
#include "StoreBundle.h"
#include "StoreItems.h"
#include "StoresPeer.h"
#include "support/RunTask.h"
#include "support/SignalCount.h"

#include <QStringList>

#include <gtest/gtest.h>

using namespace orvane;
using namespace orvane::test;
using namespace Qt::StringLiterals;

namespace {

// Keeps the order of the list, so comparing ids checks sorting and filtering at once.
QStringList idsOf(const QList<UserTemplate>& templates)
{
    QStringList ids;
    for (const UserTemplate& t : templates)
        ids << t.id;
    return ids;
}

QStringList idsOf(const QList<LibraryTemplate>& templates)
{
    QStringList ids;
    for (const LibraryTemplate& t : templates)
        ids << t.id;
    return ids;
}

class TemplatesStoreTest : public ::testing::Test {
protected:
    StoresPeer peer;
    StoreBundle stores{*peer.client};
    // A shorthand into stores, so it has to be declared after it.
    TemplatesStore& templates = stores.templates;
};

} // namespace

TEST_F(TemplatesStoreTest, KeepsTheTemplatesThatTakeARecordingInDisplayOrderAndLogsBothCounts)
{
    QJsonObject used = StoreItems::userTemplate(u"used"_s, u"Oppfølging"_s);
    used.insert(u"last_used_at"_s, u"2026-03-01T10:00:00Z"_s);
    // Of the six, "doc" and "text" drop out because they do not take audio, even though "doc" is a
    // favourite. "any" stays because an empty list of types means no restriction, and "fav" stays
    // because the type is matched without regard to case.
    peer.setLists({{u"userTemplates"_s, QJsonArray{StoreItems::userTemplate(u"doc"_s, u"Dokument"_s, true, {u"document"_s}),
                                                   StoreItems::userTemplate(u"plain"_s, u"Agenda"_s),
                                                   StoreItems::userTemplate(u"any"_s, u"Alt mulig"_s, false, {}), used,
                                                   StoreItems::userTemplate(u"fav"_s, u"Zebra"_s, true, {u"AUDIO"_s, u"text"_s}),
                                                   StoreItems::userTemplate(u"text"_s, u"Tekst"_s, false, {u"text"_s})}}});
    runTask(templates.refreshUserTemplates());

    // The favourite leads in spite of its name "Zebra", then comes the one with a last use, then
    // the unused ones with "Agenda" before "Alt mulig".
    EXPECT_EQ(idsOf(templates.userTemplates()), (QStringList{u"fav"_s, u"used"_s, u"plain"_s, u"any"_s}));
    // The first number counts the answer before the filter, the second what is left after it.
    EXPECT_EQ(stores.log, QStringList{u"fetched 6 templates (4 audio-compatible)"_s});
}

TEST_F(TemplatesStoreTest, LogsAnEmptyAnswerAndEveryFailedLoad)
{
    // The peer has no templates yet, so this is a successful load of nothing and is logged like
    // any other.
    runTask(templates.refreshUserTemplates());
    peer.fail(u"GET"_s, u"/api/user-templates"_s);
    runTask(templates.refreshUserTemplates());
    peer.fail(u"GET"_s, u"/api/template-library"_s, 503);
    runTask(templates.refreshLibrary());

    // Stops the test here if a line is missing, since at() below needs all three.
    ASSERT_EQ(stores.log.size(), 3);
    EXPECT_EQ(stores.log.at(0), u"fetched 0 templates (0 audio-compatible)"_s);
    // Only the start is compared; what follows the status is left open.
    EXPECT_TRUE(stores.log.at(1).startsWith(u"listTemplates failed: HTTP 500: "_s)) << stores.log.at(1).toStdString();
    EXPECT_TRUE(stores.log.at(2).startsWith(u"listLibraryTemplates failed: HTTP 503: "_s)) << stores.log.at(2).toStdString();
}

TEST_F(TemplatesStoreTest, TheLibraryKeepsTheServersOrderAndEveryInputType)
{
    peer.setLists({{u"library"_s, QJsonArray{StoreItems::libraryTemplate(u"z"_s, u"Zebra"_s, {u"document"_s}),
                                             StoreItems::libraryTemplate(u"a"_s, u"Agenda"_s)}}});
    runTask(templates.refreshLibrary());
    // Neither sorted by name nor filtered: "Zebra" stays first although it takes only documents.
    EXPECT_EQ(idsOf(templates.libraryTemplates()), (QStringList{u"z"_s, u"a"_s}));
    // A library load that succeeds writes no line, unlike one of the user's templates.
    EXPECT_TRUE(stores.log.isEmpty());
}

TEST_F(TemplatesStoreTest, AnnouncesEveryWriteOfTheListEvenOfAnEqualOne)
{
    peer.setLists({{u"userTemplates"_s, QJsonArray{StoreItems::userTemplate(u"a"_s, u"Agenda"_s)}}});
    runTask(templates.refreshUserTemplates());
    // The counters start after the first load, so they see only the second, which brings the same
    // list.
    const SignalCount list(&templates, &TemplatesStore::userTemplatesChanged);
    const SignalCount loaded(&templates, &TemplatesStore::userHasEverLoadedChanged);
    runTask(templates.refreshUserTemplates());
    EXPECT_EQ(list.count(), 1);
    // The flag was already true, and it is announced only when it changes.
    EXPECT_EQ(loaded.count(), 0);
}

TEST_F(TemplatesStoreTest, AddingALibraryTemplateReloadsTheUserTemplatesThenTheLibrary)
{
    peer.setLists({{u"library"_s, QJsonArray{StoreItems::libraryTemplate(u"l-1"_s, u"Styremøte"_s)}}});
    // The peer turns the library item into a user template, so both lists are out of date after
    // the POST and are fetched again.
    runTask(templates.addToCollection(u"l-1"_s));

    ASSERT_EQ(templates.userTemplates().size(), 1);
    EXPECT_EQ(templates.userTemplates().first().name, u"Styremøte"_s);
    EXPECT_TRUE(templates.libraryTemplates().first().isInCollection);
    QStringList asked;
    for (const QJsonValue request : peer.requests())
        asked << request[u"method"_s].toString() + u" "_s + request[u"path"_s].toString();
    // The exact list also rules out further requests, and its order shows that the reloads follow
    // the POST.
    EXPECT_EQ(asked, (QStringList{u"POST /api/template-library/l-1/add"_s, u"GET /api/user-templates"_s,
                                  u"GET /api/template-library"_s}));
}

TEST_F(TemplatesStoreTest, AFailedAddThrowsAndReloadsNothing)
{
    peer.fail(u"POST"_s, u"/api/template-library/l-1/add"_s);
    EXPECT_THROW(runTask(templates.addToCollection(u"l-1"_s)), DravikClient::APIError);
    EXPECT_EQ(peer.requests().size(), 1);
    // A failed load would set these flags as well, so false means that neither load was even
    // tried.
    EXPECT_FALSE(templates.userHasEverLoaded());
    EXPECT_FALSE(templates.libraryHasEverLoaded());
}

TEST_F(TemplatesStoreTest, AResetEmptiesBothListsAndShowsTheSkeleton)
{
    peer.setLists({{u"userTemplates"_s, QJsonArray{StoreItems::userTemplate(u"a"_s, u"Agenda"_s)}},
                   {u"library"_s, QJsonArray{StoreItems::libraryTemplate(u"l"_s, u"Bibliotek"_s)}}});
    runTask(templates.refreshUserTemplates());
    runTask(templates.refreshLibrary());
    templates.reset();
    EXPECT_EQ(templates.userLoadState(), (ListLoadState{0, false, std::nullopt}));
    EXPECT_EQ(templates.libraryLoadState(), (ListLoadState{0, false, std::nullopt}));
    // The model that views use has to be emptied along with the list.
    EXPECT_EQ(templates.userTemplatesModel()->rowCount(), 0);
}

TEST_F(TemplatesStoreTest, TheOrganisationReloadLoadsTheUserTemplatesOnly)
{
    runTask(templates.refreshForActiveOrg());
    EXPECT_EQ(peer.count(u"GET"_s, u"/api/user-templates"_s), 1);
    // The library is loaded only by its own refresh or after an addition.
    EXPECT_EQ(peer.count(u"GET"_s, u"/api/template-library"_s), 0);
}

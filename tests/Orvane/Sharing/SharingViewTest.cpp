/*
 * Runs the sharing panel and the shared-with-me pane in QML windows against a local peer server,
 * and compares what the model says, what the window draws and what the peer has recorded. A test
 * first sets the peer's answers through the fixture's app, then builds a model on the app's own
 * model, then a window on that model, so that the window is destroyed first. Answers arrive
 * asynchronously, so steps wait on a condition before they check, and "asks nothing" is shown by
 * counting requests. The session revision ties the views together: a successful change moves it,
 * and an open panel reads again when it moves.
 */
#include "NotesList/NotesHistoryModel.h"
#include "Sharing/SharePanelModel.h"
#include "Sharing/SharedNoteDetailModel.h"
#include "Sharing/SharedWithMeModel.h"

#include "../NotesList/PaneWindow.h"
#include "../NotesList/SignedInApp.h"
#include "support/RunTask.h"
#include "support/ViewShots.h"

#include <QAbstractItemModelTester>
#include <QClipboard>
#include <QFile>
#include <QJsonArray>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <QPointer>

#include <gtest/gtest.h>

#include <array>

// The QML modules are linked statically, so their plugins have to be named here. Without the
// import nothing refers to them and the engine may not find the module when a window loads its
// file.
Q_IMPORT_QML_PLUGIN(OrvaneDesignPlugin)
Q_IMPORT_QML_PLUGIN(Orvane_MarkdownPlugin)
Q_IMPORT_QML_PLUGIN(Orvane_SharingPlugin)
Q_IMPORT_QML_PLUGIN(Orvane_NotesListPlugin)

using namespace orvane;
using namespace orvane::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Builds the property map a window is given, with the model under the name its QML file expects,
// such as "share" for the panel and "shared" for the pane.
QVariantMap handing(const char* name, QObject* model)
{
    // The models are locals of a test or children of a C++ object. Explicit C++ ownership keeps
    // the QML garbage collector from deleting one that the test still uses.
    QQmlEngine::setObjectOwnership(model, QQmlEngine::CppOwnership);
    return QVariantMap{{QString::fromLatin1(name), QVariant::fromValue(model)}};
}

// A row that an answer adds is laid out with the next frame; until then it
// sits at the top of its column, over what a click is meant for.
void clickDrawn(PaneWindow& window, QQuickItem* item)
{
    // Only an expectation, so a frame that fails to settle is recorded and the click is still
    // tried.
    EXPECT_FALSE(settledFrame(window.window()).isNull());
    window.click(item);
}

// One entry of the peer's answer to a target search. The type is "user", "group" or "email" in
// these tests.
QJsonObject target(const QString& type, const QString& id, const QString& name, const QString& email = {})
{
    QJsonObject t{{u"type"_s, type}, {u"id"_s, id}, {u"name"_s, name}};
    // Without an address the key is left out altogether, not sent as an empty string.
    if (!email.isEmpty())
        t.insert(u"email"_s, email);
    return t;
}

// The organisation's sharing settings as the peer serves them. The three flags vary between tests;
// the default permission stays "view_note".
QJsonObject policy(bool publicLinks, bool externalEmail, bool internal)
{
    return QJsonObject{{u"allow_public_links"_s, publicLinks},
                       {u"allow_external_email"_s, externalEmail},
                       {u"allow_internal_sharing"_s, internal},
                       {u"default_internal_permission"_s, u"view_note"_s}};
}

// One share as the peer lists it. An empty target ID or token becomes JSON null, and the target's
// name is null with its ID, so share("o-1", "organisation") has neither target nor link. The
// expiry starts as null, meaning none; a test that needs one overwrites it.
QJsonObject share(const QString& id, const QString& type, const QString& targetID = {}, const QString& token = {})
{
    return QJsonObject{{u"id"_s, id},
                       {u"target_type"_s, type},
                       {u"target_id"_s, targetID.isEmpty() ? QJsonValue() : QJsonValue(targetID)},
                       {u"target_name"_s, targetID.isEmpty() ? QJsonValue() : QJsonValue(u"Kari Nordmann"_s)},
                       {u"token"_s, token.isEmpty() ? QJsonValue() : QJsonValue(token)},
                       {u"expires_at"_s, QJsonValue()},
                       {u"permission"_s, u"view_note"_s}};
}

// One entry of the shared-with-me list. The session ID is derived from the note's, so "n-1"
// belongs to session "s-n-1", and the time is two hours before now so that it never lies in the
// future.
QJsonObject sharedNote(const QString& id, const QString& sessionTitle, const QString& noteTitle, const QString& type,
                       const QString& by)
{
    return QJsonObject{{u"note_id"_s, id},
                       {u"note_title"_s, noteTitle},
                       {u"session_id"_s, u"s-"_s + id},
                       {u"session_title"_s, sessionTitle},
                       {u"share_type"_s, type},
                       {u"shared_by_name"_s, by},
                       {u"shared_at"_s, QDateTime::currentDateTimeUtc().addSecs(-7200).toString(Qt::ISODate)}};
}

// Gives each test a signed-in app with one session that holds one finalized note, together with
// helpers that read the peer's side. Models made in a test body refer to the app's model; being
// locals, they are gone before the fixture destroys it.
class SharingViewTest : public ::testing::Test {
protected:
    SharingViewTest()
    {
        // The notes go in as objects, but the peer's answer names them by ID, which is why the
        // first entry is read as a string below. The wait that ends the constructor is an EXPECT,
        // since the ASSERT macros return and cannot stand in a constructor.
        const QJsonObject planted = app.plantSession(
            QJsonObject{{u"title"_s, u"Styremøte"_s}, {u"notes"_s, QJsonArray{QJsonObject{{u"status"_s, u"finalized"_s}}}}});
        sessionID = planted.value(u"id"_s).toString();
        noteID = planted.value(u"notes"_s).toArray().first().toString();
        // The revision moves once when the organisation is ready and once
        // when the live feed connects (it announces every topic then), and
        // an open panel reads again at each move: the feed connects first,
        // so that a test knows what its panel reads.
        EXPECT_TRUE(waitUntil([&] { return app.model().sessionsRevision() >= 2; }));
    }

    // The requests of that method and path that the peer has received.
    int requestsAtPeer(const QString& method, const QString& path) const
    {
        // The count runs from the start of the test, and method and path must match exactly. Tests
        // that cannot start from zero take a count beforehand and compare the difference.
        int count = 0;
        for (const QJsonValue r : app.server.controlGet(u"/__lists"_s).object().value(u"requests"_s).toArray())
            count += r[u"method"_s].toString() == method && r[u"path"_s].toString() == path ? 1 : 0;
        return count;
    }

    // The path for reading and adding shares. Removing one adds "/" and the share's ID.
    QString sharesPath() const { return u"/api/notes/"_s + noteID + u"/shares"_s; }
    static inline const QString policyPath = u"/api/organisations/current/settings/sharing"_s;

    // The peer keeps its shares by note ID. A note with no entry gives an empty array, the same as
    // a note with nothing shared.
    QJsonArray sharesAtPeer() const { return app.lists().value(u"shares"_s).toObject().value(noteID).toArray(); }

    // Gives the first share of that type, or nothing. Each call asks the peer anew, so it can be
    // polled in a wait, and two calls in a row may see different states.
    std::optional<QJsonObject> shareAtPeer(const QString& type) const
    {
        for (const QJsonValue s : sharesAtPeer()) {
            if (s.toObject().value(u"target_type"_s).toString() == type)
                return s.toObject();
        }
        return std::nullopt;
    }

    SignedInApp app;
    QString sessionID;
    QString noteID;
};

} // namespace

// Walks one panel through a whole life: a colleague, an outside address, a public link with an
// expiry, then the removal of the link and the colleague. The steps build on each other, and the
// notes list opened midway has to follow the last ones.
TEST_F(SharingViewTest, SharingWithAColleagueAnAddressAndAPublicLinkReachesThePeerAndTheRowShowsIt)
{
    // The policy allows everything, so no switch or search result is held back by it. The "email"
    // target stands for a person outside the organisation.
    app.setLists(
        QJsonObject{{u"targets"_s, QJsonArray{target(u"user"_s, u"u-7"_s, u"Kari Nordmann"_s, u"kari@fjord.no"_s),
                                              target(u"group"_s, u"g-1"_s, u"Ledelsen"_s),
                                              target(u"email"_s, u"ola@ekstern.no"_s, u"ola@ekstern.no"_s, u"ola@ekstern.no"_s)}},
                    {u"policy"_s, policy(true, true, true)}});
    SharePanelModel panel(app.model(), noteID);
    PaneWindow window(u"Orvane/Sharing/SharePanel.qml"_s, handing("share", &panel), QSize(340, 560));
    ASSERT_EQ(window.failure(), QString());
    // The shares and the policy come from separate requests, so both are waited for before the
    // first screenshot.
    ASSERT_TRUE(waitUntil([&] { return panel.loaded() && panel.policy().has_value(); }));
    EXPECT_TRUE(window.shows(u"Del notatet"_s));
    EXPECT_FALSE(window.shows(u"Har tilgang"_s));
    writeViewShots(window.window(), u"sharepanel-unshared"_s, {{u"panel"_s, QSize(340, 560)}}, TextLayoutCheck::on);

    // A colleague, found by typing, then chosen with a click.
    clickDrawn(window, window.item(u"shareSearch"_s));
    window.type(u"kari"_s);
    ASSERT_TRUE(waitUntil([&] { return window.item(u"target-u-7"_s) != nullptr; }));
    EXPECT_TRUE(window.shows(u"kari@fjord.no"_s));
    clickDrawn(window, window.item(u"target-u-7"_s));
    // The peer has the share before the panel has read its list back, so the wait also needs the
    // panel to be idle. Checking the peer alone would let the next step start in the middle of the
    // change.
    ASSERT_TRUE(waitUntil([&] { return shareAtPeer(u"user"_s).has_value() && !panel.busy(); }));
    EXPECT_EQ(shareAtPeer(u"user"_s)->value(u"target_id"_s).toString(), u"u-7"_s);
    // Sharing with a target empties the search field, which is why the next search can be typed
    // without clearing it first.
    EXPECT_TRUE(panel.searchText().isEmpty());
    ASSERT_TRUE(waitUntil([&] { return window.shows(u"Har tilgang"_s) && window.shows(u"Kari Nordmann"_s); }));

    // An address outside the organisation is offered and shared with, and
    // then shows nowhere in the panel.
    clickDrawn(window, window.item(u"shareSearch"_s));
    window.type(u"ola"_s);
    ASSERT_TRUE(waitUntil([&] { return window.item(u"target-ola@ekstern.no"_s) != nullptr; }));
    clickDrawn(window, window.item(u"target-ola@ekstern.no"_s));
    ASSERT_TRUE(waitUntil([&] { return shareAtPeer(u"email"_s).has_value() && !panel.busy(); }));
    // Row names are built from the share's ID, not the target's, so both IDs are fetched from the
    // peer before the rows are looked up.
    const QString emailShare = shareAtPeer(u"email"_s)->value(u"id"_s).toString();
    const QString userShare = shareAtPeer(u"user"_s)->value(u"id"_s).toString();
    // The model holds both shares, while people() and the drawn rows leave out the address: two
    // shares, one person.
    ASSERT_TRUE(waitUntil([&] { return panel.shares().size() == 2; }));
    EXPECT_EQ(window.item(u"person-"_s + emailShare), nullptr);
    EXPECT_NE(window.item(u"person-"_s + userShare), nullptr);
    EXPECT_FALSE(window.shows(u"ola@ekstern.no"_s));
    EXPECT_EQ(panel.people().size(), 1);
    EXPECT_TRUE(panel.errorMessageText().isEmpty());

    // A public link with a week's expiry.
    window.click(window.item(u"publicSwitch"_s));
    ASSERT_TRUE(waitUntil([&] { return shareAtPeer(u"public"_s).has_value() && !panel.busy(); }));
    // The link's text and the expiry row come from the list read back after the change, so they
    // are waited for apart from the peer's share.
    ASSERT_TRUE(waitUntil([&] { return panel.showsExpiryRow() && !panel.publicLinkText().isEmpty(); }));
    EXPECT_TRUE(panel.publicLinkText().startsWith(u"http://127.0.0.1/s/"_s)) << panel.publicLinkText().toStdString();
    QQuickItem* expiry = window.item(u"expiryPicker"_s);
    ASSERT_TRUE(expiry);
    window.click(expiry);
    // The picker stands at "Aldri", index 0, when it opens. One step down reaches index 1, the
    // week, and Return chooses it.
    window.key(Qt::Key_Down);
    window.key(Qt::Key_Return);
    // A new public link has a null expiry, so a value there shows that the picker's choice has
    // reached the peer.
    ASSERT_TRUE(waitUntil([&] { return !shareAtPeer(u"public"_s)->value(u"expires_at"_s).isNull() && !panel.busy(); }));
    const QDateTime expires = QDateTime::fromString(shareAtPeer(u"public"_s)->value(u"expires_at"_s).toString(), Qt::ISODate);
    // daysTo counts changes of date and not spans of 24 hours, and the clock has moved since the
    // choice was made. The tolerance of one day accepts 6 to 8.
    EXPECT_NEAR(double(QDateTime::currentDateTimeUtc().daysTo(expires)), 7.0, 1.0);
    ASSERT_TRUE(waitUntil([&] { return panel.expiryIndex() == 1; }));
    window.click(window.text(u"Kopier"_s));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), panel.publicLinkText());
    EXPECT_TRUE(window.shows(u"Kopiert!"_s));
    writeViewShots(window.window(), u"sharepanel"_s, {{u"panel"_s, QSize(340, 560)}}, TextLayoutCheck::on);

    // The notes list marks the session as public and shared.
    NotesHistoryModel notes(app.model());
    PaneWindow list(u"Orvane/NotesList/NotesHistoryPane.qml"_s, handing("notes", &notes), smallWindow.size);
    ASSERT_EQ(list.failure(), QString());
    ASSERT_TRUE(waitUntil([&] { return notes.hasLoaded() && !notes.sessions().isEmpty(); }));
    EXPECT_TRUE(notes.sessions().first().isPublic);
    EXPECT_TRUE(notes.sessions().first().isSharedInternally);
    // Finds a mark by its symbol: "globe" for the public link and "person.2" for the other label.
    // An item without width does not count, since it takes up no room in the row.
    auto icon = [&list](const QString& label) {
        return list.find([&label](QQuickItem* item) {
            return item->property("name").toString() == (label == u"Offentlig lenke" ? u"globe"_s : u"person.2"_s) &&
                   item->width() > 0;
        });
    };
    EXPECT_TRUE(waitUntil([&] { return icon(u"Offentlig lenke"_s) && icon(u"Delt internt"_s); }));
    writeViewShots(list.window(), u"noteslist-shared"_s, {smallWindow, largeWindow}, TextLayoutCheck::on);

    // Revoking the link and the colleague; the row loses its globe, and the
    // address keeps it shared.
    window.click(window.item(u"publicSwitch"_s));
    ASSERT_TRUE(waitUntil([&] { return !shareAtPeer(u"public"_s).has_value() && !panel.busy(); }));
    window.click(window.item(u"remove-"_s + userShare));
    ASSERT_TRUE(waitUntil([&] { return !shareAtPeer(u"user"_s).has_value() && !panel.busy(); }));
    // hasLoaded is checked first because the list is read again when the revision moves, and the
    // first session is only looked at once that read is done.
    ASSERT_TRUE(waitUntil([&] { return notes.hasLoaded() && !notes.sessions().first().isPublic; }));
    EXPECT_TRUE(notes.sessions().first().isSharedInternally);
}

// Takes the panel through a table of policies and shares, then through changes that fail at
// different points, and ends with one that succeeds. The failure rows share a single panel and the
// peer's state, so their order matters.
TEST_F(SharingViewTest, ThePanelFollowsThePolicyOrAllowsBothWithoutOneAndTellsOnlyAFailedChangeAsAFailure)
{
    // An expiry two days in the past. The table expects such a link to keep its row and switch,
    // with "7 dager" as the label, not "Aldri".
    QJsonObject lapsed = share(u"p-2"_s, u"public"_s, {}, u"tok"_s);
    lapsed.insert(u"expires_at"_s, QDateTime::currentDateTimeUtc().addDays(-2).toString(Qt::ISODate));
    // One combination of policy and existing shares, with what the panel should make of it. The
    // flags are checked both on the model and on the drawn items.
    struct Case {
        const char* name;
        // The screenshot's name, for the states worth looking at.
        QString shot;
        // None: the policy's request fails.
        std::optional<QJsonObject> policy;
        QJsonArray shares;
        bool canShareInternally;
        bool showsOrgSection;
        bool showsPublicSwitch;
        bool showsExpiryRow;
        bool showsLinkRow;
        QString publicSubtitle;
        QString expiryLabel;
    };
    const QString allowed = u"Alle med lenken kan se notatet"_s;
    const QString off = u"Slått av av organisasjonen din."_s;
    const std::array cases{
        Case{"everything allowed, nothing shared", {}, policy(true, false, true), {}, true, true, true, false, false, allowed,
             u"Aldri"_s},
        Case{"no policy: both allowed", u"sharepanel-no-policy"_s, std::nullopt,
             QJsonArray{share(u"p-1"_s, u"public"_s, {}, u"tok"_s)}, true, true, true, true, true, allowed, u"Aldri"_s},
        Case{"internal sharing off", u"sharepanel-internal-off"_s, policy(true, false, false), {}, false, false, true, false,
             false, allowed, u"Aldri"_s},
        Case{"internal sharing off with an organisation share", {}, policy(true, false, false),
             QJsonArray{share(u"o-1"_s, u"organisation"_s)}, false, true, true, false, false, allowed, u"Aldri"_s},
        Case{"public links off and none made", {}, policy(false, false, true), {}, true, true, false, false, false, off,
             u"Aldri"_s},
        Case{"public links off with an existing link", u"sharepanel-public-off"_s, policy(false, false, true),
             QJsonArray{share(u"p-1"_s, u"public"_s, {}, u"tok"_s)}, true, true, false, false, false, off, u"Aldri"_s},
        Case{"a link whose expiry has passed", u"sharepanel-expired"_s, policy(true, false, true), QJsonArray{lapsed}, true,
             true, true, true, true, allowed, u"7 dager"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // When the policy's request is to fail, the peer still holds one that forbids everything.
        // If that answer were used in spite of the failure, the row would show sharing as off, the
        // opposite of what it expects.
        app.setLists(
            QJsonObject{{u"policy"_s, c.policy.value_or(policy(false, false, false))}, {u"shares"_s, QJsonObject{{noteID, c.shares}}}});
        if (!c.policy)
            app.failList(u"GET"_s, policyPath, 500, 1);
        // The cases share one peer whose request log keeps growing, so the count before the panel
        // is built is the starting point.
        const int policyAsked = requestsAtPeer(u"GET"_s, policyPath);
        SharePanelModel panel(app.model(), noteID);
        PaneWindow window(u"Orvane/Sharing/SharePanel.qml"_s, handing("share", &panel), QSize(340, 420));
        ASSERT_EQ(window.failure(), QString());
        // loaded() speaks of the shares only. In the case without a policy, policy() is empty both
        // before and after the request, so the peer's count is what shows that it was asked for.
        ASSERT_TRUE(waitUntil([&] { return panel.loaded() && requestsAtPeer(u"GET"_s, policyPath) > policyAsked; }));
        ASSERT_TRUE(waitUntil([&] { return panel.policy().has_value() == c.policy.has_value(); }));
        EXPECT_EQ(panel.canShareInternally(), c.canShareInternally);
        EXPECT_EQ(panel.showsOrgSection(), c.showsOrgSection);
        // The organisation switch is expected to be enabled whenever its section shows, so both
        // checks use the same column. This includes the row where internal sharing is off but a
        // share exists, which leaves a way to remove it.
        EXPECT_EQ(panel.orgSwitchEnabled(), c.showsOrgSection);
        EXPECT_EQ(panel.showsPublicSwitch(), c.showsPublicSwitch);
        EXPECT_EQ(panel.showsExpiryRow(), c.showsExpiryRow);
        EXPECT_EQ(panel.showsLinkRow(), c.showsLinkRow);
        EXPECT_EQ(panel.publicSubtitle(), c.publicSubtitle);
        EXPECT_EQ(panel.expiryLabel(), c.expiryLabel);
        // What a person sees.
        EXPECT_TRUE(window.shows(u"Offentlig lenke"_s));
        EXPECT_TRUE(window.shows(c.publicSubtitle));
        EXPECT_EQ(window.item(u"publicSwitch"_s)->isVisible(), c.showsPublicSwitch);
        EXPECT_EQ(window.item(u"expiryPicker"_s)->isVisible(), c.showsExpiryRow);
        EXPECT_EQ(window.item(u"publicLinkRow"_s)->isVisible(), c.showsLinkRow);
        EXPECT_EQ(window.shows(u"Intern deling er slått av av organisasjonen din."_s), !c.canShareInternally);
        if (c.showsExpiryRow) {
            EXPECT_EQ(window.item(u"expiryPicker"_s)->property("displayText").toString(), c.expiryLabel);
        }
        if (!c.shot.isEmpty())
            writeViewShots(window.window(), c.shot, {{u"panel"_s, QSize(340, 420)}}, TextLayoutCheck::on);
    }

    // A change the back-end refused, or one whose list could not be read
    // back, is told; the list is read once more (and kept when that fails
    // too), the change is not sent again and the revision stays.
    app.setLists(QJsonObject{{u"policy"_s, policy(true, false, true)}, {u"shares"_s, QJsonObject{{noteID, QJsonArray{}}}}});
    SharePanelModel panel(app.model(), noteID);
    // No window stands behind this panel, so the test itself calls appear() here and disappear()
    // at the end, the calls that open and close it.
    panel.appear();
    ASSERT_TRUE(waitUntil([&] { return panel.loaded() && panel.policy().has_value(); }));
    // A change that fails somewhere along its way. The last two fields differ when the peer has
    // made the change but the panel could not read it back.
    struct Failure {
        const char* name;
        bool switchedOn;
        // The change's own request fails.
        bool refused;
        // How many of the reads of the list that follow it fail.
        int failedReads;
        bool orgSharedAtPeer;
        bool orgSharedShown;
    };
    // Each row starts where the last one ended. The first leaves nothing shared; the second adds
    // the organisation share, loses one read and learns of it from the next; the third removes it
    // but both reads fail, so the peer has no share while the panel still shows the old list.
    const std::array failures{
        Failure{"the change is refused", true, true, 0, false, false},
        Failure{"the change is made but reading it back fails", true, false, 1, true, true},
        Failure{"the change is made and both reads fail", false, false, 2, false, true},
    };
    for (const Failure& f : failures) {
        SCOPED_TRACE(f.name);
        const int revision = app.model().sessionsRevision();
        // The path is built before the change because removing needs the ID of the share the panel
        // holds now. The third row has one only because the second row's last read succeeded.
        const QString changePath = f.switchedOn ? sharesPath() : sharesPath() + u"/"_s + panel.orgShareID();
        const QString changeMethod = f.switchedOn ? u"POST"_s : u"DELETE"_s;
        const int changesSent = requestsAtPeer(changeMethod, changePath);
        const int readsSent = requestsAtPeer(u"GET"_s, sharesPath());
        if (f.refused)
            app.failList(changeMethod, changePath);
        if (f.failedReads > 0)
            app.failList(u"GET"_s, sharesPath(), 500, f.failedReads);
        panel.setOrgShare(f.switchedOn);
        // busy() has to be set before setOrgShare returns. Otherwise the wait that follows would
        // end at once and the checks would run before any answer.
        ASSERT_TRUE(panel.busy());
        ASSERT_TRUE(waitUntil([&] { return !panel.busy(); }));
        EXPECT_EQ(panel.errorMessageText(), u"Kunne ikke oppdatere delingen – prøv igjen"_s);
        EXPECT_EQ(app.model().sessionsRevision(), revision);
        // Exactly one more request with the change, which is how a change sent twice would be
        // noticed.
        EXPECT_EQ(requestsAtPeer(changeMethod, changePath), changesSent + 1);
        // A refused change is followed by one read of the list. A change that was made is followed
        // by the read that fails and then one more, so two.
        EXPECT_EQ(requestsAtPeer(u"GET"_s, sharesPath()), readsSent + (f.refused ? 1 : 2));
        EXPECT_EQ(shareAtPeer(u"organisation"_s).has_value(), f.orgSharedAtPeer);
        EXPECT_EQ(panel.orgShared(), f.orgSharedShown);
    }

    // The next change that succeeds clears the failure, shows the list as
    // the back-end holds it and moves the revision.
    const int revision = app.model().sessionsRevision();
    panel.setPublicShare(true);
    ASSERT_TRUE(waitUntil([&] { return !panel.busy(); }));
    EXPECT_TRUE(panel.errorMessageText().isEmpty());
    // The failed changes above left the revision alone; this one moves it by exactly one, so that
    // other views read once.
    EXPECT_EQ(app.model().sessionsRevision(), revision + 1);
    EXPECT_TRUE(panel.publicShared());
    // The panel still showed the organisation share after the last failure. The list read back now
    // replaces the kept one, and the share is gone from it.
    EXPECT_FALSE(panel.orgShared());
    panel.disappear();
}

// Counts requests from the start of the test, so the expected numbers are totals: one of each when
// the panel opens, two after the revision has moved once.
TEST_F(SharingViewTest, OpeningReadsTheSharesAndThePolicyOnceAndAMovedRevisionReadsThemAgain)
{
    app.setLists(QJsonObject{{u"targets"_s, QJsonArray{target(u"group"_s, u"g-1"_s, u"Ledelsen"_s)}},
                             {u"policy"_s, policy(true, true, true)}});
    SharePanelModel panel(app.model(), noteID);
    PaneWindow window(u"Orvane/Sharing/SharePanel.qml"_s, handing("share", &panel), QSize(340, 420));
    ASSERT_EQ(window.failure(), QString());
    ASSERT_TRUE(waitUntil([&] { return panel.loaded() && panel.policy().has_value(); }));
    EXPECT_EQ(requestsAtPeer(u"GET"_s, sharesPath()), 1);
    EXPECT_EQ(requestsAtPeer(u"GET"_s, policyPath), 1);

    // What the live feed does when it reconnects, or another view after a change.
    app.model().setSessionsRevision(app.model().sessionsRevision() + 1);
    ASSERT_TRUE(waitUntil([&] { return requestsAtPeer(u"GET"_s, policyPath) == 2; }));
    // A search made afterwards reaches the peer after any read started before it.
    panel.setSearchText(u"led"_s);
    // The offered target proves that the peer has answered the later search. A surplus read
    // started by the move would be in the log by then, and the totals below would show it.
    ASSERT_TRUE(waitUntil([&] { return !panel.offeredTargets().isEmpty(); }));
    EXPECT_EQ(requestsAtPeer(u"GET"_s, sharesPath()), 2);
    EXPECT_EQ(requestsAtPeer(u"GET"_s, policyPath), 2);
}

// Follows one panel's state from being built to being destroyed, then a second one for the same
// note, to show that neither shares nor policy outlive the panel.
TEST_F(SharingViewTest, EachBuiltPanelStartsFreshWithNothingCarriedOverAndAClosedPanelReadsNothing)
{
    app.setLists(QJsonObject{{u"policy"_s, policy(false, true, true)}});
    // A QPointer turns null when its object is deleted, which lets the test see the state go away
    // with its panel.
    QPointer<SharePanelModel> first;
    {
        // A panel built: its state is made with it, and asked for again
        // while it stands, it is the same state turned to the note asked for.
        QObject built;
        // The state belongs to the object passed as the panel, so leaving this block destroys
        // both. A second call with the same object gives back the same state.
        first = SharePanelModel::forPanel(app.model(), &built, noteID);
        ASSERT_TRUE(first);
        EXPECT_EQ(SharePanelModel::forPanel(app.model(), &built, noteID), first.data());
        first->appear();
        ASSERT_TRUE(waitUntil([&] { return first->loaded() && first->policy().has_value(); }));
        // The policy here forbids public links and the one set later allows them, so a policy
        // carried over to the next panel would be seen in its switch.
        EXPECT_FALSE(first->showsPublicSwitch());
        EXPECT_EQ(requestsAtPeer(u"GET"_s, sharesPath()), 1);
        first->disappear();
        EXPECT_FALSE(first->shown());

        // Closed, it reads nothing when the revision moves.
        app.model().setSessionsRevision(app.model().sessionsRevision() + 1);
        EXPECT_EQ(requestsAtPeer(u"GET"_s, sharesPath()), 1);
    }
    // Gone with its panel.
    EXPECT_FALSE(first);

    // Shared elsewhere meanwhile; the next panel built knows nothing of the
    // last one, not even its policy, until it has read both afresh.
    app.setLists(QJsonObject{{u"policy"_s, policy(true, true, true)},
                             {u"shares"_s, QJsonObject{{noteID, QJsonArray{share(u"o-1"_s, u"organisation"_s)}}}}});
    // Declared before the window, and so destroyed after it: the state is tied to this object and
    // the window still uses it while closing.
    QObject rebuilt;
    SharePanelModel* next = SharePanelModel::forPanel(app.model(), &rebuilt, noteID);
    EXPECT_FALSE(next->loaded());
    EXPECT_FALSE(next->policy().has_value());
    EXPECT_TRUE(next->shares().isEmpty());
    PaneWindow reopened(u"Orvane/Sharing/SharePanel.qml"_s, handing("share", next), QSize(340, 420));
    ASSERT_EQ(reopened.failure(), QString());
    ASSERT_TRUE(waitUntil([&] { return next->orgShared() && next->policy().has_value(); }));
    EXPECT_TRUE(next->showsPublicSwitch());
    // The switch is a QML item that follows the model, so it may turn a little later than
    // orgShared() does and is waited for separately.
    EXPECT_TRUE(waitUntil([&] { return reopened.item(u"orgSwitch"_s)->property("checked").toBool(); }));
    // One read from the first panel and one from this one. A read by the closed panel when the
    // revision moved would make it three.
    EXPECT_EQ(requestsAtPeer(u"GET"_s, sharesPath()), 2);
    EXPECT_EQ(requestsAtPeer(u"GET"_s, policyPath), 2);
}

TEST_F(SharingViewTest, AFailedFirstLoadOffersARetryAndASearchOfBlanksAsksNothing)
{
    // Only the first read fails, so the retry needs no further change at the peer.
    app.failList(u"GET"_s, sharesPath(), 500, 1);
    SharePanelModel panel(app.model(), noteID);
    PaneWindow window(u"Orvane/Sharing/SharePanel.qml"_s, handing("share", &panel), QSize(340, 420));
    ASSERT_EQ(window.failure(), QString());
    ASSERT_TRUE(waitUntil([&] { return panel.loadFailed(); }));
    EXPECT_TRUE(window.shows(u"Kunne ikke hente delinger"_s));
    EXPECT_TRUE(window.shows(u"Prøv igjen"_s));
    writeViewShots(window.window(), u"sharepanel-failed"_s, {{u"panel"_s, QSize(340, 420)}}, TextLayoutCheck::on);
    // Still a single request: the panel does not try again by itself but waits for the button.
    EXPECT_EQ(requestsAtPeer(u"GET"_s, sharesPath()), 1);
    window.click(window.text(u"Prøv igjen"_s));
    ASSERT_TRUE(waitUntil([&] { return panel.loaded(); }));
    EXPECT_FALSE(panel.loadFailed());
    EXPECT_EQ(requestsAtPeer(u"GET"_s, sharesPath()), 2);

    app.setLists(QJsonObject{{u"targets"_s, QJsonArray{target(u"group"_s, u"g-1"_s, u"Ledelsen"_s)}}});
    // Spaces and a tab only. The target set above would be offered if this text were searched for
    // and matched.
    panel.setSearchText(u"  \t "_s);
    EXPECT_TRUE(panel.offeredTargets().isEmpty());
    // Only the search that follows reaches the service.
    panel.setSearchText(u"led"_s);
    ASSERT_TRUE(waitUntil([&] { return !panel.offeredTargets().isEmpty(); }));
    // The total for the whole test. The second search has been answered, so a request for the
    // blanks would have been counted as well.
    EXPECT_EQ(requestsAtPeer(u"GET"_s, u"/api/org/share-targets"_s), 1);
}

// Looks at searches that end with no one offered, for whatever reason, and checks that none of
// them is told as a failure.
TEST_F(SharingViewTest, ATypedAddressFindsTheColleagueAndASearchThatOffersNoOneOrFailsShowsNothing)
{
    // The second colleague, "u-8", is there to be offered between the searches. The policy refuses
    // outside addresses, which one of the cases below relies on.
    app.setLists(QJsonObject{{u"targets"_s, QJsonArray{target(u"user"_s, u"u-7"_s, u"Kari Nordmann"_s, u"kari@fjord.no"_s),
                                                       target(u"user"_s, u"u-8"_s, u"Nils Hansen"_s, u"nils@fjord.no"_s)}},
                             {u"policy"_s, policy(true, false, true)}});
    SharePanelModel panel(app.model(), noteID);
    PaneWindow window(u"Orvane/Sharing/SharePanel.qml"_s, handing("share", &panel), QSize(340, 560));
    ASSERT_EQ(window.failure(), QString());
    ASSERT_TRUE(waitUntil([&] { return panel.loaded() && panel.policy().has_value(); }));
    // Selects what the field holds before typing, so the new text replaces the old instead of
    // being added to it.
    const auto retype = [&](const QString& text) {
        clickDrawn(window, window.item(u"shareSearch"_s));
        QTest::keyClick(&window.window(), Qt::Key_A, Qt::ControlModifier);
        window.type(text);
    };
    // Looks for an item whose text starts with "Kunne ikke", the opening of the panel's failure
    // messages, so it catches one wherever it is drawn.
    const auto toldFailure = [&] {
        return window.find([](QQuickItem* item) { return item->property("text").toString().startsWith(u"Kunne ikke"_s); }) !=
               nullptr;
    };

    // A colleague's address finds the colleague, who is then shared with.
    retype(u"kari@fjord.no"_s);
    ASSERT_TRUE(waitUntil([&] { return window.item(u"target-u-7"_s) != nullptr; }));
    EXPECT_FALSE(toldFailure());
    clickDrawn(window, window.item(u"target-u-7"_s));
    ASSERT_TRUE(waitUntil([&] { return shareAtPeer(u"user"_s).has_value() && !panel.busy(); }));

    // Each search follows one that offered Nils, so his row going away is
    // the sign that its answer has arrived.
    struct Case {
        const char* name;
        QString typed;
    };
    // The first case depends on the share made just above: the colleague has access already and is
    // no longer offered.
    const std::array cases{
        Case{"someone who has access", u"kari@fjord.no"_s},
        Case{"an address outside an organisation that allows none", u"ola@ekstern.no"_s},
        Case{"a name nobody has", u"zorro"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        retype(u"nils"_s);
        ASSERT_TRUE(waitUntil([&] { return window.item(u"target-u-8"_s) != nullptr; }));
        retype(c.typed);
        ASSERT_TRUE(waitUntil([&] { return window.item(u"target-u-8"_s) == nullptr; }));
        EXPECT_TRUE(panel.offeredTargets().isEmpty());
        EXPECT_FALSE(toldFailure());
    }
    writeViewShots(window.window(), u"sharepanel-no-match"_s, {{u"panel"_s, QSize(340, 560)}}, TextLayoutCheck::on);

    // A search the service fails offers no one and tells nothing.
    retype(u"nils"_s);
    ASSERT_TRUE(waitUntil([&] { return window.item(u"target-u-8"_s) != nullptr; }));
    // Set only after the search for "nils" has been answered, so the failure falls on the next
    // search and not on that one.
    app.failList(u"GET"_s, u"/api/org/share-targets"_s, 500, 1);
    const int searches = requestsAtPeer(u"GET"_s, u"/api/org/share-targets"_s);
    retype(u"nils@fjord.no"_s);
    ASSERT_TRUE(waitUntil([&] { return window.item(u"target-u-8"_s) == nullptr; }));
    // The whole address is typed key by key but leads to a single request, so the one failure set
    // above covers all of it.
    EXPECT_EQ(requestsAtPeer(u"GET"_s, u"/api/org/share-targets"_s), searches + 1);
    EXPECT_TRUE(panel.offeredTargets().isEmpty());
    EXPECT_TRUE(panel.errorMessageText().isEmpty());
    EXPECT_FALSE(toldFailure());
    writeViewShots(window.window(), u"sharepanel-search-failed"_s, {{u"panel"_s, QSize(340, 560)}}, TextLayoutCheck::on);
}

// Takes the pane from an empty list to one with two notes, then through opening, copying,
// exporting, reloading and losing the selected note.
TEST_F(SharingViewTest, TheSharedWithMePaneListsNotesAndOpensOneReadOnly)
{
    SharedWithMeModel shared(app.model());
    {
        // Each pane starts empty: loading, nothing selected.
        EXPECT_EQ(shared.listState(), u"loading"_s);
        EXPECT_TRUE(shared.selectedNoteIDText().isEmpty());
        // This window lives only in the inner block, so it is closed before the second model and
        // its window are made.
        PaneWindow empty(u"Orvane/Sharing/SharedWithMePane.qml"_s, handing("shared", &shared), smallWindow.size);
        ASSERT_EQ(empty.failure(), QString());
        ASSERT_TRUE(waitUntil([&] { return shared.listState() == u"empty"_s; }));
        EXPECT_TRUE(empty.shows(u"Ingen delte notater"_s));
        // The toolbar's "Oppdater" with its image.
        EXPECT_TRUE(empty.shows(u"Oppdater"_s));
        ASSERT_TRUE(empty.item(u"refreshSymbol"_s));
        EXPECT_EQ(empty.item(u"refreshSymbol"_s)->property("name").toString(), u"arrow.clockwise"_s);
        writeViewShots(empty.window(), u"shared-with-me-empty"_s, {smallWindow, largeWindow}, TextLayoutCheck::on);
    }

    // The body as the service sends it, its citation markup included.
    QJsonObject cited = sharedNote(u"n-1"_s, u"Styremøte"_s, u"Referat"_s, u"user"_s, u"Kari Nordmann"_s);
    // Holds a heading and a citation tag, so that a reader that stripped or rewrote the markup
    // would differ from it in the exact comparisons below.
    const QString content =
        u"# Referat\n\nBudsjettet <cite data-src=\"transcript\" data-seg=\"12\">ble vedtatt</cite>."_s;
    cited.insert(u"content"_s, content);
    app.setLists(QJsonObject{
        {u"sharedWithMe"_s,
         QJsonArray{cited,
                    sharedNote(u"n-2"_s, u"Strategisamling"_s, u"Strategisamling"_s, u"organisation"_s, u"Per Hansen"_s)}}});
    SharedWithMeModel withNotes(app.model());
    // Watches the row model while it loads, reloads and loses rows, and checks that its signals
    // and indexes agree. In this mode a breach is logged as a warning and does not fail the test.
    QAbstractItemModelTester tester(withNotes.rows(), QAbstractItemModelTester::FailureReportingMode::Warning);
    PaneWindow window(u"Orvane/Sharing/SharedWithMePane.qml"_s, handing("shared", &withNotes));
    ASSERT_EQ(window.failure(), QString());
    ASSERT_TRUE(waitUntil([&] { return withNotes.listState() == u"content"_s; }));
    EXPECT_TRUE(window.shows(u"Velg et notat"_s));
    // The rows are laid out after the list becomes visible.
    ASSERT_TRUE(waitUntil([&] { return window.shows(u"Referat"_s); }));
    // Only the start is compared, up to the dot, since the rest of the line is not fixed by the
    // test.
    EXPECT_TRUE(window.find(
        [](QQuickItem* item) { return item->property("text").toString().startsWith(u"Delt av Kari Nordmann · "_s); }));
    EXPECT_TRUE(window.find(
        [](QQuickItem* item) { return item->property("text").toString().startsWith(u"Delt med organisasjonen · "_s); }));
    writeViewShots(window.window(), u"shared-with-me"_s, {smallWindow, largeWindow}, TextLayoutCheck::on);

    window.click(window.row("noteID", u"n-1"_s));
    ASSERT_TRUE(withNotes.detail());
    // Kept to compare with later: the same pointer after a reload means the same reader.
    SharedNoteDetailModel* reader = withNotes.detail();
    ASSERT_TRUE(waitUntil([&] { return reader->state() == u"document"_s; }));
    EXPECT_EQ(reader->displayMarkdown(), content);
    EXPECT_EQ(reader->title(), u"Styremøte"_s);
    EXPECT_EQ(reader->originText(), u"Delt av Kari Nordmann"_s);
    EXPECT_TRUE(window.shows(u"Skrivebeskyttet"_s));
    ASSERT_TRUE(window.item(u"sharedBody"_s));
    // Drawn as the user's own notes are: selectable rich text.
    const QQuickItem* body = window.item(u"sharedBody"_s)->findChild<QQuickItem*>(u"noteText"_s);
    ASSERT_TRUE(body);
    EXPECT_TRUE(body->property("text").toString().contains(u"Referat"_s));
    EXPECT_TRUE(body->property("selectByMouse").toBool());
    EXPECT_TRUE(window.item(u"sharedActions"_s)->isEnabled());
    // The file name is made from the session's title and not from the note's, which is "Referat".
    EXPECT_EQ(reader->pdfFileName(), u"dravik-Styremøte.pdf"_s);
    writeViewShots(window.window(), u"shared-note"_s, {smallWindow, largeWindow}, TextLayoutCheck::on);

    // Copying keeps the text exactly as the service sent it.
    reader->copy();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), content);
    EXPECT_EQ(reader->copyLabel(), u"Kopiert!"_s);

    // Exports: the service's PDF and the Markdown as received, each
    // written whole; a file that cannot be written is told.
    QTemporaryDir folder;
    const QUrl pdf = QUrl::fromLocalFile(folder.filePath(reader->pdfFileName()));
    reader->exportPDF(pdf);
    // Checked right after the call: the actions are switched off as soon as the export starts,
    // before the service has answered.
    EXPECT_FALSE(reader->actionsEnabled());
    ASSERT_TRUE(waitUntil([&] { return !reader->exportingPDF(); }));
    QFile written(pdf.toLocalFile());
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // A PDF file begins with these four bytes, which tells it from an error answer saved under the
    // same name.
    EXPECT_TRUE(written.readAll().startsWith("%PDF"));
    EXPECT_TRUE(reader->exportErrorText().isEmpty());
    const QUrl markdown = QUrl::fromLocalFile(folder.filePath(reader->markdownFileName()));
    reader->exportMarkdown(markdown);
    // Read back without a wait, because exportMarkdown writes text the reader already holds and is
    // done when it returns.
    QFile text(markdown.toLocalFile());
    ASSERT_TRUE(text.open(QIODevice::ReadOnly));
    EXPECT_EQ(text.readAll(), content.toUtf8());
    // The folder "mangler" was never created inside the temporary one, so the file cannot be
    // opened for writing. The export still ends, and the failure shows as text.
    reader->exportPDF(QUrl::fromLocalFile(folder.filePath(u"mangler/notat.pdf"_s)));
    ASSERT_TRUE(waitUntil([&] { return !reader->exportingPDF(); }));
    EXPECT_EQ(reader->exportErrorText(), u"PDF-eksport feilet"_s);
    EXPECT_TRUE(waitUntil([&] { return window.shows(u"Eksport feilet"_s); }));
    writeViewShots(window.window(), u"shared-note-export-failed"_s, {smallWindow, largeWindow}, TextLayoutCheck::on);
    // The message is cleared so that it does not stand over the rows and the button clicked next.
    reader->clearExportError();

    // The reader lives as long as its row stays selected: a reload that
    // keeps the row keeps it, another row gets a new one.
    const QPointer<QQuickItem> drawn = window.item(u"sharedBody"_s);
    window.click(window.item(u"refreshShared"_s));
    ASSERT_TRUE(waitUntil([&] { return !withNotes.isLoading(); }));
    // The same reader and the same drawn item, so the reload has neither fetched the note into a
    // new reader nor built the body anew.
    EXPECT_EQ(withNotes.detail(), reader);
    EXPECT_EQ(window.item(u"sharedBody"_s), drawn.data());
    window.click(window.row("noteID", u"n-2"_s));
    ASSERT_TRUE(waitUntil([&] { return withNotes.detail() && withNotes.detail() != reader; }));
    // The item goes away a little after the reader is replaced, so this is a wait and not a direct
    // check.
    EXPECT_TRUE(waitUntil([&] { return !drawn; }));
    // Selects "n-1" again, because the reload below has to remove the note that is selected at
    // that moment.
    window.click(window.row("noteID", u"n-1"_s));
    ASSERT_TRUE(waitUntil([&] { return withNotes.detail() && withNotes.detail()->state() == u"document"_s; }));

    // A reload without the selected note clears the selection.
    app.setLists(QJsonObject{{u"sharedWithMe"_s, QJsonArray{sharedNote(u"n-2"_s, u"Strategisamling"_s, u"Strategisamling"_s,
                                                                       u"organisation"_s, u"Per Hansen"_s)}}});
    window.click(window.item(u"refreshShared"_s));
    // The selection is cleared when the answer without "n-1" arrives, and the reader goes with it.
    // The row that remains is not selected in its place.
    ASSERT_TRUE(waitUntil([&] { return withNotes.selectedNoteIDText().isEmpty(); }));
    EXPECT_FALSE(withNotes.detail());
    EXPECT_TRUE(window.shows(u"Velg et notat"_s));
}

// A session's own window without a window: its value, its title, and where
// it finds its session (the registry at once, then the first page of the
// library, and by its id only when it is not there).
#include "NoteDetail/SessionViewerWindow.h"
#include "NoteDetail/NoteDetailPane.h"
#include "NoteDetail/SessionViewerRegistry.h"
#include "NoteDetail/SessionViewerRequest.h"

#include "NoteDetailRig.h"

#include "OrvaneClient/Api/DravikClient.h"
#include "OrvaneClient/Api/ErrorPresentation.h"
#include "OrvanePlatform/OrvaneError.h"

#include <QUrlQuery>

#include <gtest/gtest.h>

#include <array>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace orvane {
namespace {

using test::runTask;
using test::waitUntil;

// The encoding is pinned byte for byte, so a second key or a space would show. Decoding passes
// over keys it does not know, while a missing key, a value that is not a string and a document
// that is not an object throw OrvaneError. Equal requests must also hash alike to find each other
// in a hash.
TEST(SessionViewerRequest, CodesOnlyTheSessionsIDUnderItsKey)
{
    const SessionViewerRequest request{u"s-1"_s};
    EXPECT_EQ(request.encoded(), QByteArray(R"({"sessionID":"s-1"})"));
    EXPECT_EQ(SessionViewerRequest::decoded(R"({"sessionID":"s-2","other":1})"), SessionViewerRequest{u"s-2"_s});
    EXPECT_EQ(qHash(request), qHash(SessionViewerRequest{u"s-1"_s}));
    for (const QByteArray& broken : {QByteArray("{}"), QByteArray(R"({"sessionID":7})"), QByteArray("[]")}) {
        SCOPED_TRACE(broken.toStdString());
        EXPECT_THROW(SessionViewerRequest::decoded(broken), OrvaneError);
    }
}

class SessionViewerWindowTest : public testing::Test {
protected:
    // The lambdas hold the fixture by its this pointer, so a window built from them must be gone
    // before the fixture is. The tests keep to this by making their windows as locals.
    SessionViewerWindow::Services services()
    {
        SessionViewerWindow::Services s;
        // The list goes through the real client with the window's own scope and page size, so
        // listRequests() sees on the wire what the window asks for.
        s.fetchFirstPage = [this] {
            return rig.peer.client->listSessions(SessionViewerWindow::firstPageScope(), 0, SessionViewerWindow::firstPageSize);
        };
        s.fetchSession = [this](QString id) { return SessionViewerWindow::fetchSession(*rig.peer.client, std::move(id)); };
        s.sessionsRevision = [this] { return revision; };
        s.increaseSessionsRevision = [this] { ++revision; };
        s.makePane = [this](SessionListItem recording, QObject* parent) {
            return new NoteDetailPane(rig.services(), std::move(recording), parent);
        };
        return s;
    }

    qsizetype sessionFetches(const QString& id) const { return rig.requestCount(u"GET /api/sessions/"_s + id); }

    // The list pages asked for: "<offset>:<limit>" with the query's
    // surface, folders, filter and trash, as the peer saw them.
    QStringList listRequests() const
    {
        QStringList pages;
        for (const QJsonValue request :
             rig.peer.server.controlGet(u"/__api-requests"_s).object().value(u"requests"_s).toArray()) {
            const QString line = request.toObject().value(u"request"_s).toString();
            // A logged line is the method, a space and a target without a host. Everything after
            // the first space is put behind a made-up host so that QUrl can split path from query.
            const QUrl url(u"http://peer"_s + line.section(u' ', 1));
            // The path must match in full, which keeps requests for a session by its id out of the
            // pages.
            if (!line.startsWith(u"GET "_s) || url.path() != u"/api/sessions"_s)
                continue;
            const QUrlQuery query(url);
            // A parameter that was not sent reads as an empty string and still takes its place, so
            // there are six parts whatever was asked: "0:100:library:all::" has no value for
            // needs_you or deleted.
            pages << QStringList{query.queryItemValue(u"offset"_s), query.queryItemValue(u"limit"_s),
                                 query.queryItemValue(u"surface"_s), query.queryItemValue(u"folder_scope"_s),
                                 query.queryItemValue(u"needs_you"_s), query.queryItemValue(u"deleted"_s)}
                         .join(u':');
        }
        return pages;
    }

    // The requests for the session by its id, refused ones included.
    qsizetype idRequests(const QString& id) const
    {
        qsizetype count = 0;
        // The whole line is compared, so a longer path below the same session does not count.
        for (const QJsonValue request :
             rig.peer.server.controlGet(u"/__api-requests"_s).object().value(u"requests"_s).toArray())
            count += request.toObject().value(u"request"_s).toString() == u"GET /api/sessions/"_s + id ? 1 : 0;
        return count;
    }

    // The path is a pattern, anchored by the callers to tell the list from a single session. With
    // times at 1 the refusal is used up by one request, which is why a retry in the same test gets
    // through.
    void refuse(const QString& path, int status) const
    {
        rig.peer.server.controlPost(u"/__refuse"_s, QJsonDocument(QJsonObject{{u"method"_s, u"GET"_s},
                                                                              {u"path"_s, path},
                                                                              {u"status"_s, status},
                                                                              {u"times"_s, 1}}));
    }

    test::NoteDetailRig rig;
    SessionViewerRegistry registry;
    // Stands in for the app's sessions revision: the window reads it and raises it through the two
    // callbacks in services().
    int revision = 0;
};

TEST_F(SessionViewerWindowTest, TheWindowTitleFollowsTheSessionThenItsFirstNote)
{
    const auto note = [](std::optional<QString> title, std::optional<QString> templateName) {
        SessionNoteItem item;
        item.id = u"n"_s;
        item.title = std::move(title);
        item.templateName = std::move(templateName);
        return item;
    };
    struct Case {
        const char* name;
        std::optional<QString> title;
        QList<SessionNoteItem> notes;
        QString expected;
    };
    // An empty title counts as a title and ends the search; with no title at all the first note is
    // asked, its own title before its template's name, and "Notat" is what remains.
    const std::array cases{
        Case{"the session's title", u"Styremøte"_s, {note(u"Referat"_s, {})}, u"Styremøte"_s},
        Case{"an empty title stays empty", QString(u""_s), {}, QString()},
        Case{"the first note's title", std::nullopt, {note(u"Referat"_s, u"Møte"_s)}, u"Referat"_s},
        Case{"the first note's template", std::nullopt, {note({}, u"Møte"_s)}, u"Møte"_s},
        Case{"a note without either", std::nullopt, {note({}, {})}, u"Notat"_s},
        Case{"neither title nor notes", std::nullopt, {}, u"Notat"_s},
    };
    // Nothing is stored for s-1 yet and the window has not appeared, so this is the title shown
    // before a session is known.
    SessionViewerWindow loading(services(), {u"s-1"_s}, registry);
    EXPECT_EQ(loading.windowTitle(), u"Notat"_s);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SessionListItem item;
        item.id = u"s-1"_s;
        item.title = c.title;
        item.notes = c.notes;
        registry.store(item);
        // With no callbacks given, the title can come from nowhere but the registry's record.
        SessionViewerWindow window({}, {u"s-1"_s}, registry);
        window.appear();
        EXPECT_EQ(window.windowTitle(), c.expected);
    }
}

TEST_F(SessionViewerWindowTest, AKnownSessionShowsAtOnceAndIsRefreshedFromTheFirstPageOfTheLibrary)
{
    const auto planted = rig.plantCitedSession();
    SessionListItem known = rig.item(planted);
    // The stored title differs from the one the peer serves, which makes the record and the
    // refreshed session distinguishable below.
    known.title = u"Gammel tittel"_s;
    registry.store(known);
    SessionViewerWindow window(services(), {planted.session}, registry);
    window.appear();
    // Nothing has waited since appear(), so the pane and the old title must come from the record
    // within that call.
    EXPECT_FALSE(window.isLoading());
    ASSERT_TRUE(window.pane());
    EXPECT_EQ(window.pane()->sessionID(), planted.session);
    EXPECT_EQ(window.windowTitle(), u"Gammel tittel"_s);
    ASSERT_TRUE(waitUntil([&] { return window.windowTitle() == u"Styremøte"_s; }));
    EXPECT_EQ(registry.record(planted.session)->title, u"Styremøte"_s);
    EXPECT_EQ(window.detailSurface(), u"note"_s);
    const QString firstPage = u"0:100:library:all::"_s;
    EXPECT_EQ(listRequests(), QStringList{firstPage});
    // Found on the page, it is not asked for by its id.
    EXPECT_EQ(sessionFetches(planted.session), 0);

    // A failed refresh leaves the session on screen without an error.
    refuse(u"^/api/sessions$"_s, 500);
    // runTask carries the load to its end, so the checks that follow see the state after the
    // refusal and not the state before it.
    runTask(window.load());
    EXPECT_TRUE(window.recording().has_value());
    EXPECT_FALSE(window.loadError().has_value());
    EXPECT_FALSE(window.showsFailure());

    // A rename from the pane and a move of the sessions revision load again.
    const qsizetype before = listRequests().size();
    Q_EMIT window.pane()->renamed();
    ASSERT_TRUE(waitUntil([&] { return listRequests().size() == before + 1; }));
    // The number moves before the notice, so a window that reads it on being told finds the new
    // value.
    ++revision;
    window.sessionsRevisionChanged();
    ASSERT_TRUE(waitUntil([&] { return listRequests().size() == before + 2; }));
    EXPECT_EQ(sessionFetches(planted.session), 0);

    // Closing forgets the session.
    window.disappear();
    EXPECT_FALSE(registry.record(planted.session).has_value());
}

TEST_F(SessionViewerWindowTest, WithoutARecordItFindsTheSessionOnTheFirstPageElseByItsIDOrSaysWhy)
{
    const QStringList ids =
        rig.peer.server
            .controlPost(u"/__store/sessions"_s, QJsonDocument(QJsonObject{{u"count"_s, 150}, {u"title"_s, u"Møte"_s}}))
            .object()
            .value(QLatin1String("ids"))
            .toVariant()
            .toStringList();
    // With a page of 100, index 4 lies on the first page while 120, 121 and 149 lie beyond it.
    // Titles are numbered from 1, so index 4 is "Møte 5".
    ASSERT_EQ(ids.size(), 150);

    // What a refusal without a detail reads as.
    const QString failed = ErrorPresentation::message(DravikClient::APIError::http(500, u"{}"_s));
    struct Case {
        const char* name;
        QString sessionID;
        // A refusal of the list or of the session by its id.
        QString refused;
        int status;
        QString message;
        QString title;
        // How often the session is asked for by its id in the whole case: 0 when the list has it,
        // 1 beyond the first page, and 2 when the first such request is refused and the retry
        // repeats it. A refused list gives 0, as the window does not go on to the id after it.
        qsizetype byID;
    };
    const std::array cases{
        Case{"on the first page", ids.at(4), {}, 0, {}, u"Møte 5"_s, 0},
        // Beyond the first page it still opens.
        Case{"far beyond the first page", ids.last(), {}, 0, {}, u"Møte 150"_s, 1},
        Case{"gone", ids.at(120), u"^/api/sessions/"_s + ids.at(120) + u"$"_s, 404, u"Dokumentet finnes ikke lenger."_s,
             u"Møte 121"_s, 2},
        Case{"the back-end failed the session", ids.at(121), u"^/api/sessions/"_s + ids.at(121) + u"$"_s, 500, failed,
             u"Møte 122"_s, 2},
        Case{"the back-end failed the list", ids.at(5), u"^/api/sessions$"_s, 500, failed, u"Møte 6"_s, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The peer's log runs on from case to case, so the list requests are counted from here.
        const qsizetype listed = listRequests().size();
        SessionViewerWindow window(services(), {c.sessionID}, registry);
        if (!c.refused.isEmpty())
            refuse(c.refused, c.status);
        window.appear();
        EXPECT_TRUE(window.isLoading());
        EXPECT_FALSE(window.showsFailure());
        // A case with a message is one that fails first, so the message also decides whether the
        // retry is run.
        if (!c.message.isEmpty()) {
            ASSERT_TRUE(waitUntil([&] { return window.showsFailure(); }));
            EXPECT_EQ(window.failureMessage(), c.message);
            EXPECT_FALSE(window.pane());
            // "Prøv igjen" goes back to loading, then finds it.
            window.retry();
            EXPECT_TRUE(window.isLoading());
        }
        ASSERT_TRUE(waitUntil([&] { return window.pane() != nullptr; }));
        EXPECT_FALSE(window.loadError().has_value());
        EXPECT_EQ(window.windowTitle(), c.title);
        EXPECT_EQ(idRequests(c.sessionID), c.byID);
        // A load begins with the list, on a retry too. A case that fails first therefore makes two
        // list requests, the refused one included, and the others make one.
        EXPECT_EQ(listRequests().size(), listed + (c.message.isEmpty() ? 1 : 2));
        window.disappear();
    }
}

TEST_F(SessionViewerWindowTest, DeletingFromInsideClosesTheWindowAndForgetsTheSession)
{
    const auto planted = rig.plantCitedSession();
    registry.store(rig.item(planted));
    SessionViewerWindow window(services(), {planted.session}, registry);
    int closes = 0;
    QObject::connect(&window, &SessionViewerWindow::closeRequested, [&] { ++closes; });
    window.appear();
    ASSERT_TRUE(window.pane());
    runTask(window.pane()->actions()->deleteDocument());
    // One deletion gives exactly one close request and one step of the revision, and the record is
    // gone without disappear() being called.
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(revision, 1);
    EXPECT_FALSE(registry.record(planted.session).has_value());
}

} // namespace
} // namespace orvane

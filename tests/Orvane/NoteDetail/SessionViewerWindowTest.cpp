// A session's own window without a window: its value, its title, and where
// it finds its session (the registry at once, the back-end by the id).
#include "NoteDetail/SessionViewerWindow.h"
#include "NoteDetail/NoteDetailPane.h"
#include "NoteDetail/SessionViewerRegistry.h"
#include "NoteDetail/SessionViewerRequest.h"

#include "NoteDetailRig.h"

#include "OrvanePlatform/OrvaneError.h"

#include <gtest/gtest.h>

#include <array>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace orvane {
namespace {

using test::runTask;
using test::waitUntil;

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
    SessionViewerWindow::Services services()
    {
        SessionViewerWindow::Services s;
        s.fetchSession = [this](QString id) { return SessionViewerWindow::fetchSession(*rig.peer.client, std::move(id)); };
        s.sessionsRevision = [this] { return revision; };
        s.increaseSessionsRevision = [this] { ++revision; };
        s.makePane = [this](SessionListItem recording, QObject* parent) {
            return new NoteDetailPane(rig.services(), std::move(recording), parent);
        };
        return s;
    }

    qsizetype sessionFetches(const QString& id) const { return rig.requestCount(u"GET /api/sessions/"_s + id); }

    test::NoteDetailRig rig;
    SessionViewerRegistry registry;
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
    const std::array cases{
        Case{"the session's title", u"Styremøte"_s, {note(u"Referat"_s, {})}, u"Styremøte"_s},
        Case{"an empty title stays empty", QString(u""_s), {}, QString()},
        Case{"the first note's title", std::nullopt, {note(u"Referat"_s, u"Møte"_s)}, u"Referat"_s},
        Case{"the first note's template", std::nullopt, {note({}, u"Møte"_s)}, u"Møte"_s},
        Case{"a note without either", std::nullopt, {note({}, {})}, u"Notat"_s},
        Case{"neither title nor notes", std::nullopt, {}, u"Notat"_s},
    };
    SessionViewerWindow loading(services(), {u"s-1"_s}, registry);
    EXPECT_EQ(loading.windowTitle(), u"Notat"_s);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SessionListItem item;
        item.id = u"s-1"_s;
        item.title = c.title;
        item.notes = c.notes;
        registry.store(item);
        SessionViewerWindow window({}, {u"s-1"_s}, registry);
        window.appear();
        EXPECT_EQ(window.windowTitle(), c.expected);
    }
}

TEST_F(SessionViewerWindowTest, AKnownSessionShowsAtOnceAndIsRefreshedByItsID)
{
    const auto planted = rig.plantCitedSession();
    SessionListItem known = rig.item(planted);
    known.title = u"Gammel tittel"_s;
    registry.store(known);
    SessionViewerWindow window(services(), {planted.session}, registry);
    window.appear();
    EXPECT_FALSE(window.isLoading());
    ASSERT_TRUE(window.pane());
    EXPECT_EQ(window.pane()->sessionID(), planted.session);
    EXPECT_EQ(window.windowTitle(), u"Gammel tittel"_s);
    ASSERT_TRUE(waitUntil([&] { return window.windowTitle() == u"Styremøte"_s; }));
    EXPECT_EQ(registry.record(planted.session)->title, u"Styremøte"_s);
    EXPECT_EQ(window.detailSurface(), u"note"_s);

    // A failed refresh leaves the session on screen without an error.
    rig.peer.fail(u"GET"_s, u"^/api/sessions/"_s, 500, 1);
    runTask(window.load());
    EXPECT_TRUE(window.recording().has_value());
    EXPECT_FALSE(window.loadError().has_value());
    EXPECT_FALSE(window.showsFailure());

    // A rename from the pane and a move of the sessions revision load again.
    const qsizetype before = sessionFetches(planted.session);
    Q_EMIT window.pane()->renamed();
    ASSERT_TRUE(waitUntil([&] { return sessionFetches(planted.session) == before + 1; }));
    ++revision;
    window.sessionsRevisionChanged();
    ASSERT_TRUE(waitUntil([&] { return sessionFetches(planted.session) == before + 2; }));

    // Closing forgets the session.
    window.disappear();
    EXPECT_FALSE(registry.record(planted.session).has_value());
}

TEST_F(SessionViewerWindowTest, WithoutARecordItLoadsTheSessionWhereverItStandsOrSaysWhy)
{
    // Far beyond the first page of the list.
    const QStringList ids =
        rig.peer.server
            .controlPost(u"/__store/sessions"_s, QJsonDocument(QJsonObject{{u"count"_s, 150}, {u"title"_s, u"Møte"_s}}))
            .object()
            .value(QLatin1String("ids"))
            .toVariant()
            .toStringList();
    ASSERT_EQ(ids.size(), 150);
    SessionViewerWindow window(services(), {ids.last()}, registry);
    window.appear();
    EXPECT_TRUE(window.isLoading());
    EXPECT_FALSE(window.showsFailure());
    ASSERT_TRUE(waitUntil([&] { return !window.isLoading(); }));
    EXPECT_EQ(window.windowTitle(), u"Møte 150"_s);
    EXPECT_TRUE(window.pane());
    EXPECT_EQ(rig.requestCount(u"GET /api/sessions"_s), 0);

    struct Case {
        const char* name;
        int status;
        QString message;
    };
    const std::array cases{
        Case{"gone", 404, u"Dokumentet finnes ikke lenger."_s},
        Case{"the back-end failed", 500, u"Tjenesten kunne ikke fullføre forespørselen."_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SessionViewerWindow missing(services(), {ids.first()}, registry);
        rig.peer.fail(u"GET"_s, u"^/api/sessions/"_s + ids.first(), c.status, 1);
        missing.appear();
        ASSERT_TRUE(waitUntil([&] { return missing.showsFailure(); }));
        EXPECT_EQ(missing.failureMessage(), c.message);
        EXPECT_FALSE(missing.pane());
        // "Prøv igjen" goes back to loading, then finds it.
        missing.retry();
        EXPECT_TRUE(missing.isLoading());
        ASSERT_TRUE(waitUntil([&] { return missing.pane() != nullptr; }));
        EXPECT_FALSE(missing.loadError().has_value());
        missing.disappear();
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
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(revision, 1);
    EXPECT_FALSE(registry.record(planted.session).has_value());
}

} // namespace
} // namespace orvane

/*
 * Drives the notes list and the trash, both through their models and through their QML panes in
 * windows that receive synthetic clicks, keys and wheel events, against a peer that serves the
 * sessions. A test plants sessions at the peer, starts a list by opening its pane or by calling
 * appear(), and then polls with waitUntil, because pages, deletes and moves finish asynchronously.
 * Conditions such as silence, offline or a refused request have to be set before the step they
 * should affect. The fixture shares one signed-in app and one list model per test; tests of the
 * cache or of a first load build further models on the same app. Two tests need no app: one checks
 * how the first screen is cut from the cache, the other checks the layout probe the screenshots
 * rely on.
 */
#include "NotesList/NotesHistoryModel.h"
#include "NotesList/SessionListPane.h"
#include "NotesList/TrashModel.h"

#include "OrvaneAppCore/Logging/AppLogger.h"
#include "OrvaneAppCore/Stores/NotesStore.h"

#include "PaneWindow.h"
#include "SignedInApp.h"
#include "support/RunTask.h"
#include "support/TextLayout.h"
#include "support/ViewShots.h"

#include <QAbstractItemModelTester>
#include <QDateTime>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QUrlQuery>
#include <QWheelEvent>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

// Statically linked QML plugins have to be named in the executable, or the linker may drop them
// and the imports in the panes' QML fail at run time.
Q_IMPORT_QML_PLUGIN(OrvaneDesignPlugin)
Q_IMPORT_QML_PLUGIN(Orvane_MarkdownPlugin)
Q_IMPORT_QML_PLUGIN(Orvane_SharingPlugin)
Q_IMPORT_QML_PLUGIN(Orvane_NotesListPlugin)

using namespace orvane;
using namespace orvane::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Presentation of a session that the needs-you filter lets through; sessions planted without it
// serve as the ones the filter must leave out.
QJsonObject needingYou()
{
    return QJsonObject{
        {u"state"_s, u"ready_to_generate"_s}, {u"needs_you"_s, true}, {u"ready_notes"_s, 0}, {u"total_notes"_s, 0}};
}

// Keeps the rows' order, so comparing the result with an expected list checks the sequence as well
// as the set.
QStringList idsOf(const QList<SessionListItem>& rows)
{
    QStringList ids;
    for (const SessionListItem& row : rows)
        ids.append(row.id);
    return ids;
}

// Builds the one-entry map from property name to model that a PaneWindow takes along with the path
// of its pane.
QVariantMap handing(const char* name, QObject* model)
{
    // The models handed over live on a test's stack or in the fixture. Explicit C++ ownership
    // keeps the QML engine from ever deleting one of them as garbage.
    QQmlEngine::setObjectOwnership(model, QQmlEngine::CppOwnership);
    return QVariantMap{{QString::fromLatin1(name), QVariant::fromValue(model)}};
}

// Members are built from top to bottom and destroyed in reverse: the list model needs the app's
// model, and the model tester needs the list's rows. Moving a member up would use something that
// does not exist yet.
class NotesListViewTest : public ::testing::Test {
protected:
    // True when the list has settled: a load has succeeded and neither a load nor a further page
    // is under way. Waits usually pair it with a row count, since a settled list can still be the
    // one from before the change a test is waiting for.
    bool loaded() const { return notes.hasLoaded() && !notes.isLoadingMore() && !notes.isLoading(); }

    QStringList shownIDs() const { return idsOf(notes.sessions()); }

    // Gives a copy of the row, so the result stays usable when a reload replaces the rows. A
    // missing id gives nullopt, which lets the checks use the result as a yes or no.
    std::optional<SessionListItem> shown(const QString& id) const
    {
        for (const SessionListItem& session : notes.sessions()) {
            if (session.id == id)
                return session;
        }
        return std::nullopt;
    }

    // Two folders, known by id and name: f-1 is "Styret" and f-2 is "Kunder". The filing and
    // filter tests rely on both.
    SignedInApp app{QJsonArray{SignedInApp::folderJson(u"f-1"_s, u"Styret"_s), SignedInApp::folderJson(u"f-2"_s, u"Kunder"_s)}};
    NotesHistoryModel notes{app.model()};
    // Watches the row model through every insert, removal and reset of a test. In this mode a
    // broken item-model rule is logged as a Qt warning instead of ending the process.
    QAbstractItemModelTester tester{notes.rows(), QAbstractItemModelTester::FailureReportingMode::Warning};
};

} // namespace

// Follows one large list from first page to last, then one session through deletion and
// restoration. The steps build on each other: the wheel must have loaded all 5000 rows before row
// 4990 can be picked, and the delete must have reached the peer before the trash is opened.
TEST_F(NotesListViewTest, AListOfFiveThousandLoadsPageByPageAndASessionGoesToTheTrashAndBackWithRealInput)
{
    // A few sessions as a person's list holds them, above thousands of older ones.
    const QString today = QDateTime::currentDateTimeUtc().addSecs(-3600).toString(Qt::ISODate);
    app.plantSessions(
        1, u"Styremøte"_s,
        QJsonObject{{u"created_at"_s, today},
                    {u"summary"_s, u"Budsjettet for neste år ble vedtatt.\n\nNeste møte i mars."_s},
                    {u"folder_id"_s, u"f-1"_s},
                    {u"is_public"_s, true},
                    {u"is_shared"_s, true},
                    {u"presentation"_s, QJsonObject{{u"state"_s, u"ready"_s}, {u"ready_notes"_s, 1}, {u"total_notes"_s, 3}}}});
    app.plantSessions(
        1, u"Kundemøte Fjordkraft"_s,
        QJsonObject{{u"created_at"_s, today},
                    {u"presentation"_s, QJsonObject{{u"state"_s, u"ready"_s}, {u"ready_notes"_s, 1}, {u"total_notes"_s, 1}}}});
    app.plantSessions(1, u"Ukesmøte"_s,
                      QJsonObject{{u"created_at"_s, QDateTime::currentDateTimeUtc().addDays(-3).toString(Qt::ISODate)},
                                  {u"presentation"_s, QJsonObject{{u"state"_s, u"note_failed"_s}}}});
    // Completes the total: 1 + 1 + 1 + 4997 = 5000. Only this batch's ids are kept. The three
    // newer sessions above it take rows 0 to 2, so ids.first() is row 3, titled "Møte 1", and
    // ids.at(1) is row 4.
    const QStringList ids = app.plantSessions(
        4997, u"Møte"_s,
        QJsonObject{{u"created_at"_s, u"2025-11-03T09:00:00Z"_s}, {u"presentation"_s, QJsonObject{{u"state"_s, u"ready"_s}}}});
    PaneWindow window(u"Orvane/NotesList/NotesHistoryPane.qml"_s, handing("notes", &notes));
    ASSERT_EQ(window.failure(), QString());
    ASSERT_TRUE(waitUntil([&] { return loaded() && notes.sessions().size() >= 100; }, 30s));
    EXPECT_EQ(notes.listState(), u"content"_s);
    EXPECT_TRUE(window.shows(u"5000 dokumenter"_s));
    EXPECT_TRUE(window.shows(u"Notater"_s));
    writeViewShots(window.window(), u"noteslist-full"_s, {smallWindow, largeWindow}, TextLayoutCheck::on);

    // The wheel, turned on and on over the list, reaches the last row: each
    // next page is asked for as the end in view nears the loaded end.
    QQuickItem* list = window.item(u"notesList"_s);
    ASSERT_TRUE(list);
    // The middle of the list in window coordinates: the wheel events go to the window, which
    // passes them on to the item under this point.
    const QPointF over = list->mapToScene(QPointF(list->width() / 2, list->height() / 2));
    QElapsedTimer turning;
    turning.start();
    // The condition has a side effect: each poll sends one more wheel event, so the turning goes
    // on until the condition holds or the time runs out.
    ASSERT_TRUE(waitUntil(
        [&] {
            // Twenty notches at a time, timed as the window system times them.
            QWheelEvent wheel(over, window.window().mapToGlobal(over), QPoint(), QPoint(0, -120 * 20), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            wheel.setTimestamp(quint64(turning.elapsed()));
            QGuiApplication::sendEvent(&window.window(), &wheel);
            // Having every row in the model is not enough. The last session must also have an item
            // in the window, which shows that the view got there and not just the loading.
            return notes.sessions().size() == 5000 && !notes.hasMore() && window.row("sessionID", ids.last()) != nullptr;
        },
        120s))
        << notes.sessions().size() << " rows loaded, the view at " << list->property("contentY").toDouble() << " of "
        << list->property("contentHeight").toDouble() << " height " << list->height();

    // A row picked thousands of rows below the current one: the view's
    // unseen highlight jumps there, and nothing is left animating.
    const auto rowAt = [&](int index) {
        // A list view keeps items only for rows in or near the view, so this gives null for a row
        // scrolled away. Callers ask again each time instead of holding on to a pointer that
        // scrolling could leave dangling.
        QQuickItem* row = nullptr;
        QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, row), Q_ARG(int, index));
        return row;
    };
    // Mode 1 is the view's Center; the later call with 0 is Beginning. Positioning moves the view
    // but not the current index.
    QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, 4990), Q_ARG(int, 1));
    ASSERT_TRUE(waitUntil([&] { return rowAt(4990) != nullptr; }));
    // Neither the wheel nor the positioning has moved the current row, so the click below makes
    // the highlight cross 4990 rows in one go.
    ASSERT_EQ(list->property("currentIndex").toInt(), 0);
    window.click(rowAt(4990));
    ASSERT_EQ(list->property("currentIndex").toInt(), 4990);
    // Read afresh on each call, as the view may have no highlight item at the moment; the
    // conditions and the failure message both allow for null.
    const auto highlight = [&] { return list->property("highlightItem").value<QQuickItem*>(); };
    EXPECT_TRUE(waitUntil([&] {
        // Both items lie in the list's content, so their y values compare directly. By default a
        // list view moves its highlight at a limited speed, which over this distance would leave
        // an animation running long after the click; hence the check that none is left.
        return highlight() && rowAt(4990) && highlight()->y() == rowAt(4990)->y() && runningAnimations() == 0;
    })) << "highlight at " << (highlight() ? highlight()->y() : -1.0) << ", " << runningAnimations() << " animations";

    // A click selects a row; a right click on another opens that row's menu
    // and leaves the selection be; its "Slett…" asks, "Slett" takes it away.
    QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, 3), Q_ARG(int, 0));
    ASSERT_TRUE(waitUntil([&] { return window.row("sessionID", ids.first()) != nullptr; }));
    window.click(window.row("sessionID", ids.at(1)));
    // The selection is held in two places, the list's model and the app's, and a click has to
    // bring both to the same id.
    EXPECT_EQ(notes.selectedSessionID(), ids.at(1));
    EXPECT_EQ(app.model().selectedNoteSessionID(), ids.at(1));
    window.click(window.row("sessionID", ids.first()), Qt::RightButton);
    ASSERT_TRUE(waitUntil([&] { return window.text(u"Slett…"_s) != nullptr; }));
    EXPECT_EQ(notes.selectedSessionID(), ids.at(1));
    EXPECT_TRUE(window.item(u"deleteRow"_s)->property("destructive").toBool());
    window.click(window.text(u"Slett…"_s));
    // The button can exist before its dialog is shown, so the wait asks for both the item and its
    // visibility.
    ASSERT_TRUE(waitUntil([&] { return window.item(u"confirmDelete"_s) && window.item(u"confirmDelete"_s)->isVisible(); }));
    EXPECT_TRUE(window.shows(u"Slett dette dokumentet?"_s));
    EXPECT_TRUE(window.shows(u"Notatet slettes."_s));
    writeViewShots(window.window(), u"noteslist-delete"_s, {smallWindow, largeWindow}, TextLayoutCheck::on);
    // Taken before the delete and compared at the very end: neither the delete nor the restore may
    // change the library count.
    const int libraryCount = app.model().libraryCount();
    window.click(window.item(u"confirmDelete"_s));
    // Checked without a wait, because confirming takes the row out of the list before the peer has
    // answered.
    EXPECT_FALSE(shown(ids.first()));
    EXPECT_EQ(notes.selectedSessionID(), ids.at(1));
    // The total stays until the reload that follows brings the back-end's.
    EXPECT_TRUE(window.shows(u"5000 dokumenter"_s));
    // Waits for the delete to reach the peer. The trash opened below shows what the peer holds, so
    // opening it earlier could find it empty.
    ASSERT_TRUE(waitUntil([&] { return app.idsIn(u"trash"_s).contains(ids.first()); }));
    EXPECT_TRUE(waitUntil([&] { return notes.documentCountSubtitle() == u"4999 dokumenter"_s; }, 30s));

    // The trash lists it; its restore button brings it back.
    TrashModel trash(app.model());
    // The model is declared before its window, so the window and its bindings are gone before the
    // model is destroyed.
    PaneWindow trashWindow(u"Orvane/NotesList/TrashPane.qml"_s, handing("trash", &trash));
    ASSERT_EQ(trashWindow.failure(), QString());
    ASSERT_TRUE(waitUntil([&] { return trash.listState() == u"content"_s; }));
    EXPECT_TRUE(waitUntil([&] { return trashWindow.shows(u"Møte 1"_s); }));
    EXPECT_TRUE(trashWindow.shows(u"Papirkurv"_s));
    writeViewShots(trashWindow.window(), u"trash"_s);
    // The keyboard picks a row too, and marks the row it is on.
    trashWindow.item(u"trashList"_s)->forceActiveFocus();
    trashWindow.key(Qt::Key_Down);
    // The trash holds this one session, so a single press of Down from the newly focused list has
    // to land on it.
    EXPECT_EQ(trash.selectedSessionIDText(), ids.first());
    QQuickItem* trashRow = trashWindow.row("sessionID", ids.first());
    ASSERT_NE(trashRow, nullptr);
    EXPECT_TRUE(trashRow->findChild<QQuickItem*>(u"focusRing"_s)->isVisible());
    // Read once the delete is done, so that the comparison below counts the restore alone.
    const int revision = app.model().sessionsRevision();
    // Each restore button carries the session's id in its object name, which finds the right one
    // without depending on row order.
    QQuickItem* restore = trashWindow.item(u"restore-"_s + ids.first());
    // value(0) gives a default-built item when the list is empty, so the failure message itself
    // cannot run out of range.
    ASSERT_TRUE(restore) << trash.sessions().size() << " " << trash.sessions().value(0).id.toStdString();
    trashWindow.click(restore);
    ASSERT_TRUE(waitUntil([&] { return app.idsIn(u"sessions"_s).contains(ids.first()); }));
    EXPECT_FALSE(app.idsIn(u"trash"_s).contains(ids.first()));
    // Exactly one step. The revision is what tells other lists to reload, so no step would leave
    // the notes list without the row, and two would make it load twice.
    EXPECT_EQ(app.model().sessionsRevision(), revision + 1);
    ASSERT_TRUE(waitUntil([&] { return trash.listState() == u"empty"_s; }));
    EXPECT_TRUE(trashWindow.shows(u"Papirkurven er tom"_s));
    writeViewShots(trashWindow.window(), u"trash-empty"_s);
    // Restored, no count is raised by hand: the notes list reloads with the
    // revision and shows the row again, and its total with it.
    EXPECT_EQ(app.model().libraryCount(), libraryCount);
    // The reload covers the pages already shown, here the whole list of about fifty pages, hence
    // the long limit.
    EXPECT_TRUE(waitUntil([&] { return shown(ids.first()).has_value(); }, 30s));
    EXPECT_EQ(notes.documentCountSubtitle(), u"5000 dokumenter"_s);
}

// Opens a fresh list over four prepared caches and records each set of rows it shows, from the
// seed to the fetched page. The peer holds the same three sessions in every case, so each sequence
// ends with those.
TEST_F(NotesListViewTest, ShowsTheCachedRowsAtOnceUnlessOneOfThemNoLongerReadsAsASession)
{
    const QStringList ids = app.plantSessions(3, u"Møte"_s);
    // The least a cached row needs here to be read as a session; the damaged one differs in its id
    // and in a title that is a number instead of text.
    const QJsonObject cachedRow{{u"id"_s, u"cached-1"_s}, {u"title"_s, u"Fra forrige gang"_s}, {u"notes"_s, QJsonArray{}}};
    QJsonObject damagedRow = cachedRow;
    damagedRow.insert(u"id"_s, u"cached-2"_s);
    damagedRow.insert(u"title"_s, 7);
    struct Case {
        const char* name;
        QList<QJsonObject> cache;
        // The rows shown as the list opens.
        QStringList atOnce;
        // Each set of rows shown in turn, the fetched page last.
        QList<QStringList> shown;
        QString seedLog;
    };
    // A long history shows its first screen at once and the rest a moment
    // later, in its order; a damaged row in its rest still makes the whole
    // cache no cache, and the first screen goes again.
    QList<QJsonObject> longHistory;
    QStringList longIDs;
    // Rows lie one minute apart, newest first: long-0 is at 09:00, long-1 at 08:59, and long-1199
    // at 13:01 the day before. The order in the cache and the order by time therefore agree.
    const QDateTime newest(QDate(2025, 11, 3), QTime(9, 0), Qt::UTC);
    for (int i = 0; i < 1200; ++i) {
        QJsonObject row = cachedRow;
        row.insert(u"id"_s, u"long-%1"_s.arg(i));
        row.insert(u"created_at"_s, newest.addSecs(-60 * i).toString(Qt::ISODate));
        longHistory.append(row);
        longIDs.append(row.value(u"id"_s).toString());
    }
    // Row 1150, damaged below, lies past this first screen, so the damage comes to light only when
    // the rest is read.
    const QStringList firstScreen = longIDs.first(SessionListPane::firstScreenRows);
    QList<QJsonObject> longDamaged = longHistory;
    longDamaged[1150] = damagedRow;
    // With two cached rows the damaged one falls within the first screen, so nothing is shown and
    // the list opens on its skeleton. In the long damaged case the first screen is already up when
    // the damage is found, so the sequence is first screen, no rows, fetched page. The log line
    // tells the outcomes apart: a row count for a cache that was read, nil for one that was
    // rejected.
    const std::array cases{
        Case{"readable", {cachedRow}, {u"cached-1"_s}, {{u"cached-1"_s}, ids}, u"notes seed: scope=all:all rows=1 in "_s},
        Case{"one row damaged", {cachedRow, damagedRow}, {}, {ids}, u"notes seed: scope=all:all rows=nil in "_s},
        Case{"a long history",
             longHistory,
             firstScreen,
             {firstScreen, longIDs, ids},
             u"notes seed: scope=all:all rows=1200 in "_s},
        Case{"a long history damaged near its end",
             longDamaged,
             firstScreen,
             {firstScreen, {}, ids},
             u"notes seed: scope=all:all rows=nil in "_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NotesHistoryModel opened(app.model());
        // Written under the very key the new model reads, and before appear(), which reads it.
        // This also replaces what the previous case left behind, including the page it fetched
        // into the cache.
        app.model().sessionsStore()->database()->replaceSessions(c.cache, opened.sessionScope().cacheKey());
        // Cleared so that the seed line found below can only come from this case.
        app.model().logger().clear();
        // Hides the fixture's shown() inside this loop; here it is the record of every set of rows
        // in turn.
        QList<QStringList> shown;
        // Connected before appear(), because the first screen is set during that call. Each set
        // differs in length from the one before it, for example 1200 rows and then 3, so a change
        // of count marks every replacement.
        QObject::connect(opened.rowsModel(), &StoreListModelBase::countChanged, &opened,
                         [&] { shown.append(idsOf(opened.sessions())); });
        opened.appear();
        // No wait in between: the first screen must be there when appear() returns, so that the
        // pane opens with rows instead of flashing its skeleton.
        EXPECT_EQ(idsOf(opened.sessions()), c.atOnce);
        EXPECT_EQ(opened.listState(), c.atOnce.isEmpty() ? u"skeleton"_s : u"content"_s);
        // Either way the first page comes, after the whole cache, and replaces it.
        ASSERT_TRUE(waitUntil([&] { return opened.hasLoaded() && !opened.isLoading(); }));
        EXPECT_EQ(shown, c.shown);
        const QStringList& lines = app.model().logger().lines();
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const QString& line) { return line.contains(c.seedLog); }))
            << lines.join(u"\n"_s).toStdString();
        EXPECT_EQ(idsOf(opened.sessions()), ids);
        opened.disappear();
    }
}

// firstScreen() first asks the cache for one row more than a screen holds, and that extra row
// tells whether more follows. With 1200 rows cached it comes back, so hasMore is true; with
// exactly one screen cached it does not, and no second read is made even for a wanted row that is
// missing. Otherwise a wanted row that is not on the first screen brings a second read without a
// limit. Only such a full read meets the damaged row 1150 and then gives no cache at all.
TEST(NotesListFirstScreen, ReadsEverythingAtOnceOnlyWhenTheWantedRowIsNotOnTheFirstScreen)
{
    constexpr qsizetype cached = 1200;
    QList<QByteArray> payloads;
    QStringList ids;
    for (qsizetype i = 0; i < cached; ++i) {
        ids.append(u"row-%1"_s.arg(i));
        payloads.append(QJsonDocument(QJsonObject{{u"id"_s, ids.last()}, {u"notes"_s, QJsonArray{}}}).toJson());
    }
    QList<QByteArray> damaged = payloads;
    damaged[1150] = QByteArrayLiteral(R"({"id": "row-1150", "title": 7})");
    const qsizetype first = SessionListPane::firstScreenRows;
    // Exactly one screen, the boundary case: a row fewer than the read asks for.
    const QList<QByteArray> oneScreen = payloads.first(first);
    struct Case {
        const char* name;
        // Held by reference, so the lists above have to outlive the cases.
        const QList<QByteArray>& cache;
        QString wanted;
        // Rows shown at once, or none for no cache.
        std::optional<qsizetype> shown;
        bool hasMore;
        // The rows asked of the cache by each read, all of them for none.
        QList<std::optional<qint64>> reads;
    };
    // Everything decoded at once is decoded in slices and keeps its order.
    const std::array cases{
        Case{"nothing wanted", payloads, {}, first, true, {first + 1}},
        Case{"wanted on the first screen", payloads, u"row-3"_s, first, true, {first + 1}},
        Case{"wanted further down", payloads, u"row-1190"_s, cached, false, {first + 1, std::nullopt}},
        Case{"wanted but no longer cached", payloads, u"row-gone"_s, cached, false, {first + 1, std::nullopt}},
        Case{"no more than a screen", oneScreen, u"row-gone"_s, first, false, {first + 1}},
        Case{"damaged further down, found later", damaged, {}, first, true, {first + 1}},
        Case{"damaged further down, wanted there", damaged, u"row-1190"_s, std::nullopt, false, {first + 1, std::nullopt}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QList<std::optional<qint64>> reads;
        const SessionListPane::CachedSeed seed = SessionListPane::firstScreen(
            [&](std::optional<qint64> limit) -> std::optional<QList<QByteArray>> {
                // Plays the part of the cache: it notes each limit and answers from the case's
                // list. The limit is clamped because first() must not be asked for more than the
                // list holds, as happens when one screen is cached and one row more is wanted.
                reads.append(limit);
                return limit ? c.cache.first(std::min<qsizetype>(*limit, c.cache.size())) : c.cache;
            },
            c.wanted);
        EXPECT_EQ(reads, c.reads);
        EXPECT_EQ(seed.hasMore, c.hasMore);
        ASSERT_EQ(seed.shown.has_value(), c.shown.has_value());
        if (!c.shown) {
            // Without a readable cache no payloads are kept either, so nothing is left that a
            // later read could be joined to.
            EXPECT_TRUE(seed.stored.isEmpty());
            continue;
        }
        EXPECT_EQ(idsOf(*seed.shown), ids.first(*c.shown));
        // The raw payloads must match the decoded rows one for one: rest() later compares them
        // with the cache to find out where the shown rows end.
        EXPECT_EQ(seed.stored, c.cache.first(*c.shown));
    }
    // A cache that cannot be read at all counts as no cache, just like one with a damaged row.
    EXPECT_FALSE(SessionListPane::firstScreen([](std::optional<qint64>) { return std::nullopt; }).shown.has_value());

    // The rest joins the first screen only where the cache still holds it.
    const QList<QByteArray> rewritten = payloads.first(first - 1) + payloads.last(cached - first);
    // rest() gets the cache as it now stands and the payloads already shown, and gives what
    // follows them. An unchanged cache of one screen gives an empty list, meaning that nothing
    // follows. The rewritten cache lacks the last shown row, so the next row sits in its place;
    // like a cache that has become shorter than the screen, it gives nullopt, meaning that the two
    // no longer belong together.
    EXPECT_EQ(SessionListPane::rest(payloads, oneScreen), payloads.sliced(first));
    EXPECT_EQ(SessionListPane::rest(oneScreen, oneScreen), QList<QByteArray>());
    EXPECT_EQ(SessionListPane::rest(rewritten, oneScreen), std::nullopt);
    EXPECT_EQ(SessionListPane::rest(payloads.first(first - 1), oneScreen), std::nullopt);
}

TEST_F(NotesListViewTest, ShowsLoadingThenTheFailureThenNothingFoundAfterARetry)
{
    {
        // A back-end that does not answer: the first page never comes.
        app.silence(true);
        // A model of its own, so that the fixture's list has not started loading when the offline
        // part begins. The block ends both model and window before the peer answers again.
        NotesHistoryModel waiting(app.model());
        PaneWindow window(u"Orvane/NotesList/NotesHistoryPane.qml"_s, handing("notes", &waiting), smallWindow.size);
        ASSERT_EQ(window.failure(), QString());
        EXPECT_EQ(waiting.listState(), u"skeleton"_s);
        EXPECT_TRUE(window.shows(u"Laster notater…"_s));
        writeViewShots(window.window(), u"noteslist-loading"_s, {smallWindow, largeWindow}, TextLayoutCheck::on);
    }
    app.silence(false);

    // Set before the pane opens, so that the very first fetch fails. No rows are cached at this
    // point, which is why the state is "error"; with cached rows the list would keep showing them.
    app.rig->offline.setOffline(true);
    PaneWindow window(u"Orvane/NotesList/NotesHistoryPane.qml"_s, handing("notes", &notes), smallWindow.size);
    ASSERT_EQ(window.failure(), QString());
    ASSERT_TRUE(waitUntil([&] { return notes.listState() == u"error"_s; }));
    EXPECT_TRUE(window.shows(u"Kunne ikke hente notater"_s));
    EXPECT_TRUE(window.shows(u"Nettverksfeil. Sjekk tilkoblingen og prøv igjen."_s));
    writeViewShots(window.window(), u"noteslist-error"_s);

    app.rig->offline.setOffline(false);
    window.click(window.text(u"Prøv igjen"_s));
    // Nothing was planted in this test, so a successful retry ends in the empty state, not in
    // content.
    ASSERT_TRUE(waitUntil([&] { return notes.listState() == u"empty"_s; }));
    EXPECT_TRUE(window.shows(u"Ingen notater her"_s));
    EXPECT_TRUE(window.shows(u"Denne mappen har ingen notater ennå."_s));
    EXPECT_TRUE(window.shows(u"Ingen dokumenter"_s));
    writeViewShots(window.window(), u"noteslist-empty"_s);
}

// Tests the probe itself: textLayoutFaults must report text that crosses a placeholder row and
// accept text beside it. The row spans y 30 to 70, so text at 36 starts inside it, while text at
// 80 starts 10 below its end.
TEST(NotesListPlaceholderRows, ATextDrawnOverAPlaceholderRowIsALayoutFault)
{
    struct Case {
        const char* where;
        int textY;
        bool fault;
    };
    const std::array cases{Case{"above the row", 0, false}, Case{"over the row", 36, true}, Case{"below the row", 80, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        // Window and engine are declared before the root item, so the item is destroyed first,
        // while both still exist.
        QQuickWindow window;
        window.resize(300, 200);
        QQmlEngine engine;
        QQmlComponent component(&engine);
        // Compiles the QML from memory with the text's y filled in for %1; the URL only names the
        // source, for example in error messages.
        component.setData(u"import QtQuick\nItem {\n    width: 300; height: 200\n"
                          u"    Rectangle { objectName: \"placeholderRow\"; y: 30; width: 200; height: 40 }\n"
                          u"    Text { y: %1; text: \"Laster notater…\" }\n}\n"_s.arg(c.textY)
                              .toUtf8(),
                          QUrl(u"qrc:/PlaceholderProbe.qml"_s));
        std::unique_ptr<QQuickItem> root(qobject_cast<QQuickItem*>(component.create()));
        ASSERT_TRUE(root) << component.errorString().toStdString();
        // Sets the visual parent only, which puts the item in the window's scene. The unique_ptr
        // still owns it.
        root->setParentItem(window.contentItem());
        const QStringList faults = textLayoutFaults(window);
        EXPECT_EQ(!faults.isEmpty(), c.fault) << faults.join(u'\n').toStdString();
    }
}

// A page holds 100 rows, so 230 sessions come as 100, 100 and 30. The next page is due once the
// last row in view is within 15 of the loaded end: from row 85 with 100 loaded, from row 185 with
// 200 loaded.
TEST_F(NotesListViewTest, PagesCoverTheRowsShownAndAPageIsAskedForOnceTheEndInViewIsFifteenRowsFromTheLoadedEnd)
{
    const QStringList ids = app.plantSessions(230);
    notes.appear();
    ASSERT_TRUE(waitUntil([&] { return loaded(); }));
    EXPECT_EQ(notes.sessions().size(), 100);
    // The total comes from the peer's answer and not from the rows loaded so far.
    EXPECT_EQ(notes.total(), 230);
    EXPECT_TRUE(notes.hasMore());

    // One row short of the threshold at 85, so no page may be asked for.
    notes.showRowsThrough(84);
    EXPECT_FALSE(notes.isLoadingMore());
    // A fast scroll reports a row past the threshold, never the threshold row itself.
    notes.showRowsThrough(91);
    ASSERT_TRUE(waitUntil([&] { return notes.sessions().size() == 200 && !notes.isLoadingMore(); }));

    // A reload fetches again the two pages shown, not only the first.
    app.model().setSessionsRevision(app.model().sessionsRevision() + 1);
    ASSERT_TRUE(waitUntil([&] { return loaded() && notes.sessions().size() == 200; }));
    // The two pages joined again without a gap, a repeat or a change of order where they meet.
    EXPECT_EQ(shownIDs(), ids.mid(0, 200));

    // Exactly on the threshold, 200 - 15, which already counts. The page that follows holds the
    // last 30 rows and ends the paging.
    notes.showRowsThrough(185);
    ASSERT_TRUE(waitUntil([&] { return notes.sessions().size() == 230 && !notes.isLoadingMore(); }));
    EXPECT_FALSE(notes.hasMore());
    EXPECT_EQ(notes.documentCountSubtitle(), u"230 dokumenter"_s);
}

TEST_F(NotesListViewTest, AWheelNotchMovesTheListAFixedStepAndItStopsThere)
{
    app.plantSessions(300);
    PaneWindow window(u"Orvane/NotesList/NotesHistoryPane.qml"_s, handing("notes", &notes));
    ASSERT_EQ(window.failure(), QString());
    ASSERT_TRUE(waitUntil([&] { return loaded() && notes.sessions().size() >= 100; }, 30s));
    QQuickItem* list = window.item(u"notesList"_s);
    ASSERT_TRUE(list);
    // The rows laid out, so that the list has somewhere to move: until then a
    // notch has no room below the top.
    ASSERT_TRUE(waitUntil([&] { return list->property("contentHeight").toDouble() > list->height(); }, 10s));
    // Read from the list itself, so the expected distances follow the step if it changes.
    const double step = list->property("notchStep").toDouble();
    ASSERT_GT(step, 0);
    const QPointF over = list->mapToScene(QPointF(list->width() / 2, list->height() / 2));
    // A list view's content need not begin at 0, so positions are measured from its origin.
    const double top = list->property("originY").toDouble();
    // Runs on through all the cases, so the time stamps never go backwards from one event to the
    // next.
    quint64 time = 0;
    // `notches` wheel events of one notch each (negative: up), `gapMs` apart
    // as the window system stamps them.
    const auto turn = [&](int notches, quint64 gapMs) {
        for (int i = 0; i < std::abs(notches); ++i) {
            time += gapMs;
            // One notch is 120 units, and a negative delta scrolls down; a positive count of
            // notches therefore becomes -120.
            QWheelEvent wheel(over, window.window().mapToGlobal(over), QPoint(), QPoint(0, notches > 0 ? -120 : 120),
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            wheel.setTimestamp(time);
            QGuiApplication::sendEvent(&window.window(), &wheel);
        }
        // Lets queued work run before the position is read. Apart from this there is no wait: the
        // list must already be at its final place.
        QCoreApplication::processEvents();
    };

    struct Case {
        const char* name;
        int notches;
        quint64 gapMs;
        // Distance from the top after the case, added up over all the cases so far: 1, then 1 + 3
        // = 4, then 4 + 25 = 29, then 29 - 2 = 27 steps. Going up 40 from there would pass the
        // first row, so the list stops at 0.
        double expectedFromTop;
    };
    // Each case turns on from where the one before left the list.
    const std::array cases{
        Case{"one notch", 1, 500, 1 * step},
        Case{"three slow notches", 3, 300, 4 * step},
        Case{"twenty-five notches in a second", 25, 40, 29 * step},
        Case{"back up by two", -2, 200, 27 * step},
        Case{"up past the first row stops at the top", -40, 40, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        turn(c.notches, c.gapMs);
        EXPECT_DOUBLE_EQ(list->property("contentY").toDouble() - top, c.expectedFromTop);
        // Still: no flick carries it on after the last notch.
        EXPECT_FALSE(list->property("moving").toBool());
        EXPECT_FALSE(list->property("flicking").toBool());
        EXPECT_EQ(list->property("verticalVelocity").toDouble(), 0.0);
        // Renders a frame, which gives any movement still pending a chance to show; the position
        // is then compared a second time.
        window.window().grabWindow();
        EXPECT_DOUBLE_EQ(list->property("contentY").toDouble() - top, c.expectedFromTop);
    }
}

TEST_F(NotesListViewTest, AReloadAsksForOnePageAfterAnotherStoppingAtTheLastAndADeleteLeavesTheCountToTheReload)
{
    const QStringList ids = app.plantSessions(250);
    // A number that none of the list's totals takes in this test, so any write of the library
    // count by the list would show at the end.
    app.model().setLibraryCount(7);
    notes.appear();
    ASSERT_TRUE(waitUntil([&] { return loaded(); }));
    notes.showRowsThrough(91);
    ASSERT_TRUE(waitUntil([&] { return notes.sessions().size() == 200 && !notes.isLoadingMore(); }));
    notes.showRowsThrough(185);
    ASSERT_TRUE(waitUntil([&] { return notes.sessions().size() == 250 && !notes.isLoadingMore(); }));

    // The list requests the peer saw from `from` on: the offset of each, and
    // how many list requests were still unanswered when it came.
    const auto listRequests = [&](qsizetype from) {
        QStringList seen;
        // The peer reports every request since it started, so `from` is what separates one reload
        // from all that came before.
        const QJsonArray all = app.server.controlGet(u"/__api-requests"_s).object().value(u"requests"_s).toArray();
        for (qsizetype i = from; i < all.size(); ++i) {
            const QJsonObject request = all.at(i).toObject();
            const QUrl url(u"http://peer"_s + request.value(u"request"_s).toString().section(u' ', 1));
            if (request.value(u"request"_s).toString().startsWith(u"GET "_s) && url.path() == u"/api/sessions"_s)
                seen << QUrlQuery(url).queryItemValue(u"offset"_s) + u"/"_s + QString::number(request.value(u"inFlight"_s).toInt());
        }
        return seen;
    };
    const auto requestCount = [&] {
        return app.server.controlGet(u"/__api-requests"_s).object().value(u"requests"_s).toArray().size();
    };

    struct Case {
        const char* name;
        // Sessions deleted at the peer before the reload.
        QStringList gone;
        QStringList requests;
        // Rows left after the reload. With ids.mid(120) deleted, 120 of 250 remain: offset 0
        // brings 100, offset 100 brings 20 and says that is all, so offset 200 is not asked for
        // although three pages were shown.
        qsizetype rows;
    };
    // Each page is asked for once the one before has answered; a page that
    // says there are no more ends the reload before the pages shown are covered.
    const std::array cases{
        Case{"the pages shown", {}, {u"0/0"_s, u"100/0"_s, u"200/0"_s}, 250},
        Case{"fewer at the peer", ids.mid(120), {u"0/0"_s, u"100/0"_s}, 120},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString& id : c.gone)
            runTask(app.model().notesStore().deleteSession(id));
        app.model().logger().clear();
        // Taken right before the reload, so the requests of the first load and of earlier cases
        // are left out.
        const qsizetype from = requestCount();
        // The list's own reload ("Prøv igjen"): a moved revision would also
        // have the note-ready check ask for the first page beside it.
        notes.reload();
        ASSERT_TRUE(waitUntil([&] { return loaded() && notes.sessions().size() == c.rows; }));
        EXPECT_EQ(listRequests(from), c.requests);
        EXPECT_EQ(shownIDs(), ids.first(c.rows));
        EXPECT_EQ(notes.total(), c.rows);
        EXPECT_FALSE(notes.hasMore());
        // One arg() call fills both places marked %1, so rows and total must be the same number.
        // The page count is 3 in both cases, although the second makes only two requests: it
        // stands for the pages to cover, not for the ones fetched.
        const QString fetched = u"notes fetch: scope=all:all rows=%1 total=%1 pages=3 more=false in "_s.arg(c.rows);
        const QStringList& lines = app.model().logger().lines();
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const QString& line) { return line.contains(fetched); }))
            << lines.join(u"\n"_s).toStdString();
    }

    // A delete takes the row away at once and leaves the total to the
    // reload that follows; the list writes no library count.
    notes.requestDelete(ids.first());
    notes.confirmDelete();
    EXPECT_FALSE(shown(ids.first()));
    // For a moment the total is one more than the rows shown: 120 against 119. The reload below
    // brings the two together.
    EXPECT_EQ(notes.total(), 120);
    EXPECT_EQ(notes.documentCountSubtitle(), u"120 dokumenter"_s);
    ASSERT_TRUE(waitUntil([&] { return app.idsIn(u"trash"_s).contains(ids.first()); }));
    ASSERT_TRUE(waitUntil([&] { return loaded() && notes.total() == 119; }));
    EXPECT_EQ(notes.documentCountSubtitle(), u"119 dokumenter"_s);
    // The 120 sessions left by the last case, less the first one: ids 1 to 119.
    EXPECT_EQ(shownIDs(), ids.mid(1, 119));
    EXPECT_EQ(app.model().libraryCount(), 7);
}

TEST_F(NotesListViewTest, DeletingMovesTheSelectionAndAFailedDeleteIsLoggedAndTheRowComesBack)
{
    const QStringList ids = app.plantSessions(3);
    notes.appear();
    ASSERT_TRUE(waitUntil([&] { return loaded() && notes.sessions().size() == 3; }));
    // Nobody has clicked yet: the list selects its first row by itself once it has loaded.
    EXPECT_EQ(notes.selectedSessionID(), ids.first());

    struct Case {
        const char* name;
        QString selected;
        QString deleted;
        // The selection expected after the delete. Deleting another row leaves it alone, deleting
        // the selected first row passes it to the one that follows, and deleting the only row
        // leaves none.
        std::optional<QString> next;
        QStringList left;
    };
    // Each case deletes from the rows the one before left.
    const std::array cases{
        Case{"another row is selected", ids.at(0), ids.at(2), ids.at(0), {ids.at(0), ids.at(1)}},
        Case{"the selected first row", ids.at(0), ids.at(0), ids.at(1), {ids.at(1)}},
        Case{"the only row", ids.at(1), ids.at(1), std::nullopt, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        notes.select(c.selected);
        notes.requestDelete(c.deleted);
        EXPECT_TRUE(notes.confirmingDelete());
        EXPECT_EQ(notes.deleteMessage(), u"Notatet slettes."_s);
        // Cancelling changes nothing.
        notes.cancelDelete();
        EXPECT_TRUE(shown(c.deleted));
        // Asked for again because the cancel above dropped the pending request; confirming alone
        // would have nothing to delete.
        notes.requestDelete(c.deleted);
        notes.confirmDelete();
        EXPECT_FALSE(shown(c.deleted));
        EXPECT_EQ(notes.selectedSessionID(), c.next);
        // Each case waits for the peer and then for the reload, so that a late answer cannot
        // change the rows under the next case.
        ASSERT_TRUE(waitUntil([&] { return app.idsIn(u"trash"_s).contains(c.deleted); }));
        // The deletion's reload shows what the peer holds.
        ASSERT_TRUE(waitUntil([&] { return loaded() && shownIDs() == c.left; }));
    }

    // The cases above emptied the list, so a new session is planted, and the moved revision makes
    // the list fetch it.
    const QString kept = app.plantSessions(1, u"Kundemøte"_s).first();
    app.model().setSessionsRevision(app.model().sessionsRevision() + 1);
    ASSERT_TRUE(waitUntil([&] { return loaded() && shown(kept); }));
    app.refuse(u"DELETE"_s, u"/api/sessions/"_s + kept, 500);
    notes.requestDelete(kept);
    notes.confirmDelete();
    // The row goes at once even though the peer is going to refuse; the wait below sees it return
    // after the failure.
    EXPECT_FALSE(shown(kept));
    ASSERT_TRUE(waitUntil([&] { return shown(kept).has_value(); }));
    const QString line = u"delete session="_s + kept + u" failed: "_s;
    EXPECT_TRUE(std::any_of(app.model().logger().lines().begin(), app.model().logger().lines().end(),
                            [&line](const QString& l) { return l.contains(line); }));
}

// The list shows where the keyboard is: Tab brings a focus mark to the
// current row and the arrows carry it; a row chosen with the pointer is
// marked by its selection alone. The row's menu opens from the keyboard.
TEST_F(NotesListViewTest, TheKeyboardsRowCarriesAFocusMarkAndOpensItsMenuAndDeleteAndReturnDoNothing)
{
    const QStringList ids = app.plantSessions(3);
    PaneWindow window(u"Orvane/NotesList/NotesHistoryPane.qml"_s, handing("notes", &notes));
    ASSERT_EQ(window.failure(), QString());
    ASSERT_TRUE(waitUntil([&] { return loaded() && notes.sessions().size() == 3; }));
    QQuickItem* list = window.item(u"notesList"_s);
    ASSERT_TRUE(list);
    // Looks at every row and not just the expected one, so a mark left behind on the previous row
    // would be noticed. A row without an item in the window counts as unmarked.
    const auto marked = [&] {
        QStringList rows;
        for (const QString& id : ids) {
            QQuickItem* row = window.row("sessionID", id);
            QQuickItem* ring = row ? row->findChild<QQuickItem*>(u"focusRing"_s) : nullptr;
            if (ring && ring->isVisible())
                rows << id;
        }
        return rows;
    };

    window.item(u"folderFilter"_s)->forceActiveFocus(Qt::TabFocusReason);
    EXPECT_EQ(marked(), QStringList());
    // Tabs until the list has the focus, ten times at most, so the test does not depend on how
    // many controls lie between the filter and the list.
    for (int presses = 0; presses < 10 && !list->hasActiveFocus(); ++presses)
        window.key(Qt::Key_Tab);
    ASSERT_TRUE(list->hasActiveFocus());
    EXPECT_EQ(marked(), QStringList{ids.at(0)});
    window.key(Qt::Key_Down);
    EXPECT_EQ(notes.selectedSessionID(), ids.at(1));
    EXPECT_EQ(marked(), QStringList{ids.at(1)});
    writeViewShots(window.window(), u"noteslist-focus"_s, {smallWindow, largeWindow}, TextLayoutCheck::on);

    window.click(window.row("sessionID", ids.at(2)));
    EXPECT_EQ(notes.selectedSessionID(), ids.at(2));
    EXPECT_EQ(marked(), QStringList());
    // The arrows go on from the row that was clicked: up from the third row is the second, and the
    // mark is back because the keyboard is in use again.
    window.key(Qt::Key_Up);
    EXPECT_EQ(marked(), QStringList{ids.at(1)});

    // Delete and Return do nothing to the row.
    int opened = 0;
    // Counts the requests to open a session, so that a Return that got through would show.
    QObject::connect(&notes, &NotesHistoryModel::openSessionRequested, &notes, [&] { ++opened; });
    window.key(Qt::Key_Delete);
    window.key(Qt::Key_Return);
    EXPECT_FALSE(notes.confirmingDelete());
    EXPECT_EQ(opened, 0);
    EXPECT_EQ(notes.sessions().size(), 3);

    window.key(Qt::Key_Menu);
    EXPECT_TRUE(waitUntil([&] { return window.text(u"Legg til i mappe"_s) != nullptr; }));
    window.key(Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return window.text(u"Legg til i mappe"_s) == nullptr; }));
}

TEST_F(NotesListViewTest, FilingReachesThePeerAndAFailedMoveLeavesTheRowWhereItWasUnsaid)
{
    const QStringList ids = app.plantSessions(2);
    notes.appear();
    ASSERT_TRUE(waitUntil([&] { return loaded() && notes.sessions().size() == 2; }));
    EXPECT_FALSE(notes.isFiled(ids.first()));

    struct Case {
        const char* name;
        // Runs against the fixture's list. The title, symbol and menu are read right after it,
        // without a wait, so they have to follow from the choice alone and not from the fetch it
        // starts.
        std::function<void()> choose;
        QString title;
        QString symbol;
        // The folders offered for the row. The folder the list is filtered to is left out, so with
        // "Styret" chosen only "Kunder" remains.
        QStringList menu;
    };
    const std::array cases{
        Case{"all folders",
             [&] { notes.chooseAllFolders(); },
             u"Notater"_s,
             u"line.3.horizontal.decrease.circle"_s,
             {u"Styret"_s, u"Kunder"_s}},
        Case{"no folder",
             [&] { notes.chooseUnfiled(); },
             u"Uten mappe"_s,
             u"line.3.horizontal.decrease.circle.fill"_s,
             {u"Styret"_s, u"Kunder"_s}},
        Case{"one folder",
             [&] { notes.chooseFolder(u"f-1"_s); },
             u"Styret"_s,
             u"line.3.horizontal.decrease.circle.fill"_s,
             {u"Kunder"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.choose();
        EXPECT_EQ(notes.windowTitle(), c.title);
        EXPECT_EQ(notes.filterSymbol(), c.symbol);
        QStringList names;
        for (const QVariant& entry : notes.folderMenu(ids.first()))
            names.append(entry.toMap().value(u"name"_s).toString());
        EXPECT_EQ(names, c.menu);
    }

    // The last case leaves the list on a folder that holds no sessions; both rows are needed again
    // for the menus below.
    notes.chooseAllFolders();
    ASSERT_TRUE(waitUntil([&] { return loaded() && notes.sessions().size() == 2; }));

    // The row's menu files it: right click, "Legg til i mappe", the folder.
    PaneWindow window(u"Orvane/NotesList/NotesHistoryPane.qml"_s, handing("notes", &notes), smallWindow.size);
    ASSERT_EQ(window.failure(), QString());
    ASSERT_TRUE(waitUntil([&] { return window.row("sessionID", ids.first()) != nullptr; }));
    window.click(window.row("sessionID", ids.first()), Qt::RightButton);
    ASSERT_TRUE(waitUntil([&] { return window.text(u"Legg til i mappe"_s) != nullptr; }));
    // The session is in no folder yet, so the menu must not offer to take it out of one.
    EXPECT_FALSE(window.shows(u"Fjern fra mappe"_s));
    window.click(window.text(u"Legg til i mappe"_s));
    ASSERT_TRUE(waitUntil([&] { return window.text(u"Styret"_s) != nullptr; }));
    window.click(window.text(u"Styret"_s));
    // Checked at the peer first and in the list second: the row shows the folder's name only once
    // the change has come back to it.
    ASSERT_TRUE(waitUntil([&] { return app.session(ids.first()).value(u"folder_id"_s).toString() == u"f-1"_s; }));
    ASSERT_TRUE(waitUntil([&] { return shown(ids.first()) && shown(ids.first())->folderName == u"Styret"_s; }));
    EXPECT_TRUE(notes.isFiled(ids.first()));

    // A failed move says nothing: the row stays where it was.
    app.refuse(u"PATCH"_s, u"/api/sessions/"_s + ids.last(), 500);
    // Compared after the refused move: a revision that stayed the same means no list was told to
    // reload.
    const int revision = app.model().sessionsRevision();
    // Runs the move to its end, so the checks that follow need no waiting.
    runTask(notes.filing().moveSession(ids.last(), u"f-2"_s));
    EXPECT_TRUE(app.session(ids.last()).value(u"folder_id"_s).isNull());
    EXPECT_FALSE(notes.isFiled(ids.last()));
    EXPECT_EQ(app.model().sessionsRevision(), revision);
    EXPECT_FALSE(window.shows(u"Tjenesten svarer ikke akkurat nå. Prøv igjen om litt."_s));
    EXPECT_TRUE(notes.folderErrorText().isEmpty());

    // Out of its folder again.
    notes.fileSession(ids.first(), QString());
    ASSERT_TRUE(waitUntil([&] { return app.session(ids.first()).value(u"folder_id"_s).isNull(); }));

    // Into a folder made on the spot: "Ny mappe…" asks for its name, offered
    // selected so that typing replaces it.
    window.click(window.row("sessionID", ids.last()), Qt::RightButton);
    ASSERT_TRUE(waitUntil([&] { return window.text(u"Legg til i mappe"_s) != nullptr; }));
    window.click(window.text(u"Legg til i mappe"_s));
    ASSERT_TRUE(waitUntil([&] { return window.text(u"Ny mappe…"_s) != nullptr; }));
    window.click(window.text(u"Ny mappe…"_s));
    QQuickItem* name = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        // Finds the name field by its selected text, which also proves that the offered name is
        // selected. Focus is awaited as well, since the typed keys go to whichever item has it.
        name = window.find([](QQuickItem* item) { return item->property("selectedText").toString() == u"Ny mappe"_s; });
        return name && name->hasActiveFocus();
    }));
    writeViewShots(window.window(), u"noteslist-new-folder"_s, {smallWindow, largeWindow}, TextLayoutCheck::on);
    window.type(u"Revisjon"_s);
    window.key(Qt::Key_Return);
    // Looks the new folder up by name in the peer's data, since its id is not known beforehand. An
    // empty result means that it is not there yet.
    const auto revisjon = [&app = app] {
        for (const QJsonValue folder : app.store().value(u"folders"_s).toObject().value(app.org).toArray()) {
            if (folder.toObject().value(u"name"_s).toString() == u"Revisjon"_s)
                return folder.toObject().value(u"id"_s).toString();
        }
        return QString();
    };
    ASSERT_TRUE(waitUntil([&] { return !revisjon().isEmpty(); })) << QJsonDocument(app.store()).toJson().toStdString();
    // Making the folder and filing the session are separate steps at the peer, so the second gets
    // a wait of its own.
    EXPECT_TRUE(waitUntil([&] { return app.session(ids.last()).value(u"folder_id"_s).toString() == revisjon(); }));
    EXPECT_FALSE(window.shows(u"Ny mappe"_s));
}

// Of five sessions three need attention, one of them in folder f-1. The filtered total is
// therefore 3 over all folders and 1 in that folder, and the app's count follows it.
TEST_F(NotesListViewTest, WithTheNeedsYouFilterOnTheTotalIsTheNeedsYouCountInAnyFolder)
{
    app.plantSessions(2, u"Venter"_s, QJsonObject{{u"presentation"_s, needingYou()}});
    app.plantSessions(1, u"Styresak"_s, QJsonObject{{u"presentation"_s, needingYou()}, {u"folder_id"_s, u"f-1"_s}});
    app.plantSessions(2, u"Ferdig"_s);
    notes.appear();
    ASSERT_TRUE(waitUntil([&] { return loaded() && notes.sessions().size() == 5; }));

    notes.setNeedsYouOnly(true);
    // The scope key joins the folder and the filter, so every combination has a key of its own:
    // "all:needs", "f-1:needs", "f-1:all".
    EXPECT_EQ(notes.scopeKey(), u"all:needs"_s);
    ASSERT_TRUE(waitUntil([&] { return loaded() && notes.sessions().size() == 3; }));
    EXPECT_EQ(app.model().needsYouCount(), 3);
    EXPECT_TRUE(notes.showsNeedsYouBar());
    EXPECT_EQ(notes.needsYouLabel(), u"Krever deg · 3"_s);

    // In a folder too, the filtered total is the count.
    notes.chooseFolder(u"f-1"_s);
    EXPECT_EQ(notes.scopeKey(), u"f-1:needs"_s);
    ASSERT_TRUE(waitUntil([&] { return loaded() && notes.sessions().size() == 1; }));
    EXPECT_EQ(app.model().needsYouCount(), 1);
    EXPECT_EQ(notes.needsYouLabel(), u"Krever deg · 1"_s);

    // Without the filter the count is left as it is.
    notes.setNeedsYouOnly(false);
    ASSERT_TRUE(waitUntil([&] { return loaded() && notes.scopeKey() == u"f-1:all"_s; }));
    EXPECT_EQ(app.model().needsYouCount(), 1);
}

// The first list has to finish loading online, since that is what fills the cache; only then does
// the second open offline and find 100 of the 5006 sessions there.
TEST_F(NotesListViewTest, TheSubtitleCountsTheCachedRowsUntilLoadedThenTheTotalAndWritesNoLibraryCount)
{
    // The cache keeps the first page only.
    app.plantSessions(5006);
    app.model().setLibraryCount(7);
    NotesHistoryModel online(app.model());
    PaneWindow window(u"Orvane/NotesList/NotesHistoryPane.qml"_s, handing("notes", &online), smallWindow.size);
    ASSERT_EQ(window.failure(), QString());
    ASSERT_TRUE(waitUntil([&] { return online.hasLoaded() && !online.isLoading(); }, 30s));
    EXPECT_EQ(online.sessions().size(), 100);
    EXPECT_TRUE(window.shows(u"5006 dokumenter"_s));

    // Offline a list opened afresh counts the cached rows it shows.
    app.rig->offline.setOffline(true);
    NotesHistoryModel offline(app.model());
    PaneWindow offlineWindow(u"Orvane/NotesList/NotesHistoryPane.qml"_s, handing("notes", &offline), smallWindow.size);
    ASSERT_EQ(offlineWindow.failure(), QString());
    // Waits until the failed fetch has ended and left its message; checking earlier would see only
    // the cached rows and not what the failure does to them.
    ASSERT_TRUE(waitUntil([&] { return !offline.isLoading() && !offline.errorMessageText().isEmpty(); }));
    // The failure does not take the cached rows away: the list stays on its content and reports
    // the problem in a banner. The count is then the 100 rows at hand and not the 5006 known
    // before.
    EXPECT_EQ(offline.listState(), u"content"_s);
    EXPECT_EQ(offline.sessions().size(), 100);
    EXPECT_TRUE(offline.showsRefreshBanner());
    EXPECT_TRUE(offlineWindow.shows(u"100 dokumenter"_s));
    EXPECT_EQ(app.model().libraryCount(), 7);
}

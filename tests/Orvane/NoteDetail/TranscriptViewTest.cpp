/*
 * Drives the note detail pane in a real QML window with mouse, wheel and key events and checks the
 * transcript and sources shown beside the note. A TranscriptWindow plants a session or takes a
 * planted one, builds the pane from the rig's services, loads the QML around it and waits until
 * the window is active. The tests then find items by objectName and read their properties, polling
 * because the interface settles asynchronously. The rig belongs to the fixture and has to outlive
 * each window. The helpers that measure row positions need `list`, so openTranscript, or the test
 * itself, must set it first.
 */
#include "NoteDetail/TranscriptView.h"
#include "NoteDetail/NoteDetailPane.h"
#include "NoteDetail/TranscriptHighlight.h"

#include "TranscriptRig.h"
#include "support/ViewShots.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>
#include <QTest>
#include <QWheelEvent>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

// Statically linked QML plugins have to be imported by name, or the imports in the QML below would
// not resolve. The macros stand at global scope because the symbols they refer to live there.
Q_IMPORT_QML_PLUGIN(OrvaneDesignPlugin)
Q_IMPORT_QML_PLUGIN(Orvane_MarkdownPlugin)
Q_IMPORT_QML_PLUGIN(Orvane_FormsPlugin)
Q_IMPORT_QML_PLUGIN(Orvane_NoteDetailPlugin)
Q_IMPORT_QML_PLUGIN(Orvane_TrayPlugin)

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace orvane {
namespace {

using test::waitUntil;

// The note detail pane of a planted session on screen, the session with the
// long transcript unless told.
class TranscriptWindow {
public:
    // Plants the session first and then delegates, so both constructors build the pane and the
    // window in the same way.
    explicit TranscriptWindow(test::NoteDetailRig& rig, const QString& audio = QString())
        : TranscriptWindow(rig, test::plantLongTranscriptSession(rig, audio))
    {
    }

    // `planted` is declared before `pane` and so is initialised first, which lets rig.item read
    // the session already moved into it. The parameter itself is moved from by then and must not
    // be used.
    TranscriptWindow(test::NoteDetailRig& rig, test::NotesPeer::Planted session, const QJsonObject& extra = {})
        : planted(std::move(session)),
          pane(rig.services(), rig.item(planted, extra))
    {
        // The file URL serves as the base for the inline source and names it in error messages; no
        // file is read from it. Loading may go on after setData while imports resolve, hence the
        // wait.
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Orvane.NoteDetail\n"
                          "Window { width: 900; height: 640; visible: true; title: \"Notat\"\n"
                          "  NoteDetailPaneView { anchors.fill: parent; pane: shownPane } }",
                          QUrl::fromLocalFile(QDir::temp().filePath(u"TranscriptWindow.qml"_s)));
        (void)QTest::qWaitFor([&] { return component.status() != QQmlComponent::Loading; }, 10000);
        // Must come before create(), since the binding to shownPane is evaluated while the window
        // is being built.
        engine.rootContext()->setContextProperty(u"shownPane"_s, &pane);
        window.reset(qobject_cast<QQuickWindow*>(component.create()));
        // ASSERT macros return from the function and cannot be used in a constructor, so the
        // failure is recorded by hand and `window` stays null. openTranscript checks for that.
        if (!window) {
            ADD_FAILURE() << component.errorString().toStdString();
            return;
        }
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        // Shortcuts answer only in the active window.
        window->requestActivate();
        // The windowing system grants activation in its own time; keys sent before this wait ends
        // could miss the shortcuts.
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    // The visible item of that name, popups and loaded views included.
    QQuickItem* item(const QString& name) const
    {
        // A breadth-first walk: children join the back of the queue, so of several items with the
        // same name the one nearest the root wins. It follows visual children and not QObject
        // children, which is how it reaches popups and loaded views.
        QList<QQuickItem*> pending{window->contentItem()};
        while (!pending.isEmpty()) {
            QQuickItem* next = pending.takeFirst();
            if (next->objectName() == name && next->isVisible())
                return next;
            pending.append(next->childItems());
        }
        // Null means absent or hidden, so tests can poll for an item's coming and going alike.
        return nullptr;
    }

    // Call it with the transcript closed, since it toggles the section. It waits for all 60
    // segments of the long transcript and leaves `list` set; with a transcript of another length
    // it would time out and return false.
    bool openTranscript()
    {
        if (!window)
            return false;
        pane.references()->toggleReferenceSection(NoteDetailReferences::ReferenceSection::Transcript);
        return waitUntil([&] {
            list = item(u"transcriptList"_s);
            return list && list->property("count").toInt() == 60;
        });
    }

    // A list view creates rows just around its visible part, so this is null for a segment
    // scrolled far away.
    QQuickItem* row(int index) const { return item(u"segment-seg-%1"_s.arg(index)); }

    // How far the row's middle is from the middle of the list; large when
    // the row is not laid out.
    double offCentre(int index) const
    {
        // Positions are taken in the list's own frame, so scrolling is already counted in. In a
        // list 500 high, a row whose middle lies at 280 is 30 off centre. The 1e9 for a missing
        // row fails every limit the tests compare it with.
        QQuickItem* shown = row(index);
        if (!shown)
            return 1e9;
        const QPointF middle = shown->mapToItem(list, QPointF(0, shown->height() / 2));
        return std::abs(middle.y() - list->height() / 2);
    }

    // In the middle of the list, or as near as the list's ends let it come.
    bool centred(int index) const
    {
        return waitUntil(
            [&] {
                // A row near either end cannot reach the middle, so there it is enough that its
                // own middle is in view: in a list 500 high, less than 250 off centre instead of
                // less than 40. A list still moving does not count, or a row passing the middle
                // would be taken for one at rest.
                const bool atEnd = list->property("atYBeginning").toBool() || list->property("atYEnd").toBool();
                return (offCentre(index) < 40 || (atEnd && offCentre(index) < list->height() / 2)) &&
                       !list->property("moving").toBool();
            },
            5s);
    }

    // How many stretches of the row's text are marked.
    int marked(int index) const
    {
        // -1 tells a row that is not laid out, or has no highlight item, from one that is there
        // with no marks.
        QQuickItem* shown = row(index);
        auto* highlight = shown ? shown->findChild<TranscriptHighlight*>(u"segmentHighlight"_s) : nullptr;
        return highlight ? int(highlight->marks().size()) : -1;
    }

    // Whether the row's marks start where the text puts the occurrences
    // that start at these positions.
    bool marksOnTheirWords(int index, const QList<int>& starts) const
    {
        // `starts` holds character positions in the row's text, in the order of the marks. The
        // sizes are compared first, so a missing or surplus mark fails and the indexing below
        // stays in range.
        QQuickItem* shown = row(index);
        auto* text = shown ? shown->findChild<QQuickItem*>(u"segmentText"_s) : nullptr;
        auto* highlight = shown ? shown->findChild<TranscriptHighlight*>(u"segmentHighlight"_s) : nullptr;
        if (!text || !highlight || highlight->marks().size() != starts.size())
            return false;
        for (qsizetype i = 0; i < starts.size(); ++i) {
            QRectF cursor;
            // Called by name through the meta-object, as Qt has no public C++ class for the text
            // item. The mark's corner is then mapped into the text's frame so both points share an
            // origin, with one pixel allowed for rounding.
            QMetaObject::invokeMethod(text, "positionToRectangle", Q_RETURN_ARG(QRectF, cursor), Q_ARG(int, starts.at(i)));
            const QPointF at = highlight->mapToItem(text, highlight->marks().at(i).topLeft());
            if (std::abs(at.x() - cursor.x()) > 1 || std::abs(at.y() - cursor.y()) > 1)
                return false;
        }
        return true;
    }

    // A row that is not laid out gives an invalid QVariant, which reads as false.
    QVariant rowState(int index, const char* state) const
    {
        QQuickItem* shown = row(index);
        return shown ? shown->property(state) : QVariant();
    }

    // A null point stands for the item's centre, so the exact corner (0, 0) cannot be asked for.
    void click(QQuickItem* target, QPointF at = {}) const
    {
        const QPointF local = at.isNull() ? QPointF(target->width() / 2, target->height() / 2) : at;
        QTest::mouseClick(window.get(), Qt::LeftButton, {}, target->mapToScene(local).toPoint());
    }

    // Whether a visible text inside the item reads one of these.
    bool showsTextWithin(const QString& name, const QStringList& texts) const
    {
        // The queue may start with a null item, which the check in the loop drops. A hidden item
        // takes its whole subtree with it. Items without a text property read as the empty string,
        // so `texts` should not contain one.
        QList<QQuickItem*> pending{item(name)};
        while (!pending.isEmpty()) {
            QQuickItem* next = pending.takeFirst();
            if (!next || !next->isVisible())
                continue;
            if (texts.contains(next->property("text").toString()))
                return true;
            pending.append(next->childItems());
        }
        return false;
    }

    // Empty when the item is not there, so it can be polled before the item appears.
    QString text(const QString& name) const
    {
        QQuickItem* shown = item(name);
        return shown ? shown->property("text").toString() : QString();
    }

    // The order of these members matters: they are destroyed from the bottom up, so the window
    // goes before the engine that runs its QML and before the pane it is bound to.
    test::NotesPeer::Planted planted;
    NoteDetailPane pane;
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    // Not owned: it belongs to the window's item tree and is null until the transcript has been
    // opened.
    QQuickItem* list = nullptr;
};

class TranscriptViewTest : public testing::Test {
protected:
    // googletest builds a fixture for each test, so this runs before the test opens a window, and
    // each test has a rig of its own.
    TranscriptViewTest() { test::applyViewScheme(test::ViewScheme::light); }

    test::NoteDetailRig rig;
};

TEST_F(TranscriptViewTest, SearchFindsEveryCaseOfAWordAndStepsThroughItWithTheKeyboard)
{
    TranscriptWindow view(rig);
    ASSERT_TRUE(view.openTranscript());
    QQuickItem* field = view.item(u"transcriptSearch"_s);
    ASSERT_NE(field, nullptr);
    view.click(field);
    ASSERT_TRUE(waitUntil([&] { return field->hasActiveFocus(); }));
    // Kept to show that typing leaves the list where it is: the first match, segment 3, is already
    // in view.
    const double top = view.list->property("contentY").toDouble();

    // Qt's key codes for Latin-1 letters equal their upper-case code points, so 'r' becomes 0x52,
    // Qt::Key_R, and 'æ' becomes 0xC6, Qt::Key_AE. The text argument carries the letter as typed,
    // case included.
    for (const QChar letter : u"Ærlig"_s)
        QTest::sendKeyEvent(QTest::Click, view.window.get(), Qt::Key(letter.toUpper().unicode()), QString(letter),
                            Qt::NoModifier);
    ASSERT_TRUE(waitUntil([&] { return view.text(u"matchCounter"_s) == u"1 av 3"_s; }));
    EXPECT_TRUE(view.rowState(3, "isCurrentMatch").toBool());
    EXPECT_EQ(view.list->property("contentY").toDouble(), top);

    struct Key {
        Qt::KeyboardModifiers modifiers;
        const char* counter;
        int row;
    };
    // Starting from match 1 in segment 3, Return goes to segment 20, then 45, then wraps round to
    // 3; Shift+Return from there wraps backwards to 45.
    for (const Key& key : std::array<Key, 4>{{{Qt::NoModifier, "2 av 3", 20},
                                              {Qt::NoModifier, "3 av 3", 45},
                                              {Qt::NoModifier, "1 av 3", 3},
                                              {Qt::ShiftModifier, "3 av 3", 45}}}) {
        SCOPED_TRACE(key.counter);
        QTest::keyClick(view.window.get(), Qt::Key_Return, key.modifiers);
        ASSERT_TRUE(waitUntil([&] { return view.text(u"matchCounter"_s) == QString::fromUtf8(key.counter); }));
        // Waiting for the row to reach the middle also ensures that it is laid out, which the
        // checks after it depend on.
        EXPECT_TRUE(view.centred(key.row)) << view.offCentre(key.row);
        EXPECT_TRUE(view.rowState(key.row, "isCurrentMatch").toBool());
        // Both occurrences in segment 20 are marked, though it counts once.
        ASSERT_NE(view.row(key.row), nullptr);
        EXPECT_EQ(view.marked(key.row), key.row == 20 ? 2 : 1);
    }
    test::writeViewShots(*view.window, u"transcript-search"_s);

    // The marks stay on their words when the column's width breaks the
    // lines elsewhere.
    for (const char* counter : {"1 av 3", "2 av 3"}) {
        // The keyboard steps ended on match 3, so two more Returns wrap to the first and reach the
        // second, segment 20, the row with two marks.
        QTest::keyClick(view.window.get(), Qt::Key_Return);
        ASSERT_TRUE(waitUntil([&] { return view.text(u"matchCounter"_s) == QString::fromUtf8(counter); }));
    }
    ASSERT_TRUE(view.centred(20));
    // Collects the height of the last mark at each width. More than one value shows that the line
    // breaks really moved; otherwise the resizing would have tested nothing.
    QSet<qreal> secondLine;
    for (const int width : {800, 480, 1600}) {
        SCOPED_TRACE(width);
        // A resize may rebuild the row, so the highlight is held by a QPointer: if it is
        // destroyed, the wait below ends and the assertion after it fails instead of reading a
        // dead object.
        const QPointer<TranscriptHighlight> highlight =
            view.row(20) ? view.row(20)->findChild<TranscriptHighlight*>(u"segmentHighlight"_s) : nullptr;
        ASSERT_TRUE(highlight);
        const qreal before = highlight->width();
        view.window->setWidth(width);
        // Without this wait the marks could be compared while both text and marks still have their
        // old layout, and pass too early.
        ASSERT_TRUE(waitUntil([&] { return !highlight || highlight->width() != before; }));
        ASSERT_TRUE(highlight);
        EXPECT_TRUE(waitUntil([&] { return view.marksOnTheirWords(20, {11, 29}); }));
        ASSERT_FALSE(highlight->marks().isEmpty());
        secondLine.insert(highlight->marks().constLast().y());
    }
    EXPECT_GT(secondLine.size(), 1);

    // Ctrl+F brings the keyboard back to the field from anywhere in the window.
    QQuickItem* next = view.item(u"nextMatch"_s);
    ASSERT_NE(next, nullptr);
    // Focus is moved away first, or the shortcut would have nothing to bring back.
    next->forceActiveFocus();
    ASSERT_FALSE(field->hasActiveFocus());
    QTest::keyClick(view.window.get(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(waitUntil([&] { return field->hasActiveFocus(); }));
}

TEST_F(TranscriptViewTest, TheListFollowsThePlayingAudioUntilTheWheelTurnsOverIt)
{
    // Qt Multimedia reads this when it first loads its backend, so it has to be set before the
    // pane creates a player.
    qputenv("QT_MEDIA_BACKEND", "gstreamer");
    test::AudioStorage storage;
    TranscriptWindow view(rig, storage.tone().toString());
    ASSERT_TRUE(view.openTranscript());
    // The player appears some time after the pane, so the reference is taken after this wait.
    ASSERT_TRUE(waitUntil([&] { return view.pane.playerModel() != nullptr; }));
    AudioPlayerModel& player = *view.pane.playerModel();
    // While the list follows the audio there is nothing to resume, so the button is absent.
    EXPECT_EQ(view.item(u"followButton"_s), nullptr);

    // A click on a segment while paused plays from its start.
    view.click(view.row(2)->findChild<QQuickItem*>(u"segmentBox"_s));
    ASSERT_TRUE(waitUntil([&] { return player.isPlaying(); }, 20s));
    // The list keeps the segment being played in its middle.
    ASSERT_TRUE(waitUntil([&] { return view.list->property("contentY").toDouble() > 100; }, 10s));

    // The wheel over the list takes the scrolling over; the follow button
    // brings it back.
    const QPointF over = view.list->mapToScene(QPointF(view.list->width() / 2, view.list->height() / 2));
    // An angle delta of 120 is one notch of an ordinary wheel, turned towards the start of the
    // list. The pixel delta is empty and there is no scroll phase, as with a plain mouse.
    // sendEvent delivers at once, so the event can live on the stack.
    QWheelEvent wheel(over, view.window->mapToGlobal(over), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QGuiApplication::sendEvent(view.window.get(), &wheel);
    QQuickItem* follow = nullptr;
    // The predicate stores the item it finds, so the click goes to the very button that ended the
    // wait.
    ASSERT_TRUE(waitUntil([&] { return (follow = view.item(u"followButton"_s)) != nullptr; }, 2s));
    view.click(follow);
    EXPECT_TRUE(waitUntil([&] { return view.item(u"followButton"_s) == nullptr; }, 2s));

    // Played to its end, the list rests where it followed the playing to, a
    // tick or two before the end (the end itself, reached after playing has
    // stopped, moves nothing): the last segment is in view.
    ASSERT_TRUE(waitUntil([&] { return !player.isPlaying(); }, 10s));
    // Rows that are not laid out read as inactive, so -1 means that no created row is the active
    // one.
    const auto activeRow = [&] {
        for (int i = 0; i < 60; ++i) {
            if (view.rowState(i, "isActive").toBool())
                return i;
        }
        return -1;
    };
    // The 20 keeps the row's middle clear of the list's edge: in a list 500 high it may be less
    // than 230 off centre. An active row of -1 fails the first half, so offCentre is not asked
    // about it.
    EXPECT_TRUE(waitUntil([&] { return activeRow() >= 25 && view.offCentre(activeRow()) < view.list->height() / 2 - 20; }))
        << activeRow() << " " << view.offCentre(activeRow());
}

TEST_F(TranscriptViewTest, ACitationJumpScrollsToItsSegmentAndFlashesItForTwoSeconds)
{
    TranscriptWindow view(rig);
    // The citation's number can be looked for once the note's body is shown as a document.
    ASSERT_TRUE(waitUntil([&] { return view.pane.content()->bodyKind() == NoteDetailContent::BodyKind::Document; }));

    // The citation's number in the note, then "Vis i transkript".
    QQuickItem* text = view.item(u"noteText"_s);
    ASSERT_NE(text, nullptr);
    QString plain;
    // getText gives the text without markup, so an index into it is also a position that
    // positionToRectangle accepts.
    QMetaObject::invokeMethod(text, "getText", Q_RETURN_ARG(QString, plain), Q_ARG(int, 0),
                              Q_ARG(int, text->property("length").toInt()));
    const qsizetype number = plain.indexOf(QChar(0x00B9));
    ASSERT_GE(number, 0) << plain.toStdString();
    QRectF at;
    QMetaObject::invokeMethod(text, "positionToRectangle", Q_RETURN_ARG(QRectF, at), Q_ARG(int, int(number)));
    // The rectangle is the cursor's, at the left edge of the number, so the click goes two pixels
    // further in and to the middle of the line.
    view.click(text, QPointF(at.x() + 2, at.center().y()));
    QQuickItem* jump = nullptr;
    // Waits until the button is enabled as well as visible, since a click on a disabled one would
    // be lost.
    ASSERT_TRUE(waitUntil([&] { return (jump = view.item(u"popoverJump"_s)) != nullptr && jump->isEnabled(); }));
    view.click(jump);

    // The jump opens the transcript by itself, without openTranscript, so `list` has to be set
    // here before centred can measure against it.
    ASSERT_TRUE(waitUntil([&] { return (view.list = view.item(u"transcriptList"_s)) != nullptr; }));
    EXPECT_TRUE(view.centred(50)) << view.offCentre(50);
    EXPECT_TRUE(view.rowState(50, "isCitationFlash").toBool());
    EXPECT_NE(view.row(50)->findChild<QQuickItem*>(u"flash"_s), nullptr);
    // The target is cleared once the list has acted on the jump.
    EXPECT_FALSE(view.pane.references()->citationJumpTargetID());
    test::writeViewShots(*view.window, u"transcript-citation"_s, {test::smallWindow, test::largeWindow},
                         test::TextLayoutCheck::on);
    // Resized for each shot, the window still shows the cited segment whole.
    EXPECT_TRUE(waitUntil([&] { return view.centred(50); })) << view.offCentre(50);

    // The flash runs on the rig's clock and not on real time, so it outlasts the screenshots
    // however long they take and goes out when the clock is moved on.
    rig.continuous.advance(2s);
    EXPECT_TRUE(waitUntil([&] { return !view.rowState(50, "isCitationFlash").toBool(); }));
}

TEST_F(TranscriptViewTest, ALongTitleBesideTheOpenTranscriptStaysInItsColumnAtRestAndWhileEdited)
{
    const QString title = u"Opptak 16. des. 2026, 14:26"_s;
    TranscriptWindow view(rig, rig.peer.plant(QJsonObject{
                                   {u"title"_s, title},
                                   {u"notes"_s, QJsonArray{QJsonObject{{u"status"_s, u"finalized"_s},
                                                                       {u"draft_content"_s, u"# Referat\n\nEt opptak."_s}}}}}),
                          {{u"title"_s, title}});
    view.pane.references()->toggleReferenceSection(NoteDetailReferences::ReferenceSection::Transcript);
    ASSERT_TRUE(waitUntil([&] { return view.item(u"referenceInspector"_s) != nullptr; }));
    QQuickItem* field = view.item(u"titleField"_s);
    ASSERT_TRUE(field);
    ASSERT_TRUE(waitUntil([&] { return field->property("text").toString() == title; }));
    // The note pane as wide as the main window's default size leaves it.
    const QList<test::ViewShotSize> paneInDefaultWindow{{u"default"_s, QSize(443, 640)}};
    // At 443 instead of the 900 the window opens with, the title no longer fits beside the
    // transcript, which the ellipsis check needs.
    view.window->resize(paneInDefaultWindow.first().size);
    QQuickItem* inspector = view.item(u"referenceInspector"_s);
    QQuickItem* resting = view.item(u"restingTitle"_s);
    ASSERT_TRUE(resting);
    // At rest the title ends in an ellipsis before the transcript's column.
    ASSERT_TRUE(waitUntil([&] { return resting->property("truncated").toBool(); }))
        << "title " << resting->width() << " wide, inspector at " << inspector->x();
    // Being cut off does not prove that the title keeps to its column, so its right edge is also
    // measured against the inspector's left one.
    EXPECT_LE(resting->mapToScene(QPointF(resting->width(), 0)).x(), inspector->x());
    test::writeViewShots(*view.window, u"notedetail-long-title"_s, paneInDefaultWindow);
    view.click(field);
    ASSERT_TRUE(waitUntil([&] { return field->hasActiveFocus(); }));
    test::writeViewShots(*view.window, u"notedetail-long-title-editing"_s, paneInDefaultWindow);
}

TEST_F(TranscriptViewTest, TheSourcesColumnListsTheSessionsRecordingAndFields)
{
    TranscriptWindow view(rig);
    view.pane.references()->toggleReferenceSection(NoteDetailReferences::ReferenceSection::Sources);
    // The card is named after the planted input's id, which ties the check to this session's own
    // recording.
    const QString card = u"recording-"_s + view.planted.inputs.first();
    ASSERT_TRUE(waitUntil([&] { return view.item(card) != nullptr; }));
    QQuickItem* recording = view.item(card);
    EXPECT_EQ(recording->findChild<QQuickItem*>(u"recordingTitle"_s)->property("text").toString(), u"Styremøte mars"_s);
    EXPECT_EQ(recording->findChild<QQuickItem*>(u"recordingDuration"_s)->property("text").toString(), u"0:03"_s);
    EXPECT_NE(recording->findChild<QQuickItem*>(u"recordingDownload"_s), nullptr);
    ASSERT_NE(view.item(u"field-deltakere"_s), nullptr);
    EXPECT_EQ(view.item(u"field-sted"_s)->findChild<QQuickItem*>(u"fieldValue"_s)->property("text").toString(), u"Bergen"_s);
    test::writeViewShots(*view.window, u"sources"_s);
    // The column starts with what it shows: no heading names the section.
    const QStringList headings{u"Kilder"_s, u"Transkript"_s};
    EXPECT_FALSE(view.showsTextWithin(u"referenceInspector"_s, headings));

    // Toggling the transcript switches the column; the transcript's states
    // show there.
    view.pane.references()->toggleReferenceSection(NoteDetailReferences::ReferenceSection::Transcript);
    ASSERT_TRUE(waitUntil([&] { return view.item(u"transcriptList"_s) != nullptr; }));
    EXPECT_FALSE(view.showsTextWithin(u"referenceInspector"_s, headings));
    test::writeViewShots(*view.window, u"transcript"_s);
}

TEST_F(TranscriptViewTest, EmptySourcesAndAFailedTranscriptionShowTheirStates)
{
    const auto planted = rig.peer.plant(QJsonObject{
        {u"title"_s, u"Tomt møte"_s},
        {u"inputs"_s,
         QJsonArray{QJsonObject{{u"status"_s, u"failed"_s}, {u"retryable"_s, true}, {u"source_kind"_s, u"recording"_s}}}},
        {u"notes"_s, QJsonArray{QJsonObject{{u"status"_s, u"finalized"_s}, {u"draft_content"_s, u"# Notat\n"_s}}}}});
    // The failure is given both to the planted input and, through the extra fields, to the item
    // the pane is built from.
    TranscriptWindow view(rig, planted, {{u"status"_s, u"failed"_s}});
    view.pane.references()->toggleReferenceSection(NoteDetailReferences::ReferenceSection::Transcript);
    ASSERT_TRUE(waitUntil([&] { return view.item(u"transcriptState"_s) != nullptr; }));
    // The planted input is marked retryable, and the state shown offers a new try.
    EXPECT_EQ(view.item(u"transcriptState"_s)->property("title").toString(), u"Transkripsjon mislyktes"_s);
    EXPECT_EQ(view.item(u"transcriptState"_s)->property("ctaLabel").toString(), u"Prøv igjen"_s);
    test::writeViewShots(*view.window, u"transcript-failed"_s);

    // The failed input is the session's one recording: listed, not downloadable.
    view.pane.references()->toggleReferenceSection(NoteDetailReferences::ReferenceSection::Sources);
    const QString card = u"recording-"_s + planted.inputs.first();
    ASSERT_TRUE(waitUntil([&] { return view.item(card) != nullptr; }));
    // findChild finds hidden items too: the button is there on the card, and its visibility is
    // what is tested.
    EXPECT_EQ(view.item(card)->findChild<QQuickItem*>(u"recordingDownload"_s)->isVisible(), false);

    // A second window with its own engine and pane on the same rig. This session is planted with a
    // title and no inputs or notes.
    TranscriptWindow bare(rig, rig.peer.plant(QJsonObject{{u"title"_s, u"Uten kilder"_s}}));
    bare.pane.references()->toggleReferenceSection(NoteDetailReferences::ReferenceSection::Sources);
    ASSERT_TRUE(waitUntil([&] { return bare.item(u"sourcesEmpty"_s) != nullptr; }));
    EXPECT_EQ(bare.item(u"sourcesEmpty"_s)->property("title").toString(), u"Ingen kilder"_s);
    test::writeViewShots(*bare.window, u"sources-empty"_s);
}

} // namespace
} // namespace orvane

/*
 * Shows a note pane in a window of its own and checks citations, links, loading, finalizing,
 * deletion and the audio player. A test plants a session at the rig's peer, builds the pane and
 * then the window, and waits for the state it needs before it clicks. Click points are worked out
 * from the geometry of the text or slider, and results are read from the pane's models, the drawn
 * items and the peer's stored data. The audio tests use PlayerWindow, whose open() has to succeed
 * before its play and scrubber pointers may be used.
 */
#include "NoteDetail/AudioPlayerBar.h"
#include "NoteDetail/DelayedProgress.h"
#include "NoteDetail/NoteDetailPane.h"

#include "NoteDetailRig.h"
#include "NoteDetailWindow.h"
#include "support/FileDialogDriver.h"
#include "support/ViewShots.h"

#include "OrvaneAudioCore/RecordingDurationFormatter.h"
#include "OrvaneDesign/Tokens/OrvaneSpacing.h"

#include <QDir>
#include <QFile>
#include <QFontMetricsF>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

#include <array>

#include <cmath>
#include <memory>

// The window's QML text imports its modules by name at run time. Naming the static plugins here
// makes the linker keep them, so that those imports can be resolved.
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

// The pane's view in a window of its own, as the notes page hosts it.
class PaneWindow : public test::NoteDetailWindow {
public:
    // The alias makes the pane's view readable as the window's property "view", which the test
    // that hides the pane without closing the window relies on. The pane is passed as a plain
    // pointer and has to outlive the window.
    explicit PaneWindow(NoteDetailPane& pane)
        : NoteDetailWindow("import QtQuick\nimport Orvane.NoteDetail\n"
                           "Window { width: 900; height: 700; visible: true; title: \"Notat\"\n"
                           "  property alias view: view\n"
                           "  NoteDetailPaneView { id: view; anchors.fill: parent; pane: paneObject } }",
                           {{u"paneObject"_s, &pane}})
    {
    }
};

// Where a slider puts the thumb for a fraction of its range, in the
// slider's own coordinates: the track runs between half a handle's width
// inside its padding on either side.
QPointF sliderPoint(QQuickItem* slider, double fraction)
{
    const auto* handle = slider->property("handle").value<QQuickItem*>();
    // A slider without a handle counts as having one of width zero, so the track then spans the
    // whole available width.
    const double handleWidth = handle ? handle->width() : 0;
    // With a padding of 6, a handle of 20 and an available width of 300, the extent is 280.
    // Fraction 0 then gives x = 6 + 10 = 16, fraction 0.5 gives 156 and fraction 1 gives 296, each
    // the centre of the thumb.
    const double extent = slider->property("availableWidth").toDouble() - handleWidth;
    return {slider->property("leftPadding").toDouble() + handleWidth / 2 + fraction * extent, slider->height() / 2};
}

QString property(QObject* item, const char* name)
{
    // A null item and an unknown property both read as an empty string, so a comparison with an
    // expected text fails without a crash. A check for an empty text would pass on a missing item,
    // so the item needs its own check there.
    return item ? item->property(name).toString() : QString();
}

// Holds the rig outside the test bodies, so it outlives the panes and windows made in them.
class NoteDetailViewTest : public testing::Test {
protected:
    NoteDetailViewTest() { test::applyViewScheme(test::ViewScheme::light); }

    test::NoteDetailRig rig;
};

// A press anywhere on a citation's number opens that citation, whatever part
// of its line the press falls in, also where the window is narrow enough to
// wrap the cited lines.
TEST_F(NoteDetailViewTest, APressAnywhereOnACitationOpensThatCitation)
{
    // The cited session holds at least two citations, numbered with superscript digits in the
    // text, and the first points into the transcript.
    const auto planted = rig.plantCitedSession();
    NoteDetailPane pane(rig.services(), rig.item(planted));
    PaneWindow view(pane);
    ASSERT_TRUE(view.window);
    ASSERT_TRUE(waitUntil([&] { return pane.content()->bodyKind() == NoteDetailContent::BodyKind::Document; }));
    QQuickItem* text = view.find("noteText");
    ASSERT_NE(text, nullptr);

    struct Citation {
        QChar number;
        const char* source;
    };
    // The superscript one and two as the note draws them. The second member only labels a failure;
    // the order matters, since the label of the first citation is what the second is compared
    // with.
    const std::array citations{Citation{QChar(0x00B9), "transcript"}, Citation{QChar(0x00B2), "pdf"}};
    for (const int width : {900, 380}) {
        view.window->resize(width, 700);
        // Waits for the text and not just for the window, since the positions below are valid only
        // after the text has been laid out at the new width. At 380 the text starts wider than the
        // window and has to shrink first.
        ASSERT_TRUE(waitUntil([&] { return view.window->width() == width && text->width() < width; }));
        QString plain;
        // getText gives the text without its markup, so an index in it is also the character
        // position that positionToRectangle expects. Both are called by name because the item's
        // C++ class is private to Qt.
        QMetaObject::invokeMethod(text, "getText", Q_RETURN_ARG(QString, plain), Q_ARG(int, 0),
                                  Q_ARG(int, text->property("length").toInt()));
        QString firstLabel;
        for (const Citation& citation : citations) {
            const qsizetype number = plain.indexOf(citation.number);
            ASSERT_GE(number, 0) << plain.toStdString();
            QRectF line;
            QMetaObject::invokeMethod(text, "positionToRectangle", Q_RETURN_ARG(QRectF, line), Q_ARG(int, int(number)));
            // The top, the middle and the bottom of the number's line.
            for (const double fraction : {0.1, 0.5, 0.9}) {
                SCOPED_TRACE(testing::Message() << width << " px, " << citation.source << " at " << fraction);
                // The popover is closed before each press. Left open from the press before, it
                // would meet the wait below at once and the press would prove nothing.
                pane.content()->document()->dismiss();
                view.click(text, QPointF(line.x() + 2, line.y() + fraction * line.height()));
                ASSERT_TRUE(waitUntil([&] { return pane.content()->document()->popoverOpen(); }));
                const QString label = pane.content()->document()->popoverSourceLabel();
                if (citation.number == citations[0].number) {
                    EXPECT_EQ(pane.content()->document()->popoverQuoteText(), u"Budsjettet for neste år er vedtatt."_s);
                    // The first press sets the label and the other two heights have to give the
                    // same one. It starts empty again for each width.
                    if (firstLabel.isEmpty())
                        firstLabel = label;
                    EXPECT_EQ(label, firstLabel);
                } else {
                    // The first citation has been through the loop by now, so there is a label to
                    // differ from; an equal one would mean that the press opened the neighbouring
                    // citation.
                    EXPECT_NE(label, firstLabel) << label.toStdString();
                }
            }
        }
    }
}

// Checks two proportions of the page in the large window: the width of the text column and the
// size of the note's first heading against the title.
TEST_F(NoteDetailViewTest, TheNoteReadsInAColumnUnderTheSessionsHeadAndItsHeadingsRankBelowTheTitle)
{
    const auto planted = rig.plantCitedSession();
    NoteDetailPane pane(rig.services(), rig.item(planted));
    PaneWindow view(pane);
    ASSERT_TRUE(view.window);
    ASSERT_TRUE(waitUntil([&] { return pane.content()->bodyKind() == NoteDetailContent::BodyKind::Document; }));
    // In a small window the column would stay below its limit just for lack of room, so the width
    // is tested where there is space to exceed it.
    view.window->resize(test::largeWindow.size);
    ASSERT_TRUE(waitUntil([&] { return view.window->size() == test::largeWindow.size; }));
    // Both sizes below are measured, so the layout has to have come to rest after the resize.
    ASSERT_FALSE(test::settledFrame(*view.window).isNull());

    QQuickItem* text = view.find("noteText");
    QQuickItem* title = view.find("titleField");
    ASSERT_TRUE(text && title);
    // Lines as long as the window is wide are hard to follow.
    EXPECT_LE(text->width(), OrvaneSpacing::readingWidth);
    // The note's first heading ("Møtenotat") is drawn smaller than the title.
    QRectF heading;
    // Position 0 lies in the first line of the note, which is its heading, so the height of that
    // rectangle is the height of the heading's line.
    QMetaObject::invokeMethod(text, "positionToRectangle", Q_RETURN_ARG(QRectF, heading), Q_ARG(int, 0));
    EXPECT_LT(heading.height(), QFontMetricsF(title->property("font").value<QFont>()).height());
}

// Goes through one note from top to bottom: its plain text, its links, the popover of a citation
// and the return of the keyboard afterwards.
TEST_F(NoteDetailViewTest, ANoteWithCitationsReadsBackAndACitationOpensItsSource)
{
    const auto planted = rig.plantCitedSession();
    NoteDetailPane pane(rig.services(), rig.item(planted));
    PaneWindow view(pane);
    ASSERT_TRUE(view.window);
    ASSERT_TRUE(waitUntil([&] { return pane.content()->bodyKind() == NoteDetailContent::BodyKind::Document; }));

    QQuickItem* text = view.find("noteText");
    ASSERT_NE(text, nullptr);
    QString plain;
    QMetaObject::invokeMethod(text, "getText", Q_RETURN_ARG(QString, plain), Q_ARG(int, 0),
                              Q_ARG(int, text->property("length").toInt()));
    // The box with a tick stands for a finished task in the note. The last three words are link
    // texts, which have to stay readable even where the link itself is not kept.
    for (const QString& expected :
         {u"Møtenotat"_s, u"Budsjett"_s, u"Kari"_s, u"\u2611 Sende referat"_s, u"nettsiden"_s, u"filen"_s, u"skriptet"_s})
        EXPECT_TRUE(plain.contains(expected)) << expected.toStdString() << " in " << plain.toStdString();
    // The text property holds the marked-up form, where link targets can be seen. Only the web
    // address may be in it, although the words of the other two links were found in the plain
    // text.
    const QString html = property(text, "text");
    EXPECT_TRUE(html.contains(u"https://orvane.example/info"_s));
    EXPECT_FALSE(html.contains(u"file:"_s));
    EXPECT_FALSE(html.contains(u"javascript"_s));
    // Compared with false, so a missing item, which reads as empty, fails here as well.
    EXPECT_EQ(property(view.find("dateText"), "text").isEmpty(), false);
    test::writeViewShots(*view.window, u"notedetail-ready"_s);

    // A click on the first citation number, where the text draws it.
    const qsizetype number = plain.indexOf(QChar(0x00B9));
    ASSERT_GE(number, 0) << plain.toStdString();
    QRectF at;
    QMetaObject::invokeMethod(text, "positionToRectangle", Q_RETURN_ARG(QRectF, at), Q_ARG(int, int(number)));
    view.click(text, QPointF(at.x() + 2, at.center().y()));
    ASSERT_TRUE(waitUntil([&] { return pane.content()->document()->popoverOpen(); }));
    QQuickItem* quote = nullptr;
    // The popover can be open in the model before its quote is drawn, so the item is looked up
    // again on each poll until it has a text.
    ASSERT_TRUE(waitUntil([&] {
        quote = view.visible("popoverQuote");
        return quote && quote->isVisible() && !property(quote, "text").isEmpty();
    }));
    EXPECT_EQ(property(quote, "text"), u"Budsjettet for neste år er vedtatt."_s);
    EXPECT_EQ(property(view.visible("popoverSpeaker"), "text"), u"Taler B"_s);
    view.window->resize(test::largeWindow.size);
    test::writeViewShots(*view.window, u"notedetail-citation"_s, {test::largeWindow});
    // Escape closes it and gives the keys back to the note's text.
    ASSERT_TRUE(waitUntil([&] { return view.window->activeFocusItem() != text; }));
    QTest::keyClick(view.window.get(), Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return !pane.content()->document()->popoverOpen() && !quote->isVisible(); }));
    EXPECT_EQ(view.window->activeFocusItem(), text);

    // Links go to the desktop's opener only for safe schemes.
    QList<QUrl> opened;
    // Takes the place of the desktop's opener, so no browser starts and the addresses can be
    // compared.
    pane.content()->document()->setLinkOpener([&](const QUrl& url) { opened.append(url); });
    // Clicks at the third character, inside the word and clear of its edges. The index is still
    // right after the resize above, since only the layout has changed and not the text; the
    // rectangle is asked for anew.
    const auto clickWord = [&](const QString& word) {
        QRectF rect;
        QMetaObject::invokeMethod(text, "positionToRectangle", Q_RETURN_ARG(QRectF, rect),
                                  Q_ARG(int, int(plain.indexOf(word) + 2)));
        view.click(text, rect.center());
    };
    // The two refused links are clicked first. Once the web address has arrived, their clicks have
    // been handled too, so a list with that single address shows that they opened nothing.
    clickWord(u"filen"_s);
    clickWord(u"skriptet"_s);
    clickWord(u"nettsiden"_s);
    ASSERT_TRUE(waitUntil([&] { return !opened.isEmpty(); }));
    EXPECT_EQ(opened, QList<QUrl>{QUrl(u"https://orvane.example/info"_s)});
}

// Uses two panes on the same session: one whose note is held back at the peer, one whose note
// fails to load.
TEST_F(NoteDetailViewTest, LoadingAppearsAfterItsDelayAndAFailedLoadRetries)
{
    ManualClock spinnerClock;
    // The clock is shared by all progress views and not tied to this pane. It is set back below,
    // after the window that used it has gone and before spinnerClock itself goes out of scope.
    DelayedProgress::useClock(&spinnerClock);
    const auto planted = rig.plantCitedSession();
    const QString notePath = u"/api/notes/"_s + planted.notes.first();
    // The request is kept without an answer, so the pane stays in its loading state for as long as
    // the test needs.
    rig.peer.hold(notePath);
    NoteDetailPane pane(rig.services(), rig.item(planted));
    {
        PaneWindow view(pane);
        ASSERT_TRUE(view.window);
        ASSERT_TRUE(waitUntil([&] { return rig.peer.held() == 1; }));
        QQuickItem* label = view.find("progressLabel");
        ASSERT_NE(label, nullptr);
        // The label exists from the start but has to stay hidden, so that a note which loads
        // quickly shows no flicker.
        EXPECT_FALSE(label->isVisible());
        // Moves the delay on by hand, so the result does not depend on how fast the machine is.
        spinnerClock.advance(400ms);
        ASSERT_TRUE(waitUntil([&] { return label->isVisible(); }));
        EXPECT_EQ(property(label, "text"), u"Laster notat…"_s);
        test::writeViewShots(*view.window, u"notedetail-loading"_s);
    }
    rig.peer.release();
    DelayedProgress::useClock(nullptr);

    // The pattern is anchored at both ends, so requests for longer paths below the note are not
    // made to fail. The retry further down expects the same address to answer again.
    rig.peer.fail(u"GET"_s, u"^"_s + notePath + u'$', 500, 1);
    NoteDetailPane failing(rig.services(), rig.item(planted));
    PaneWindow view(failing);
    ASSERT_TRUE(waitUntil([&] { return failing.content()->bodyKind() == NoteDetailContent::BodyKind::LoadFailed; }));
    test::writeViewShots(*view.window, u"notedetail-error"_s);
    QQuickItem* retry = view.button(u"Prøv igjen"_s);
    ASSERT_NE(retry, nullptr);
    // The retry goes through the same pane, whose body has to change from the failure to the
    // document.
    view.click(retry);
    ASSERT_TRUE(waitUntil([&] { return failing.content()->bodyKind() == NoteDetailContent::BodyKind::Document; }));
}

// The note is still generating because the recording it is made from is paused, and the button in
// that view lets the recording be finished.
TEST_F(NoteDetailViewTest, APausedRecordingFinalizesFromItsButton)
{
    const auto planted = rig.peer.plant(QJsonObject{{u"title"_s, u"Prosjektmøte"_s},
                                                    {u"inputs"_s, QJsonArray{QJsonObject{{u"status"_s, u"paused"_s}}}},
                                                    {u"notes"_s, QJsonArray{QJsonObject{{u"status"_s, u"generating"_s}}}}});
    // The paused state is given twice, in the input stored at the peer and in the host's row of
    // the session, since the pane is handed that row when it is built.
    NoteDetailPane pane(rig.services(), rig.item(planted, {{u"presentation"_s, QJsonObject{{u"state"_s, u"paused"_s}}}}));
    PaneWindow view(pane);
    ASSERT_TRUE(waitUntil([&] { return pane.content()->bodyKind() == NoteDetailContent::BodyKind::Generating; }));
    QQuickItem* finalize = view.visible("finalizeButton");
    ASSERT_NE(finalize, nullptr);
    test::writeViewShots(*view.window, u"notedetail-processing"_s);
    view.click(finalize);
    // Both conditions are needed: the revision shows that the host was told of the change, and the
    // flag that the pane has finished its request.
    ASSERT_TRUE(waitUntil([&] { return rig.revision == 1 && !pane.actions()->finalizingInput(); }));
    // The peer's own record shows that the request arrived and which status it set.
    EXPECT_EQ(rig.peer.find(u"inputs"_s, planted.inputs.first()).value(QLatin1String("status")).toString(), u"finalizing"_s);
}

// Follows the toolbar through a pane's time on screen: the pane takes it over, deletes through it
// and gives it back with the closed window.
TEST_F(NoteDetailViewTest, TheToolbarsDeleteIsConfirmedInTheDialogAndTheClosedPaneReleasesIt)
{
    const auto planted = rig.plantCitedSession();
    NoteDetailPane pane(rig.services(), rig.item(planted));
    SessionDetailToolbarModel toolbar;
    pane.setToolbar(&toolbar);
    {
        PaneWindow view(pane);
        ASSERT_TRUE(waitUntil([&] { return pane.content()->bodyKind() == NoteDetailContent::BodyKind::Document; }));
        // The token tells which pane the toolbar belongs to; the pane's own token here means that
        // it has claimed the toolbar.
        EXPECT_EQ(toolbar.ownerToken(), pane.toolbarToken());
        ASSERT_TRUE(waitUntil([&] { return toolbar.snapshot().noteIsReady; }));
        EXPECT_EQ(toolbar.snapshot().selectedNoteID, planted.notes.first());

        // The toolbar's delete action asks first; "Avbryt" keeps the note.
        toolbar.actions().deleteNote();
        QQuickItem* cancel = nullptr;
        // The button is looked up on each poll, as the dialog may not have been built when the
        // action returns.
        ASSERT_TRUE(waitUntil([&] { return (cancel = view.button(u"Avbryt"_s)) != nullptr; }));
        test::writeViewShots(*view.window, u"notedetail-delete"_s, {test::smallWindow});
        view.click(cancel);
        ASSERT_TRUE(waitUntil([&] { return !pane.actions()->pendingDeleteNote(); }));
        EXPECT_EQ(rig.requestCount(u"DELETE /api/notes/"_s + planted.notes.first()), 0);

        toolbar.actions().deleteNote();
        QQuickItem* confirm = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (confirm = view.button(u"Slett"_s)) != nullptr; }));
        view.click(confirm);
        ASSERT_TRUE(waitUntil([&] { return rig.revision == 1; }));
        EXPECT_TRUE(rig.peer.find(u"notes"_s, planted.notes.first()).isEmpty());
        // The session had this one note, so the pane is left with none and does not move on to
        // another.
        EXPECT_EQ(pane.content()->bodyKind(), NoteDetailContent::BodyKind::NoNote);
        EXPECT_FALSE(toolbar.snapshot().selectedNoteID);
        EXPECT_FALSE(toolbar.snapshot().noteIsReady);
    }
    // The window closed: the pane left the screen and gave the toolbar back.
    EXPECT_FALSE(toolbar.ownerToken());
    EXPECT_EQ(toolbar.snapshot(), SessionDetailToolbarModel::Snapshot{});
}

// The pane of a session whose audio the storage peer serves at audio, on
// screen with its transcript column and player bar open.
class PlayerWindow {
public:
    // The members are built in the order of their declaration, so the pane exists before the view
    // takes it. On the way out the window goes first, then the pane.
    PlayerWindow(test::NoteDetailRig& rig, const QUrl& audio)
        : pane(rig.services(), rig.item(rig.plantCitedSession(audio.toString()))),
          view(pane)
    {
    }

    bool open()
    {
        // The player bar exists only once the pane has learnt of the session's audio, so this wait
        // also covers the loading of the session.
        if (!view.window || !waitUntil([&] { return pane.playerBar() != nullptr; }))
            return false;
        // A toggle and not a switch to a fixed state: it opens the column because the column
        // starts closed, and a second call to open() would close it again.
        pane.references()->toggleReferenceSection(NoteDetailReferences::ReferenceSection::Transcript);
        // The pointers are set again on each poll, and the call succeeds only when both items were
        // visible in the same one.
        return waitUntil([&] {
            play = view.visible("playButton");
            scrubber = view.visible("scrubber");
            return play && scrubber;
        });
    }

    NoteDetailPane pane;
    PaneWindow view;
    // Belongs to the window, as does the scrubber. Both are set by open() and are meant for use
    // while the bar is shown.
    QQuickItem* play = nullptr;
    QQuickItem* scrubber = nullptr;
};

TEST_F(NoteDetailViewTest, ThePlayerBarPlaysAndPausesTheSessionsAudio)
{
    // Qt Multimedia picks its backend when it is first used, so the variable has to be set before
    // a player is made.
    qputenv("QT_MEDIA_BACKEND", "gstreamer");
    test::AudioStorage storage;
    PlayerWindow tone(rig, storage.tone());
    ASSERT_TRUE(tone.open());
    tone.view.click(tone.play);
    // Covers fetching and decoding before the first sound, hence the longer limit.
    ASSERT_TRUE(waitUntil([&] { return tone.pane.playerModel()->isPlaying(); }, 20s));
    // The playing state alone would not show that the audio advances, so the position has to move
    // as well.
    ASSERT_TRUE(waitUntil([&] { return tone.pane.playerModel()->currentTime() > 0.2; }, 10s));
    test::writeViewShots(*tone.view.window, u"notedetail-player"_s);
    tone.view.click(tone.play);
    ASSERT_TRUE(waitUntil([&] { return !tone.pane.playerModel()->isPlaying(); }));
    // Compared while paused, since a running position could change between the two readings.
    EXPECT_EQ(property(tone.view.visible("positionText"), "text"),
              RecordingDurationFormatter::format(tone.pane.playerModel()->currentTime()));

    // Closing the window that shows the player pauses the audio: nothing
    // plays on with no control on screen.
    tone.view.click(tone.play);
    ASSERT_TRUE(waitUntil([&] { return tone.pane.playerModel()->isPlaying(); }, 20s));
    // Closing hides the window but does not destroy the pane, so the player can still be asked
    // whether it has stopped.
    tone.view.window->close();
    EXPECT_TRUE(waitUntil([&] { return !tone.pane.playerModel()->isPlaying(); }));

    // An address past its expiry: the bar says the audio is unavailable.
    PlayerWindow expired(rig, storage.expired());
    ASSERT_TRUE(expired.open());
    expired.view.click(expired.play);
    // Reads the error's text whether or not the item is visible yet; the wait ends when the failed
    // load has reached the bar.
    ASSERT_TRUE(waitUntil([&] { return property(expired.view.find("playerError"), "text") == u"Lyd ikke tilgjengelig"_s; }, 20s));
    EXPECT_FALSE(expired.pane.playerModel()->isPlaying());
}

// The player is the pane's, not its bar's: the audio plays on while the
// transcript column shows the sources or closes, and pauses once no window
// shows the pane.
TEST_F(NoteDetailViewTest, TheAudioPlaysOnWithoutItsBarAndPausesOnceThePaneIsOffScreen)
{
    qputenv("QT_MEDIA_BACKEND", "gstreamer");
    test::AudioStorage storage;
    // A longer recording than in the other tests, as the audio must not end by itself during the
    // steps below, which would look like a pause.
    PlayerWindow tone(rig, storage.longTone());
    ASSERT_TRUE(tone.open());
    AudioPlayerModel* player = tone.pane.playerModel();
    tone.view.click(tone.play);
    ASSERT_TRUE(waitUntil([&] { return player->isPlaying() && player->currentTime() > 0.2; }, 20s));

    using Section = NoteDetailReferences::ReferenceSection;
    struct Step {
        const char* name;
        Section toggled;
        bool barShown;
    };
    // Sources is toggled twice on purpose: the first time it replaces the transcript, the second
    // time it closes the column, as it is then the section shown. The bar is gone in both states
    // and comes back with the transcript.
    for (const Step& step : std::array{Step{"the column shows the sources", Section::Sources, false},
                                       Step{"the column closes", Section::Sources, false},
                                       Step{"the column shows the transcript again", Section::Transcript, true}}) {
        SCOPED_TRACE(step.name);
        tone.pane.references()->toggleReferenceSection(step.toggled);
        ASSERT_TRUE(waitUntil([&] { return (tone.view.visible("playButton") != nullptr) == step.barShown; }));
        // The position is taken after the bar has changed, so only progress made in the new state
        // counts: from 1.0 the player has to pass 1.3.
        const double at = player->currentTime();
        EXPECT_TRUE(waitUntil([&] { return player->currentTime() > at + 0.3; }, 10s));
        EXPECT_TRUE(player->isPlaying());
        // The same object, so the player was not replaced by a new one that merely plays the same
        // audio.
        EXPECT_EQ(tone.pane.playerModel(), player);
    }
    test::writeViewShots(*tone.view.window, u"notedetail-player-playing"_s);

    // Another page of its window hides the pane: nothing shows it any more.
    auto* paneView = tone.view.window->property("view").value<QObject*>();
    ASSERT_TRUE(paneView);
    // Only the view is hidden while its window stays open, which is the other way a pane can leave
    // the screen besides a closed window.
    paneView->setProperty("visible", false);
    EXPECT_TRUE(waitUntil([&] { return !player->isPlaying(); }));
    EXPECT_EQ(tone.pane.playerModel(), player);
}

// Saves through the window's own dialog into a temporary home and compares the result with the
// file that the storage served.
TEST_F(NoteDetailViewTest, TheDownloadButtonSavesTheAudioWhereTheSaveDialogSays)
{
    test::ScopedHome home;
    test::AudioStorage storage;
    PlayerWindow tone(rig, storage.tone());
    ASSERT_TRUE(tone.open());
    test::FileDialogDriver dialog(*tone.view.window);
    tone.view.click(tone.view.visible("downloadButton"));
    ASSERT_TRUE(dialog.opened());
    EXPECT_EQ(dialog.title(), u"Lagre lydopptaket"_s);
    EXPECT_EQ(dialog.fileName(), u"Styremøte.m4a"_s);
    EXPECT_EQ(dialog.buttonTexts(), (QStringList{u"Lagre"_s, u"Avbryt"_s}));
    // Another name than the one proposed, and with letters outside ASCII, so the saved file shows
    // that the typed name was used unchanged.
    dialog.typeFileName(u"Styremøte – lyd.m4a"_s);
    ASSERT_TRUE(dialog.press(u"Lagre"_s));
    ASSERT_TRUE(dialog.closed());
    AudioDownload& download = *tone.pane.playerBar()->download();
    // The file is read only after the download has ended, since before that it could hold just a
    // part of the audio.
    ASSERT_TRUE(waitUntil([&] { return !download.downloading(); }, 20s));
    EXPECT_EQ(download.errorMessage(), QString());
    QFile saved(home.documentsFile(u"Styremøte – lyd.m4a"_s));
    QFile sent(storage.media.filePath(u"tone.m4a"_s));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    ASSERT_TRUE(sent.open(QIODevice::ReadOnly));
    // Compares every byte, so a cut or altered download fails even if it would still play.
    EXPECT_EQ(saved.readAll(), sent.readAll());
}

// Takes one short recording through a drag, a click on the track, the end and a new start. Each
// step begins from the position the one before has left.
TEST_F(NoteDetailViewTest, ThePlayerBarSeeksWithTheScrubberAndStopsAtTheEnd)
{
    qputenv("QT_MEDIA_BACKEND", "gstreamer");
    test::AudioStorage storage;
    PlayerWindow tone(rig, storage.tone());
    ASSERT_TRUE(tone.open());
    NoteDetailPane& pane = tone.pane;
    PaneWindow& view = tone.view;
    QQuickItem* play = tone.play;
    QQuickItem* scrubber = tone.scrubber;
    AudioPlayerModel& player = *pane.playerModel();
    AudioPlayerBar& bar = *pane.playerBar();
    // Mouse events need whole pixels in the window's coordinates, so the slider's own point is
    // mapped to the scene and rounded.
    const auto at = [&](double fraction) { return scrubber->mapToScene(sliderPoint(scrubber, fraction)).toPoint(); };
    const auto positionText = [&] { return property(view.visible("positionText"), "text"); };

    // Loading and playing first, so that the seeks below move a real player.
    view.click(play);
    ASSERT_TRUE(waitUntil([&] { return player.isPlaying(); }, 20s));
    view.click(play);
    ASSERT_TRUE(waitUntil([&] { return !player.isPlaying(); }));
    const double upper = bar.upperBound();
    // The fractions below are told apart with a tolerance of 0.1 seconds, which needs a recording
    // of some length. With 3.0 seconds the half lies at 1.5 and the click at 2.4.
    ASSERT_GE(upper, 2.9);

    // A drag: the time follows the thumb, the player stays until the release.
    const double pausedAt = player.currentTime();
    // Presses on the thumb where it stands now, so that the moves drag it: paused at 0.3 of 3.0
    // seconds, the fraction is 0.1.
    QTest::mousePress(view.window.get(), Qt::LeftButton, {}, at(pausedAt / upper));
    QTest::mouseMove(view.window.get(), at(0.3));
    QTest::mouseMove(view.window.get(), at(0.5));
    ASSERT_TRUE(waitUntil([&] { return bar.scrubbing() && std::abs(bar.shownPosition() - upper / 2) < 0.1; }));
    EXPECT_EQ(positionText(), RecordingDurationFormatter::format(bar.shownPosition()));
    // Exactly equal, since the player is paused and must not be moved while the drag goes on. Only
    // the bar's shown position differs from it.
    EXPECT_EQ(player.currentTime(), pausedAt);
    QTest::mouseRelease(view.window.get(), Qt::LeftButton, {}, at(0.5));
    ASSERT_TRUE(waitUntil([&] { return !bar.scrubbing(); }));
    // The release is what moves the player. The tolerance allows for the rounding to pixels and
    // for where the player can seek to.
    EXPECT_NEAR(player.currentTime(), upper / 2, 0.1);

    // A click on the track: the position moves there, and playing goes on from it.
    view.click(scrubber, sliderPoint(scrubber, 0.8));
    ASSERT_TRUE(waitUntil([&] { return !bar.scrubbing(); }));
    EXPECT_NEAR(player.currentTime(), upper * 0.8, 0.1);
    EXPECT_EQ(positionText(), RecordingDurationFormatter::format(upper * 0.8));
    test::writeViewShots(*view.window, u"notedetail-player-seek"_s, {test::smallWindow});

    // Played to the end: stopped at the full length, with play offered again.
    view.click(play);
    // With about a fifth of the recording left after the seek, this short stretch has to be seen
    // playing before the wait for its end begins.
    ASSERT_TRUE(waitUntil([&] { return player.isPlaying(); }));
    // Nothing is clicked here, so the state can only change because the recording has run out.
    ASSERT_TRUE(waitUntil([&] { return !player.isPlaying(); }, 10s));
    EXPECT_EQ(player.currentTime(), player.duration());
    EXPECT_EQ(positionText(), bar.lengthText());
    // The icon's name is read from the button's content item and has to agree with the spoken name
    // below, so that the eye and the screen reader are offered the same action.
    EXPECT_EQ(property(play->property("contentItem").value<QQuickItem*>(), "name"), u"play.fill"_s);
    EXPECT_EQ(bar.playName(), u"Spill av"_s);
    EXPECT_DOUBLE_EQ(scrubber->property("value").toDouble(), bar.upperBound());

    // Play from the end starts the recording again from its beginning.
    view.click(play);
    ASSERT_TRUE(waitUntil([&] { return player.isPlaying(); }));
    // Continuing from the end would give a position close to the full length, so a small value
    // shows that the recording began anew.
    EXPECT_LT(player.currentTime(), 1.0);
    view.click(play);
    ASSERT_TRUE(waitUntil([&] { return !player.isPlaying(); }));
    // The limit is a little higher than above, as the audio runs on between the check and the
    // pause.
    EXPECT_LT(player.currentTime(), 1.5);
}

} // namespace
} // namespace orvane

// The session's header, note states, step between notes and details form in
// a real window with real input against the back-end peer, and a session's
// own window opened by the application; screenshots under build/screens.
#include "Compose/SessionComposeModel.h"
#include "NoteDetail/DelayedProgress.h"
#include "NoteDetail/NoteDetailPane.h"
#include "NoteDetail/SessionViewerWindow.h"
#include "OrvaneAppCore/Stores/TemplatesStore.h"
#include "Shell/MainWindowPages.h"
#include "OrvaneApplication.h"
#include "SessionWindowCompose.h"

#include "../NotesList/PaneWindow.h"
#include "../NotesList/SignedInApp.h"
#include "NoteDetailRig.h"
#include "support/ViewShots.h"

#include <QQmlEngine>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>

// Drives the note pane and the session windows with mouse and key events, then checks what the QML
// shows, what the models hold and what the peer has stored. Pane tests hand a NoteDetailPane made
// from the rig's services to a PaneWindow. Application tests build an OrvaneApplication on a
// signed-in model and find items by walking the tree of visible items. Sessions that a test opens
// are planted before its pane or application is built. Answers arrive through the event loop, so
// steps wait for a state before they press or read, while the saves that follow a rest in typing
// are brought on by advancing the rig's clock.
Q_IMPORT_QML_PLUGIN(OrvaneDesignPlugin)
Q_IMPORT_QML_PLUGIN(Orvane_MarkdownPlugin)
Q_IMPORT_QML_PLUGIN(Orvane_FormsPlugin)
Q_IMPORT_QML_PLUGIN(Orvane_NoteDetailPlugin)
Q_IMPORT_QML_PLUGIN(Orvane_TrayPlugin)

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace orvane {
namespace {

using test::PaneWindow;
using test::runTask;
using test::waitUntil;

// The QML view reads its model from a property called pane, so the key of this map has to match
// that name.
QVariantMap handing(NoteDetailPane& pane)
{
    // The panes here are locals of the test body. An engine that took ownership of one would try
    // to delete an object on the stack, so C++ ownership is set before QML sees the pointer.
    QQmlEngine::setObjectOwnership(&pane, QQmlEngine::CppOwnership);
    return QVariantMap{{u"pane"_s, QVariant::fromValue(&pane)}};
}

// The details form scrolls within its own box: an item is brought into
// view before it is pressed.
QQuickItem* reveal(QQuickItem* item)
{
    // Climbs the parents to the nearest flickable, matched by class name so that no private Qt
    // header is needed. The item must not be null, since its parent is read at once.
    QQuickItem* scroller = item->parentItem();
    while (scroller && !scroller->inherits("QQuickFlickable"))
        scroller = scroller->parentItem();
    // An item outside any flickable comes back untouched, so a press can be wrapped in reveal
    // without knowing whether its target scrolls.
    if (!scroller)
        return item;
    const auto* content = scroller->property("contentItem").value<QQuickItem*>();
    // The position is taken within the scrolled content, not the viewport, so it does not depend
    // on how far the form is scrolled already.
    const qreal top = item->mapToItem(content, QPointF()).y();
    // The furthest the content can scroll. It is held at zero or above because std::clamp needs
    // its upper bound not to lie below its lower one, which content shorter than the box would
    // otherwise cause.
    const qreal most = std::max(0.0, scroller->property("contentHeight").toReal() - scroller->height());
    // Leaves 8 pixels above the item where the range allows it. With content 900 high in a box of
    // 400 the limit is 500: an item at 300 scrolls to 292, one at 700 asks for 692 and gets 500,
    // and one at 3 asks for -5 and gets 0.
    scroller->setProperty("contentY", std::clamp(top - 8, 0.0, most));
    return item;
}

const QString paneView = u"Orvane/NoteDetail/NoteDetailPaneView.qml"_s;

// Fixture of the tests that show a single pane without the application around it. Pane and window
// are locals of each test body, so they are destroyed before the rig whose services the pane uses.
class NoteDetailHostViewTest : public testing::Test {
protected:
    // The scheme is set before a test body makes its window, so the window starts in the light
    // look its screenshots are taken in.
    NoteDetailHostViewTest() { test::applyViewScheme(test::ViewScheme::light); }

    // Counts PATCH requests on the session whatever field they carry. The details test counts its
    // own saves with the same request string, so this stands for title saves only where a test
    // edits nothing else.
    qsizetype titlePatches(const QString& sessionID) const { return rig.requestCount(u"PATCH /api/sessions/"_s + sessionID); }
    QString storedTitle(const QString& sessionID) const
    {
        // Read from the peer's record and not from the pane, so a draft that was never sent cannot
        // pass for a saved title.
        return rig.peer.find(u"sessions"_s, sessionID).value(QLatin1String("title")).toString();
    }

    test::NoteDetailRig rig;
};

TEST_F(NoteDetailHostViewTest, TypingATitleAndLeavingTheFieldSavesItOnceAndAFailureKeepsTheStoredTitle)
{
    const auto planted = rig.plantCitedSession();
    NoteDetailPane pane(rig.services(), rig.item(planted));
    // Declared after the pane and so destroyed before it: the view's bindings never outlive the
    // object they read. The other pane tests keep the same order.
    PaneWindow view(paneView, handing(pane));
    ASSERT_TRUE(view.failure().isEmpty()) << view.failure().toStdString();
    // The title field is looked up once the document is in, because the header is made again with
    // each note's document and an earlier field would not be the one that stays.
    ASSERT_TRUE(waitUntil([&] { return pane.content()->bodyKind() == NoteDetailContent::BodyKind::Document; }));
    QQuickItem* field = view.item(u"titleField"_s);
    ASSERT_TRUE(field);
    EXPECT_EQ(field->property("text").toString(), u"Styremøte"_s);
    // The two accepted times are one hour apart, so the check does not hang on which of the two
    // offsets the machine's time zone gives.
    EXPECT_TRUE(view.shows(u"5. mars 2024 kl. 15:07"_s) || view.shows(u"5. mars 2024 kl. 14:07"_s));
    // The date and status stand centred over the header, not at the title's start.
    QQuickItem* dateRow = view.item(u"dateStatusRow"_s);
    ASSERT_TRUE(dateRow && dateRow->isVisible() && dateRow->parentItem());
    const qreal headerWidth = dateRow->parentItem()->width();
    // Guards the next check: a row stretched over the whole header would have its middle in the
    // header's middle as well, and would pass as centred without being so.
    EXPECT_LT(dateRow->width(), headerWidth / 2);
    // Compares the middle of the row with the middle of its parent. A row 200 wide at x 200 in a
    // header 600 wide has its middle at 300, which is half of 600; one pixel is left for rounding.
    EXPECT_NEAR(dateRow->x() + dateRow->width() / 2, headerWidth / 2, 1.0);

    view.click(field);
    ASSERT_TRUE(waitUntil([&] { return field->hasActiveFocus(); }));
    // The click sets the caret wherever it lands in the text. End moves it behind the last letter,
    // so the typed text is added and not inserted.
    view.key(Qt::Key_End);
    view.type(u" mars"_s);
    // The draft follows the keys at once while no request has gone out, which shows that the save
    // below comes from leaving the field.
    EXPECT_EQ(pane.header()->titleDraft(), u"Styremøte mars"_s);
    EXPECT_EQ(titlePatches(planted.session), 0);
    view.key(Qt::Key_Tab);
    ASSERT_TRUE(waitUntil([&] { return pane.header()->titleStatus() == NoteDetailHeader::TitleStatus::Saved; }));
    // A saved title looks as an untouched one: no spinner, no word, no warning.
    QQuickItem* spinner = view.item(u"titleSaving"_s);
    ASSERT_TRUE(spinner);
    EXPECT_FALSE(spinner->isVisible());
    EXPECT_FALSE(view.item(u"titleWarning"_s)->isVisible());
    EXPECT_FALSE(view.shows(u"Lagret"_s));
    // The rest after the typing finds the title stored and sends nothing: it
    // rings as the clock passes it, and a save it started would show as
    // saving at once (and as a third request in the count further down).
    rig.continuous.advance(2s);
    EXPECT_EQ(pane.header()->titleStatus(), NoteDetailHeader::TitleStatus::Saved);
    EXPECT_EQ(titlePatches(planted.session), 1);
    EXPECT_EQ(storedTitle(planted.session), u"Styremøte mars"_s);
    test::writeViewShots(view.window(), u"notedetail-header"_s);

    // The back-end refuses the next title: the stored title stays, the field
    // keeps what was typed and the warning says why.
    rig.peer.fail(u"PATCH"_s, u"^/api/sessions/"_s, 500, 1);
    view.click(field);
    ASSERT_TRUE(waitUntil([&] { return field->hasActiveFocus(); }));
    view.key(Qt::Key_End);
    view.type(u" 2"_s);
    view.key(Qt::Key_Tab);
    // The refusal was set for one request only, so this save fails and the one after the next
    // keystroke goes through.
    ASSERT_TRUE(waitUntil([&] { return pane.header()->titleStatus() == NoteDetailHeader::TitleStatus::SaveFailed; }));
    QQuickItem* warning = view.item(u"titleWarningText"_s);
    ASSERT_TRUE(warning);
    EXPECT_TRUE(warning->isVisible());
    EXPECT_EQ(warning->property("text").toString(), u"Tjenesten kunne ikke fullføre forespørselen."_s);
    EXPECT_EQ(storedTitle(planted.session), u"Styremøte mars"_s);
    EXPECT_EQ(field->property("text").toString(), u"Styremøte mars 2"_s);
    // The refused request counts too: one that was stored and one that was turned away. A retry
    // made without the user would show here as a third.
    EXPECT_EQ(titlePatches(planted.session), 2);
    test::writeViewShots(view.window(), u"notedetail-title-failed"_s);

    // The next keystroke clears the warning; resting saves again.
    view.click(field);
    view.key(Qt::Key_End);
    view.type(u"0"_s);
    // Read without waiting: the warning has to go with the key event itself, not with the next
    // save.
    EXPECT_FALSE(warning->isVisible());
    // No Tab is pressed this time, so the focus stays in the field and the save can come only from
    // the rest in typing. The draft was kept through the failure, so the added 0 turns "Styremøte
    // mars 2" into "Styremøte mars 20".
    rig.continuous.advance(800ms);
    ASSERT_TRUE(waitUntil([&] { return storedTitle(planted.session) == u"Styremøte mars 20"_s; }));
}

TEST_F(NoteDetailHostViewTest, TheNoteAreaShowsWhyThereIsNoTextYet)
{
    // One state of a session whose note has no text to show. The note and the presentation go in;
    // the kind, the title and the button are what must come out. An empty button means that none
    // is checked for, not that its absence is proved.
    struct Case {
        const char* shot;
        QJsonObject note;
        QString presentation;
        NoteDetailContent::BodyKind kind;
        QString title;
        QString button;
        // This application records the session.
        bool own = false;
    };
    // Three cases share the note status queued and differ in the rest: with presentation
    // generating and two retries the body is QueuedRetry, with transcribing it is SessionState,
    // and with recording in this application it is RecordingNow. The kind therefore cannot be read
    // from the note alone.
    const std::array cases{
        Case{"notedetail-generating",
             {{u"status"_s, u"generating"_s}},
             u"generating"_s,
             NoteDetailContent::BodyKind::Generating,
             u"Lager notat"_s,
             {}},
        Case{"notedetail-queued-retry",
             {{u"status"_s, u"queued"_s}, {u"retry_count"_s, 2}},
             u"generating"_s,
             NoteDetailContent::BodyKind::QueuedRetry,
             u"Vi jobber på den — prøver igjen…"_s,
             {}},
        Case{"notedetail-failed",
             {{u"status"_s, u"failed"_s}, {u"ai_error"_s, u"Modellen svarte ikke i tide."_s}},
             u"note_failed"_s,
             NoteDetailContent::BodyKind::NoteFailed,
             u"Notatet feilet"_s,
             u"Generer på nytt"_s},
        // A note chosen before the recording ends waits in the queue, but
        // nothing is ready for a generator yet.
        Case{"notedetail-queued-while-recorded",
             {{u"status"_s, u"queued"_s}},
             u"transcribing"_s,
             NoteDetailContent::BodyKind::SessionState,
             u"Skriver ut lyden"_s,
             {}},
        Case{"notedetail-queued-while-recording",
             {{u"status"_s, u"queued"_s}},
             u"recording"_s,
             NoteDetailContent::BodyKind::RecordingNow,
             u"Tar opp…"_s,
             {},
             true},
        Case{"notedetail-empty",
             {{u"status"_s, u"draft"_s}},
             u"ready_to_generate"_s,
             NoteDetailContent::BodyKind::SessionState,
             u"Klar til å generere"_s,
             u"Generer"_s},
    };
    // Each round makes its own session, pane and window and drops the pane and window at its end,
    // so no state of one case is carried into the next by them.
    for (const Case& c : cases) {
        // Names the case in a failure message, since the checks below are the same lines for all
        // of them.
        SCOPED_TRACE(c.shot);
        const auto planted = rig.peer.plant(QJsonObject{{u"title"_s, u"Kundemøte"_s}, {u"notes"_s, QJsonArray{c.note}}});
        // Set in each round before the pane is built. The rig lives through the whole loop, so a
        // case that is not recorded here has to clear what an earlier one may have left.
        rig.recordingSessionID = c.own ? std::optional(planted.session) : std::nullopt;
        // The presentation is laid over the list item handed to the pane, apart from the planted
        // note, which is how a queued note can be met in a session that is still recording.
        NoteDetailPane pane(rig.services(), rig.item(planted, {{u"presentation"_s, QJsonObject{{u"state"_s, c.presentation}}}}));
        PaneWindow view(paneView, handing(pane));
        ASSERT_TRUE(view.failure().isEmpty()) << view.failure().toStdString();
        // The model is waited for first and the text after it, so a failure tells a wrong state
        // apart from a right state that is drawn wrongly.
        ASSERT_TRUE(waitUntil([&] { return pane.content()->bodyKind() == c.kind; }));
        EXPECT_TRUE(waitUntil([&] { return view.shows(c.title); }));
        if (!c.button.isEmpty()) {
            EXPECT_TRUE(view.shows(c.button));
        }
        EXPECT_FALSE(view.shows(u"Klar for generering"_s));
        test::writeViewShots(view.window(), QString::fromLatin1(c.shot));
        // Compared as a whole, so the failed note's "Generer på nytt" does not match and the empty
        // draft is the one case that goes on to press its button.
        if (c.button == u"Generer"_s) {
            // Pressed, it turns to the generating state before any answer.
            rig.peer.hold(u"/api/notes/"_s + planted.notes.first() + u"/generate"_s);
            view.click(view.text(c.button));
            EXPECT_TRUE(waitUntil([&] { return view.shows(u"Lager notat"_s); }));
            // The answer is let go after the check, so the generating text was seen with nothing
            // but the press to cause it.
            rig.peer.release();
        }
    }
}

TEST_F(NoteDetailHostViewTest, TheBarStepsThroughTheNotesAndTheDetailsKeepTheirEditsOverAReload)
{
    // The peer's lists are set before the pane is built. The template's two schema entries become
    // the fields of the details form, and a note is tied to them through its user_template_id.
    rig.peer.server.controlPost(
        u"/__lists"_s,
        QJsonDocument(
            QJsonObject{{u"org"_s, test::NotesPeer::org},
                        {u"userTemplates"_s,
                         QJsonArray{QJsonObject{
                             {u"id"_s, u"t-meeting"_s},
                             {u"name"_s, u"Møte"_s},
                             {u"input_schema"_s,
                              QJsonObject{{u"kunde"_s, QJsonObject{{u"type"_s, u"string"_s}, {u"label"_s, u"Kunde"_s}}},
                                          {u"agenda"_s, QJsonObject{{u"type"_s, u"text"_s}, {u"label"_s, u"Agenda"_s}}}}}}}}}));
    // The notes differ on purpose: the first has a template and a title of its own, the second a
    // title, and the third neither, so the picker lists the third as plain "Notat", which is the
    // text looked for there.
    const auto planted = rig.peer.plant(
        QJsonObject{{u"title"_s, u"Ukemøte"_s},
                    {u"notes"_s, QJsonArray{QJsonObject{{u"status"_s, u"draft"_s},
                                                        {u"custom_title"_s, u"Referat"_s},
                                                        {u"draft_content"_s, u"# Referat\n\nAlt gikk bra."_s},
                                                        {u"user_template_id"_s, u"t-meeting"_s}},
                                            QJsonObject{{u"status"_s, u"draft"_s},
                                                        {u"custom_title"_s, u"Oppgaver"_s},
                                                        {u"draft_content"_s, u"- Sende tilbud"_s}},
                                            QJsonObject{{u"status"_s, u"draft"_s}, {u"draft_content"_s, u"Tre"_s}}}}});
    // The tests that open the details form set the planted session as the one this application
    // records, and do so before the pane is built.
    rig.recordingSessionID = planted.session;
    NoteDetailPane pane(rig.services(), rig.item(planted));
    PaneWindow view(paneView, handing(pane));
    ASSERT_TRUE(view.failure().isEmpty()) << view.failure().toStdString();
    ASSERT_TRUE(waitUntil([&] { return pane.content()->bodyKind() == NoteDetailContent::BodyKind::Document; }));
    EXPECT_TRUE(view.shows(u"1 av 3"_s));
    // The header is made again with each note's document: each look finds it
    // anew, and a control found before the note's document is in is not the
    // one that stays.
    const auto control = [&view](const char* name) { return view.item(QString::fromLatin1(name)); };
    // Takes an index from zero, so documentOf(1) waits for the note shown as "2 av 3". The kind
    // alone would not do, since the body may still hold the document of the note before; the
    // identity settles that, and the settled frame makes sure the items lie where a click will
    // look for them.
    const auto documentOf = [&](qsizetype note) {
        return waitUntil([&] {
                   return pane.content()->bodyKind() == NoteDetailContent::BodyKind::Document &&
                          pane.content()->noteIdentity() == planted.notes.at(note);
               }) &&
               !test::settledFrame(view.window()).isNull();
    };
    // The look-up gives a pointer that may be null, so both are proved here before the lines below
    // use them.
    ASSERT_TRUE(control("previousNote") && control("nextNote"));
    // The first note has none before it, so the bar does not wrap round to the last; the matching
    // check for the last note comes further down.
    EXPECT_FALSE(control("previousNote")->isEnabled());
    view.click(control("nextNote"));
    ASSERT_TRUE(waitUntil([&] { return view.shows(u"2 av 3"_s); }));
    EXPECT_TRUE(control("previousNote")->isEnabled());
    EXPECT_EQ(pane.header()->selectedNoteTitle(), u"Oppgaver"_s);

    // The picker lists every note, the shown one checked, and goes to the one chosen.
    ASSERT_TRUE(documentOf(1));
    view.click(control("notePicker"));
    QQuickItem* third = nullptr;
    // The look-up is repeated on each poll and the last result is kept in the variable, so the
    // pointer is set when the wait succeeds. The same form is used throughout for items that
    // appear late.
    ASSERT_TRUE(waitUntil([&] { return (third = view.text(u"Notat"_s)) != nullptr; }));
    // Menu items are matched by class name and by their checked property, which leaves out other
    // items in the window that may be checked.
    QQuickItem* checked =
        view.find([](QQuickItem* item) { return item->inherits("QQuickMenuItem") && item->property("checked").toBool(); });
    ASSERT_TRUE(checked);
    EXPECT_EQ(checked->property("text").toString(), u"Oppgaver"_s);
    view.click(third);
    ASSERT_TRUE(waitUntil([&] { return view.shows(u"3 av 3"_s); }));
    // The menu has to be gone before the next press, which would otherwise fall on the popup lying
    // over the bar.
    ASSERT_TRUE(waitUntil([&] { return !third->isVisible(); }));
    // The third note's body moves the bar once it is laid out: click where
    // the button is drawn, not where it stood before.
    ASSERT_TRUE(documentOf(2));
    EXPECT_FALSE(control("nextNote")->isEnabled());
    view.click(control("previousNote"));
    ASSERT_TRUE(waitUntil([&] { return view.shows(u"2 av 3"_s); }));
    ASSERT_TRUE(documentOf(1));

    // The details of the recording, opened and filled in.
    ASSERT_TRUE(waitUntil([&] { return pane.recordingDetails()->shown(); }));
    view.click(view.item(u"detailsDisclosure"_s));
    QQuickItem* customer = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (customer = view.item(u"field:kunde"_s)) && customer->isVisible(); }));
    view.click(customer);
    ASSERT_TRUE(waitUntil([&] { return customer->hasActiveFocus(); }));
    view.type(u"Fjordkraft"_s);
    QQuickItem* save = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (save = view.item(u"saveDetails"_s)) && save->isVisible(); }));
    test::writeViewShots(view.window(), u"notedetail-navigation-details"_s);

    // A reload while the edit is unsaved keeps it.
    runTask(pane.loadSession());
    // The item is the one found before the reload, so this proves two things: the text survived,
    // and the field was not replaced under the user's hands.
    EXPECT_EQ(customer->property("text").toString(), u"Fjordkraft"_s);
    EXPECT_TRUE(pane.recordingDetails()->hasUnsavedChanges());

    view.click(save);
    ASSERT_TRUE(waitUntil([&] { return !pane.recordingDetails()->hasUnsavedChanges(); }));
    // The model saying that nothing is unsaved is not enough; the value is read from the peer to
    // prove that it arrived under the schema's key.
    EXPECT_EQ(
        rig.peer.find(u"sessions"_s, planted.session).value(QLatin1String("fields")).toObject().value(QLatin1String("kunde")),
        QJsonValue(u"Fjordkraft"_s));
    // The button stands there only while there is something to save, so its going is the sign the
    // user gets.
    EXPECT_FALSE(save->isVisible());
}

TEST_F(NoteDetailHostViewTest, TheDetailsFormTakesListsAdvancedFieldsAndCalendarDaysAndKeepsNoDayThatDoesNotParse)
{
    // Builds one schema entry. The advanced flag sets both optional and advanced, so an advanced
    // field here is also one that may be left empty.
    const auto field = [](const QString& type, const QString& label, bool advanced = false) {
        return QJsonObject{{u"type"_s, type}, {u"label"_s, label}, {u"optional"_s, advanced}, {u"advanced"_s, advanced}};
    };
    rig.peer.server.controlPost(
        u"/__lists"_s,
        QJsonDocument(QJsonObject{{u"org"_s, test::NotesPeer::org},
                                  {u"userTemplates"_s,
                                   QJsonArray{QJsonObject{{u"id"_s, u"t-meeting"_s},
                                                          {u"name"_s, u"Møte"_s},
                                                          {u"input_schema"_s,
                                                           QJsonObject{{u"bakgrunn"_s, field(u"string"_s, u"Bakgrunn"_s, true)},
                                                                       {u"dato"_s, field(u"date"_s, u"Dato"_s)},
                                                                       {u"deltakere"_s, field(u"array"_s, u"Deltakere"_s)},
                                                                       {u"kunde"_s, field(u"string"_s, u"Kunde"_s)}}}}}}}));
    // The stored day is in ISO form while the field shows it as dd.mm.yyyy: 2026-03-10 reads
    // 10.03.2026. The later checks keep the two forms apart, the field for what is shown and the
    // model or the peer for what is stored.
    const auto planted = rig.peer.plant(QJsonObject{
        {u"title"_s, u"Ukemøte"_s},
        {u"fields"_s, QJsonObject{{u"dato"_s, u"2026-03-10"_s}, {u"kunde"_s, u"Fjordkraft"_s}}},
        {u"notes"_s, QJsonArray{QJsonObject{
                         {u"status"_s, u"draft"_s}, {u"draft_content"_s, u"# Referat"_s}, {u"user_template_id"_s, u"t-meeting"_s}}}}});
    rig.recordingSessionID = planted.session;
    NoteDetailPane pane(rig.services(), rig.item(planted));
    PaneWindow view(paneView, handing(pane));
    ASSERT_TRUE(view.failure().isEmpty()) << view.failure().toStdString();
    ASSERT_TRUE(waitUntil([&] { return pane.recordingDetails()->shown(); }));
    // Searches afresh on each call and gives null when nothing matches, which the checks for
    // absent fields, hints and calendars rely on.
    const auto shown = [&view](const QString& name) {
        return view.find([&name](QQuickItem* item) { return item->objectName() == name; });
    };
    view.click(view.item(u"detailsDisclosure"_s));
    QQuickItem* date = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (date = shown(u"field:dato"_s)) != nullptr; }));
    EXPECT_EQ(date->property("text").toString(), u"10.03.2026"_s);
    // The details stand in the header block, under the title and above the
    // note, and scroll with the note: no box of their own.
    QQuickItem* noteText = shown(u"noteText"_s);
    QQuickItem* title = shown(u"titleField"_s);
    ASSERT_TRUE(noteText && title && shown(u"detailsFields"_s));
    // Heights are compared in scene coordinates because the items have different parents, whose
    // own y values could not be set against each other.
    const auto top = [](QQuickItem* item) { return item->mapToScene(QPointF()).y(); };
    EXPECT_LT(top(title), top(view.item(u"detailsDisclosure"_s)));
    EXPECT_LT(top(view.item(u"detailsDisclosure"_s)), top(date));
    EXPECT_LT(top(date), top(noteText));
    QQuickItem* document = shown(u"documentView"_s);
    ASSERT_TRUE(document);
    const qreal before = top(view.item(u"detailsDisclosure"_s));
    // Moving the document by 40 has to lift the disclosure by the same 40, which holds only if the
    // details lie inside the document's scrolled content. It is set back afterwards so that the
    // presses that follow start from the top.
    document->setProperty("contentY", 40);
    EXPECT_NEAR(top(view.item(u"detailsDisclosure"_s)), before - 40, 1);
    document->setProperty("contentY", 0);

    // The advanced field waits behind "Mer kontekst".
    EXPECT_EQ(shown(u"field:bakgrunn"_s), nullptr);
    // The button lies in the form and may be scrolled out of sight, so it is brought into view
    // first; a press on coordinates outside the window would reach nothing.
    view.click(reveal(shown(u"moreContext"_s)));
    QQuickItem* background = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (background = shown(u"field:bakgrunn"_s)) != nullptr; }));
    view.click(reveal(background));
    view.type(u"Fornyelse"_s);

    // A list is typed as tokens.
    QQuickItem* people = shown(u"field:deltakere"_s);
    ASSERT_TRUE(people);
    // The named field is a container, and the text input that takes the keys lies somewhere below
    // it, so it is looked up among the children and pressed directly.
    view.click(reveal(people->findChild<QQuickItem*>(u"tokenInput"_s)));
    // A comma ends each name. The last comma leaves the input empty, and the stored list at the
    // end has two entries, so the empty rest does not become a third.
    view.type(u"Kari,Ola,"_s);
    view.key(Qt::Key_Tab);

    // An entry that names no day leaves a hint; leaving the field shows the
    // stored day again, and nothing of it is stored.
    struct Rejected {
        QString typed;
        Qt::Key leaveBy;
    };
    // The two entries fail in different ways: 29/03 is not in the asked form and has no year,
    // while 31.02.2026 has the form but names a day that February does not have. Each is also left
    // by a different key.
    for (const Rejected& entry : {Rejected{u"29/03"_s, Qt::Key_Tab}, Rejected{u"31.02.2026"_s, Qt::Key_Return}}) {
        SCOPED_TRACE(entry.typed.toStdString());
        view.click(reveal(date));
        ASSERT_TRUE(waitUntil([&] { return date->hasActiveFocus(); }));
        // Selects the shown date so that the typed text replaces it. The second round needs this
        // as much as the first, because the stored day is back in the field by then.
        QTest::keyClick(&view.window(), Qt::Key_A, Qt::ControlModifier);
        view.type(entry.typed);
        view.key(entry.leaveBy);
        QQuickItem* hint = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (hint = shown(u"hint:field:dato"_s)) != nullptr; }));
        EXPECT_EQ(hint->property("text").toString(),
                  u"«"_s + entry.typed + u"» er ikke en gyldig dato. Skriv den som dd.mm.åååå. Datoen er ikke endret."_s);
        if (entry.leaveBy == Qt::Key_Return) {
            // Return keeps the entry on screen to be mended, until the field is left.
            EXPECT_EQ(date->property("text").toString(), entry.typed);
            // Pressing another field takes the focus away, which Return did not do; Tab had
            // already done it in the other round.
            view.click(reveal(shown(u"field:kunde"_s)));
        }
        ASSERT_TRUE(waitUntil([&] { return !date->hasActiveFocus(); }));
        EXPECT_EQ(date->property("text").toString(), u"10.03.2026"_s);
        // The model is checked beside the text, since a field that shows the old day could still
        // have put the rejected entry among the values to be saved.
        EXPECT_EQ(pane.recordingDetails()->values().value(u"dato"_s), FieldValue::string(u"2026-03-10"_s));
    }
    view.click(reveal(date));
    test::writeViewShots(view.window(), u"notedetail-details-form"_s, {{u"small"_s, QSize(680, 440)}, test::largeWindow});

    // The calendar opens at the stored month, Monday first, in Norwegian.
    view.click(reveal(shown(u"calendar:field:dato"_s)));
    QQuickItem* month = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (month = shown(u"calendarMonth"_s)) != nullptr; }));
    EXPECT_EQ(month->property("text").toString(), u"mars 2026"_s);
    EXPECT_TRUE(view.shows(u"man."_s));
    test::writeViewShots(view.window(), u"notedetail-details-calendar"_s, {{u"small"_s, QSize(680, 440)}, test::largeWindow});
    // Steps a month on before choosing, so the chosen day proves that the calendar uses the month
    // on display and not the stored one: day 14 gives 14.04.2026, not 14.03.2026.
    view.click(shown(u"nextMonth"_s));
    ASSERT_TRUE(waitUntil([&] { return month->property("text").toString() == u"april 2026"_s; }));
    view.click(shown(u"day:14"_s));
    ASSERT_TRUE(waitUntil([&] { return date->property("text").toString() == u"14.04.2026"_s; }));
    // Choosing a day closes the calendar and takes away the hint left by the last rejected entry,
    // as the field now holds a valid day.
    EXPECT_EQ(shown(u"calendarMonth"_s), nullptr);
    EXPECT_EQ(shown(u"hint:field:dato"_s), nullptr);

    QQuickItem* save = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (save = shown(u"saveDetails"_s)) != nullptr; }));
    view.click(reveal(save));
    ASSERT_TRUE(waitUntil([&] { return !pane.recordingDetails()->hasUnsavedChanges(); }));
    // The whole object is compared, so a field too many fails as well as one missing. It covers
    // the advanced field, the day in ISO form, the list as an array and the customer, who was
    // never edited and must not be lost in the save.
    EXPECT_EQ(rig.peer.find(u"sessions"_s, planted.session).value(QLatin1String("fields")).toObject(),
              (QJsonObject{{u"bakgrunn"_s, u"Fornyelse"_s},
                           {u"dato"_s, u"2026-04-14"_s},
                           {u"deltakere"_s, QJsonArray{u"Kari"_s, u"Ola"_s}},
                           {u"kunde"_s, u"Fjordkraft"_s}}));
}

// "Lagre detaljer" saves the details; leaving a field or resting does not.
// An edit is never left behind all the same: the pane leaving the session
// saves what is unsaved, and a save that fails says why.
TEST_F(NoteDetailHostViewTest, TheDetailsAreSavedByTheirButtonAndWhenTheSessionIsLeftAndAFailureSaysWhy)
{
    rig.peer.server.controlPost(
        u"/__lists"_s,
        QJsonDocument(QJsonObject{
            {u"org"_s, test::NotesPeer::org},
            {u"userTemplates"_s,
             QJsonArray{QJsonObject{
                 {u"id"_s, u"t-meeting"_s},
                 {u"name"_s, u"Møte"_s},
                 {u"input_schema"_s,
                  QJsonObject{{u"deltakere"_s, QJsonObject{{u"type"_s, u"array"_s}, {u"label"_s, u"Deltakere"_s}}},
                              {u"kunde"_s, QJsonObject{{u"type"_s, u"string"_s}, {u"label"_s, u"Kunde"_s}}}}}}}}}));
    const QJsonObject note{{u"status"_s, u"draft"_s}, {u"draft_content"_s, u"# Referat"_s}, {u"user_template_id"_s, u"t-meeting"_s}};
    const auto planted = rig.peer.plant(QJsonObject{{u"title"_s, u"Ukemøte"_s}, {u"notes"_s, QJsonArray{note}}});
    // The second session has the same kind of note and so the same form, which would give a
    // misdirected edit a place to land. Its fields are checked to be empty at the end.
    const auto next = rig.peer.plant(QJsonObject{{u"title"_s, u"Neste"_s}, {u"notes"_s, QJsonArray{note}}});
    // Gives an undefined value for a field that was never stored, which the check after the
    // refused save uses to tell nothing stored from an empty list.
    const auto stored = [&](const QString& key) {
        return rig.peer.find(u"sessions"_s, planted.session).value(QLatin1String("fields")).toObject().value(key);
    };
    // A closure and not a number, so each call counts afresh, title saves included; the title is
    // not touched in this test.
    const auto fieldPatches = [&] { return rig.requestCount(u"PATCH /api/sessions/"_s + planted.session); };
    rig.recordingSessionID = planted.session;
    NoteDetailPane pane(rig.services(), rig.item(planted));
    PaneWindow view(paneView, handing(pane));
    ASSERT_TRUE(view.failure().isEmpty()) << view.failure().toStdString();
    ASSERT_TRUE(waitUntil([&] { return pane.recordingDetails()->shown(); }));
    view.click(view.item(u"detailsDisclosure"_s));
    QQuickItem* people = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (people = view.item(u"field:deltakere"_s)) && people->isVisible(); }));
    QQuickItem* customer = view.item(u"field:kunde"_s);
    ASSERT_TRUE(customer);

    // Leaving the field and letting the typing rest save nothing.
    view.click(reveal(people));
    view.type(u"Kari,Ola"_s);
    view.key(Qt::Key_Tab);
    // Well past the 800 ms after which a resting title is saved in the title test, so a details
    // form that saved on rest would have sent its request by now.
    rig.continuous.advance(2s);
    QQuickItem* save = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (save = view.item(u"saveDetails"_s)) && save->isVisible(); }));
    EXPECT_EQ(fieldPatches(), 0);
    EXPECT_FALSE(view.shows(u"Lagret"_s));

    // The back-end refuses the save: the reason shows, the edit and the
    // button stay.
    rig.peer.fail(u"PATCH"_s, u"^/api/sessions/"_s, 500, 1);
    // The refusal covers one request, so this press fails and the save made when the session is
    // left can succeed.
    view.click(reveal(save));
    QQuickItem* warning = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (warning = view.item(u"detailsWarningText"_s)) && warning->isVisible(); }));
    EXPECT_EQ(warning->property("text").toString(), u"Tjenesten kunne ikke fullføre forespørselen."_s);
    EXPECT_TRUE(save->isVisible());
    EXPECT_TRUE(save->isEnabled());
    // The refused names must not have reached the store, though the form still holds them.
    EXPECT_TRUE(stored(u"deltakere"_s).isUndefined());
    reveal(warning);
    test::writeViewShots(view.window(), u"notedetail-details-failed"_s);

    // The next edit takes the reason away.
    view.click(reveal(customer));
    view.type(u"Fjordkraft"_s);
    // Checked right after the typing with no wait, so the warning has to go with the edit and not
    // with a later save.
    EXPECT_FALSE(warning->isVisible());

    // The pane takes another session while a name is still being typed in
    // the list field: all of it is saved on the session it was typed for.
    view.click(reveal(people));
    // No comma and no Tab follow, so the third name is still loose text in the input when the
    // session changes. It has to be taken into the list as the pane leaves.
    view.type(u"Per"_s);
    // The same pane is given the other session, so the save has to hold on to the session it was
    // typed for, although the pane has already moved on when the request is answered.
    pane.setRecording(rig.item(next));
    // All three names arrive: the two from the refused save, which were still unsaved, and the one
    // that was being typed.
    ASSERT_TRUE(waitUntil([&] { return stored(u"deltakere"_s) == QJsonValue(QJsonArray{u"Kari"_s, u"Ola"_s, u"Per"_s}); }));
    EXPECT_EQ(stored(u"kunde"_s), QJsonValue(u"Fjordkraft"_s));
    // An empty object shows that nothing was saved on the session the pane now shows.
    EXPECT_TRUE(rig.peer.find(u"sessions"_s, next.session).value(QLatin1String("fields")).toObject().isEmpty());
}

TEST_F(NoteDetailHostViewTest, TheSourcesShowWhileTheyLoadAndTheirFailureRetries)
{
    const auto planted = rig.plantCitedSession();
    NoteDetailPane pane(rig.services(), rig.item(planted));
    PaneWindow view(paneView, handing(pane));
    ASSERT_TRUE(view.failure().isEmpty()) << view.failure().toStdString();
    // The inputs are in before the peer is told to hold, so that what is held below is the load of
    // the sources and not what the pane asks for as it opens.
    ASSERT_TRUE(waitUntil([&] { return pane.inputsResolved(); }));

    // The answer is held before the section is opened, which keeps the loading text on screen for
    // as long as the check and the screenshots need.
    rig.peer.hold(u"/api/sessions/"_s + planted.session);
    pane.references()->toggleReferenceSection(NoteDetailReferences::ReferenceSection::Sources);
    ASSERT_TRUE(waitUntil([&] { return view.shows(u"Laster kilder…"_s); }));
    test::writeViewShots(view.window(), u"notedetail-sources-loading"_s);
    // The failure is set while the request is held, and the release then lets it out as an error.
    // Releasing first could let a good answer through.
    rig.peer.fail(u"GET"_s, u"^/api/sessions/"_s, 500, 1);
    rig.peer.release();
    ASSERT_TRUE(waitUntil([&] { return view.shows(u"Kunne ikke hente kildene"_s); }));
    EXPECT_TRUE(view.shows(u"Sjekk nettforbindelsen og prøv igjen."_s));
    test::writeViewShots(view.window(), u"notedetail-sources-failed"_s);

    // "Prøv igjen" turns back to loading at once, then to the sources.
    rig.peer.hold(u"/api/sessions/"_s + planted.session);
    // The peer holds again before the press, so the return to the loading text can be seen and is
    // not passed over by a quick answer.
    view.click(view.text(u"Prøv igjen"_s));
    EXPECT_TRUE(waitUntil([&] { return view.shows(u"Laster kilder…"_s); }));
    rig.peer.release();
    ASSERT_TRUE(waitUntil([&] { return pane.references()->sourcesLoaded(); }));
    EXPECT_FALSE(view.shows(u"Laster kilder…"_s));

    // Shown again after closing and opening: no second load.
    const qsizetype loads = rig.requestCount(u"GET /api/sessions/"_s + planted.session);
    // The first call closes the section and the second opens it again, so the inspector ends up
    // shown as it began.
    pane.references()->toggleReferenceSection(NoteDetailReferences::ReferenceSection::Sources);
    pane.references()->toggleReferenceSection(NoteDetailReferences::ReferenceSection::Sources);
    EXPECT_TRUE(pane.references()->showsReferenceInspector());
    EXPECT_TRUE(pane.references()->sourcesLoaded());
    // The transcript loads on its first showing: a sources request that the
    // reopening had started went out before it, so it is counted by the time
    // the transcript is in.
    pane.references()->toggleReferenceSection(NoteDetailReferences::ReferenceSection::Transcript);
    // Either outcome ends the wait. The transcript serves here to mark a point in the order of
    // requests, so whether it loads or fails does not matter.
    ASSERT_TRUE(
        waitUntil([&] { return pane.references()->segments().has_value() || pane.references()->transcriptLoadFailed(); }));
    EXPECT_EQ(rig.requestCount(u"GET /api/sessions/"_s + planted.session), loads);
}

// The application as the host of session windows: no tray, no introduction.
OrvaneApplication::Options sessionWindowOptions()
{
    // The introduction is answered as done through a callback, so the application asks the test
    // and not stored settings.
    OrvaneApplication::Options options;
    options.onboardingCompleted = [] { return true; };
    options.showTray = false;
    return options;
}

// A session window at its smallest size and a large one.
QList<test::ViewShotSize> sessionWindowSizes()
{
    // The small size is the window's own minimum, which the first application test checks.
    return {{u"small"_s, QSize(620, 440)}, test::largeWindow};
}

// The first visible item of a window, popups included, that matches.
QQuickItem* shownItem(QQuickItem* item, const std::function<bool(QQuickItem*)>& matches)
{
    // A hidden item ends the search of its whole branch, so nothing inside a closed page or panel
    // is found. A null item gives null, so a window's root can be passed in unchecked.
    if (!item || !item->isVisible())
        return nullptr;
    if (matches(item))
        return item;
    // Goes depth first, parent before child, so where an item and something inside it both match,
    // the outer one is returned.
    for (QQuickItem* child : item->childItems()) {
        if (QQuickItem* found = shownItem(child, matches))
            return found;
    }
    return nullptr;
}

QQuickItem* shownNamed(QQuickWindow& window, const QString& objectName)
{
    // Starts at the content item and reads the name anew on each call, so waiting on it follows
    // items that are made and dropped as the window changes.
    return shownItem(window.contentItem(), [&](QQuickItem* item) { return item->objectName() == objectName; });
}

QQuickItem* shownText(QQuickWindow& window, const QString& text)
{
    // The whole text has to match. An item without a text property reads as an empty string, so an
    // empty text would match the root itself and is no use to search for.
    return shownItem(window.contentItem(), [&](QQuickItem* item) { return item->property("text").toString() == text; });
}

void clickOn(QQuickWindow& window, QQuickItem* item)
{
    // A failed ASSERT leaves this helper but not the test that called it, so a null item is
    // reported here and the caller runs on.
    ASSERT_TRUE(item) << "nothing shown to click";
    // The press goes to the middle of the item in scene coordinates, which are those of the
    // window. The item must lie within the window and uncovered there, as the event goes to
    // whatever is drawn at that point.
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(&window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
}

TEST(SessionViewerViewTest, AWindowForASessionFarDownTheListOpensIt)
{
    test::applyViewScheme(test::ViewScheme::light);
    test::SignedInApp app;
    // The titles are numbered from one and the list of ids from zero: ids.last() is "Møte 150" and
    // ids.at(120) is "Møte 121". All of them share one creation time.
    const QStringList ids = app.plantSessions(150, u"Møte"_s, QJsonObject{{u"created_at"_s, u"2025-01-06T09:30:00Z"_s}});
    OrvaneApplication application(app.model(), app.rig->defaults, sessionWindowOptions());
    ASSERT_TRUE(application.isValid());
    const QList<test::ViewShotSize> sizes = sessionWindowSizes();

    // Opened without a list record, as after a relaunch.
    application.openSession(ids.last());
    // The window is there as soon as the session is asked for; its title and pane follow when the
    // session has been loaded, and so are waited for below.
    QQuickWindow* window = application.sessionWindow(ids.last());
    ASSERT_TRUE(window);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    ASSERT_TRUE(waitUntil([&] { return window->title() == u"Møte 150"_s; }, 20s));
    // The window carries its model in the QML property viewer. The pane is checked as well, since
    // it is read on the next line.
    auto* viewer = window->property("viewer").value<SessionViewerWindow*>();
    ASSERT_TRUE(viewer && viewer->pane());
    EXPECT_EQ(viewer->pane()->header()->titleDraft(), u"Møte 150"_s);
    EXPECT_EQ(window->minimumSize(), QSize(620, 440));
    test::writeViewShots(*window, u"session-window"_s, sizes);

    // A session that no longer exists says so, with a retry.
    const QString gone = u"0000"_s;
    // The id belongs to none of the planted sessions, so the load ends in the failure view.
    application.openSession(gone);
    QQuickWindow* missing = application.sessionWindow(gone);
    ASSERT_TRUE(missing);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(missing));
    auto* missingViewer = missing->property("viewer").value<SessionViewerWindow*>();
    ASSERT_TRUE(waitUntil([&] { return missingViewer->showsFailure(); }, 20s));
    EXPECT_EQ(missingViewer->failureMessage(), u"Dokumentet finnes ikke lenger."_s);
    QQuickItem* retry = shownText(*missing, u"Prøv igjen"_s);
    ASSERT_TRUE(retry);
    EXPECT_TRUE(retry->isEnabled());
    test::writeViewShots(*missing, u"session-window-missing"_s, sizes);

    // Closing a window forgets it: the next opening makes a new one.
    missing->close();
    // The window goes some time after close returns, so the application's look-up is polled until
    // it gives null.
    EXPECT_TRUE(waitUntil([&] { return application.sessionWindow(gone) == nullptr; }));

    // A session beyond the first page that the back-end said was gone is
    // asked for again by "Prøv igjen", and shows once it is there.
    const QString later = ids.at(120);
    // The pattern is anchored at both ends, so requests on paths below this session are not
    // refused. It applies once, so the first load fails with 404 and the retry is answered.
    app.refuse(u"GET"_s, u"^/api/sessions/"_s + later + u"$"_s, 404, 1);
    application.openSession(later);
    QQuickWindow* back = application.sessionWindow(later);
    ASSERT_TRUE(back);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(back));
    // Waits until the window is shown and active before it is pressed, as two other windows have
    // been opened before it.
    back->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(back));
    auto* backViewer = back->property("viewer").value<SessionViewerWindow*>();
    ASSERT_TRUE(waitUntil([&] { return backViewer->showsFailure(); }, 20s));
    EXPECT_EQ(backViewer->failureMessage(), u"Dokumentet finnes ikke lenger."_s);
    ASSERT_TRUE(waitUntil([&] { return shownText(*back, u"Prøv igjen"_s) != nullptr; }));
    clickOn(*back, shownText(*back, u"Prøv igjen"_s));
    // The pane is made only when the session has come, so its being there shows that the retry
    // succeeded.
    ASSERT_TRUE(waitUntil([&] { return backViewer->pane() != nullptr; }, 20s));
    EXPECT_EQ(back->title(), u"Møte 121"_s);
    back->close();
}

TEST(SessionViewerViewTest, ASessionWithoutANoteOpensOnItsComposePaneAndOneWithANoteOnItsNoteAndSheet)
{
    test::applyViewScheme(test::ViewScheme::light);
    test::SignedInApp app;
    app.server.controlPost(u"/__lists"_s,
                           QJsonDocument(QJsonObject{
                               {u"org"_s, test::SignedInApp::org},
                               {u"userTemplates"_s, QJsonArray{QJsonObject{{u"id"_s, u"t-1"_s}, {u"name"_s, u"Referat"_s}},
                                                               QJsonObject{{u"id"_s, u"t-2"_s}, {u"name"_s, u"Oppgaver"_s}}}}}));
    // The templates are fetched into the store before the application is built, so the compose
    // pane and the sheet find them there. The count checks that both arrived.
    runTask(app.model().templatesStore().refreshUserTemplates());
    ASSERT_EQ(app.model().templatesStore().userTemplates().size(), 2);
    // Its state as the list and the session's own answer both give it: a
    // row left without one reads as still recording.
    const QString bare = app.plantSession(QJsonObject{{u"title"_s, u"Planlegging"_s},
                                                      {u"created_at"_s, u"2025-01-06T09:30:00Z"_s},
                                                      {u"state"_s, u"ready_to_generate"_s},
                                                      {u"inputs"_s, QJsonArray{QJsonObject{{u"status"_s, u"transcribed"_s}}}}})
                             .value(u"id"_s)
                             .toString();
    // This session has a note from one of the templates, and that alone decides that its window
    // opens on the note and not on the compose pane.
    const QString noted =
        app.plantSession(
               QJsonObject{{u"title"_s, u"Ukemøte"_s},
                           {u"created_at"_s, u"2025-01-07T09:30:00Z"_s},
                           {u"inputs"_s, QJsonArray{QJsonObject{{u"status"_s, u"completed"_s}}}},
                           {u"notes"_s, QJsonArray{QJsonObject{{u"user_template_id"_s, u"t-1"_s},
                                                               {u"draft_content"_s, u"# Referat\n\nAlt gikk bra."_s}}}}})
            .value(u"id"_s)
            .toString();
    OrvaneApplication application(app.model(), app.rig->defaults, sessionWindowOptions());
    ASSERT_TRUE(application.isValid());
    const QList<test::ViewShotSize> sizes = sessionWindowSizes();

    // No note yet: the compose pane with the user's note types, under the
    // window's toolbar, whose transcript button opens the pane's transcript.
    application.openSession(bare);
    QQuickWindow* composing = application.sessionWindow(bare);
    ASSERT_TRUE(composing);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(composing));
    auto* viewer = composing->property("viewer").value<SessionViewerWindow*>();
    // The window has two models: viewer decides which surface is shown, and sessionCompose holds
    // the compose model while there is no note.
    auto* holder = composing->property("sessionCompose").value<SessionWindowCompose*>();
    ASSERT_TRUE(viewer && holder);
    ASSERT_TRUE(waitUntil([&] { return shownNamed(*composing, u"composeDetail"_s) != nullptr; }, 20s));
    EXPECT_EQ(viewer->detailSurface(), u"compose"_s);
    EXPECT_TRUE(waitUntil([&] { return shownText(*composing, u"Referat"_s) != nullptr; }));
    // The two surfaces exclude each other, so each check that one is shown is paired with a check
    // that the other is absent.
    EXPECT_EQ(shownNamed(*composing, u"noteDetail"_s), nullptr);
    EXPECT_TRUE(shownNamed(*composing, u"detailToolbar"_s));
    EXPECT_EQ(shownNamed(*composing, u"moreMenuButton"_s), nullptr);
    ASSERT_TRUE(waitUntil([&] { return shownNamed(*composing, u"transcriptToggle"_s) != nullptr; }));
    test::writeViewShots(*composing, u"session-window-compose"_s, sizes);
    clickOn(*composing, shownNamed(*composing, u"transcriptToggle"_s));
    ASSERT_TRUE(waitUntil([&] { return shownNamed(*composing, u"transcriptPanel"_s) != nullptr; }));
    EXPECT_EQ(viewer->toolbar().transcriptHelp(), u"Skjul transkript"_s);
    test::writeViewShots(*composing, u"session-window-compose-transcript"_s, sizes);
    clickOn(*composing, shownNamed(*composing, u"transcriptToggle"_s));
    // The transcript is closed again, so the part that follows starts from the plain compose pane.
    ASSERT_TRUE(waitUntil([&] { return shownNamed(*composing, u"transcriptPanel"_s) == nullptr; }));

    // A reload hands the same pane the newer copy of its session.
    SessionComposeModel* compose = holder->compose();
    ASSERT_TRUE(compose);
    runTask(app.model().client().renameSession(bare, u"Planlegging av budsjett"_s));
    // The rename went straight to the back-end, so the window knows nothing of it yet. Raising the
    // revision by one is what makes it load the session again.
    app.model().setSessionsRevision(app.model().sessionsRevision() + 1);
    ASSERT_TRUE(waitUntil([&] { return composing->title() == u"Planlegging av budsjett"_s; }, 20s));
    // The same pointer means that the pane was kept and handed the new copy. A new model here
    // would drop whatever the user had begun to choose.
    EXPECT_EQ(holder->compose(), compose);
    EXPECT_EQ(compose->session().title, std::optional<QString>(u"Planlegging av budsjett"_s));

    // A note added elsewhere: the next reload turns the window to the note.
    const QString added =
        runTask(app.model().notesStore().addNoteFromTemplate(bare, app.model().templatesStore().userTemplates().first(), {}));
    // An empty id would mean that no note was made, and the wait below would then run its full
    // time for nothing.
    ASSERT_FALSE(added.isEmpty());
    app.model().setSessionsRevision(app.model().sessionsRevision() + 1);
    ASSERT_TRUE(waitUntil([&] { return shownNamed(*composing, u"noteDetail"_s) != nullptr; }, 20s));
    EXPECT_EQ(viewer->detailSurface(), u"note"_s);
    // The holder lets go of the compose model when the note takes over, so the pointer kept above
    // must not be used from here on.
    EXPECT_EQ(holder->compose(), nullptr);
    EXPECT_EQ(shownNamed(*composing, u"composeDetail"_s), nullptr);
    EXPECT_TRUE(shownNamed(*composing, u"detailToolbar"_s));
    EXPECT_TRUE(waitUntil([&] { return shownNamed(*composing, u"moreMenuButton"_s) != nullptr; }));

    // A note: the note detail under the window's toolbar.
    application.openSession(noted);
    QQuickWindow* noting = application.sessionWindow(noted);
    ASSERT_TRUE(noting);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(noting));
    // The window must be active before the menu is opened and Escape is sent further down, and the
    // first session's window is still open beside it.
    noting->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(noting));
    ASSERT_TRUE(waitUntil([&] { return shownNamed(*noting, u"noteDetail"_s) != nullptr; }, 20s));
    ASSERT_TRUE(waitUntil([&] { return shownNamed(*noting, u"moreMenuButton"_s) != nullptr; }, 20s));
    EXPECT_TRUE(shownNamed(*noting, u"detailToolbar"_s));
    EXPECT_EQ(shownNamed(*noting, u"composeDetail"_s), nullptr);
    auto* viewerOfNote = noting->property("viewer").value<SessionViewerWindow*>();
    ASSERT_TRUE(viewerOfNote && viewerOfNote->pane());
    ASSERT_TRUE(
        waitUntil([&] { return viewerOfNote->pane()->content()->bodyKind() == NoteDetailContent::BodyKind::Document; }, 20s));
    auto* notingHolder = noting->property("sessionCompose").value<SessionWindowCompose*>();
    ASSERT_TRUE(notingHolder);
    EXPECT_EQ(notingHolder->compose(), nullptr);

    // "Nytt notat fra mal…" of the toolbar's menu opens the add-note sheet
    // over the window, with the user's templates; Escape closes it.
    clickOn(*noting, shownNamed(*noting, u"moreMenuButton"_s));
    ASSERT_TRUE(waitUntil([&] { return shownText(*noting, u"Nytt notat fra mal…"_s) != nullptr; }));
    clickOn(*noting, shownText(*noting, u"Nytt notat fra mal…"_s));
    // Read straight after the press: the menu entry sets the pane's flag at once, while the sheet
    // itself is waited for.
    EXPECT_TRUE(viewerOfNote->pane()->showAddNoteSheet());
    ASSERT_TRUE(waitUntil([&] { return shownNamed(*noting, u"sheetTemplate:Oppgaver"_s) != nullptr; }));
    test::writeViewShots(*noting, u"session-window-add-note"_s, sizes);
    QTest::keyClick(noting, Qt::Key_Escape);
    // The flag and the drawn sheet are waited for apart, as the item can still be visible for a
    // while after the model has closed it.
    EXPECT_TRUE(waitUntil([&] { return !viewerOfNote->pane()->showAddNoteSheet(); }));
    EXPECT_TRUE(waitUntil([&] { return shownNamed(*noting, u"sheetTemplate:Oppgaver"_s) == nullptr; }));
}

// The main window on its notes section, active.
QQuickWindow* openOnNotes(test::SignedInApp& app, OrvaneApplication& application)
{
    // The section is chosen before the window is opened, so it comes up on the notes and needs no
    // press in the sidebar.
    app.model().setMainWindowSection(MainSidebarItem::notes);
    application.opener().openMain(OrvaneApplication::mainWindowID);
    QQuickWindow* window = application.window(OrvaneApplication::mainWindowID);
    // EXPECT stands here because ASSERT can be used only in functions that return nothing. The
    // null return after it passes the failure on, and the callers assert on it.
    EXPECT_TRUE(window);
    if (!window)
        return nullptr;
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
    window->requestActivate();
    EXPECT_TRUE(QTest::qWaitForWindowActive(window));
    return window;
}

// The main window's one note pane, handed the next session by a click on
// its row: a title typed a moment before the click is saved on the session
// it was typed for, before the pane shows the next one.
TEST(NoteDetailMainWindowTest, ATitleTypedJustBeforeAnotherRowIsClickedIsSaved)
{
    test::applyViewScheme(test::ViewScheme::light);
    test::SignedInApp app;
    // Plants a session with a finished recording and a draft, so a press on its row shows a
    // document with a title field. Gives back the id that the peer assigned.
    const auto noted = [&](const QString& title, const QString& created) {
        return app
            .plantSession(QJsonObject{{u"title"_s, title},
                                      {u"created_at"_s, created},
                                      {u"inputs"_s, QJsonArray{QJsonObject{{u"status"_s, u"completed"_s}}}},
                                      {u"notes"_s, QJsonArray{QJsonObject{{u"draft_content"_s, u"# Referat\n\nAlt gikk bra."_s}}}}})
            .value(u"id"_s)
            .toString();
    };
    const QString first = noted(u"Ukemøte"_s, u"2025-01-07T09:30:00Z"_s);
    const QString second = noted(u"Styremøte"_s, u"2025-01-06T09:30:00Z"_s);
    OrvaneApplication application(app.model(), app.rig->defaults, sessionWindowOptions());
    ASSERT_TRUE(application.isValid());
    QQuickWindow* window = openOnNotes(app, application);
    ASSERT_TRUE(window);
    // One pane serves both sessions, so the reference stays good over the change of row, and what
    // it shows is told by its session id.
    NoteDetailPane& pane = *application.pages().noteDetail();

    QQuickItem* firstRow = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (firstRow = shownText(*window, u"Ukemøte"_s)) != nullptr; }, 20s));
    clickOn(*window, firstRow);
    // Both conditions are needed: the id changes first, and the title field is not settled until
    // the note's document is in.
    ASSERT_TRUE(waitUntil(
        [&] { return pane.sessionID() == first && pane.content()->bodyKind() == NoteDetailContent::BodyKind::Document; }, 20s));
    QQuickItem* title = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (title = shownNamed(*window, u"titleField"_s)) != nullptr; }));
    // The second row is found before the typing, so that nothing but the press itself comes
    // between the last key and the change of session.
    QQuickItem* secondRow = shownText(*window, u"Styremøte"_s);
    ASSERT_TRUE(secondRow);

    clickOn(*window, title);
    ASSERT_TRUE(waitUntil([&] { return title->hasActiveFocus(); }));
    QTest::keyClick(window, Qt::Key_End);
    // Each character is sent as a key with its text. For m the code is that of the capital M while
    // the text stays m, since Qt's letter keys have the values of capital letters; the space is
    // given its key by name.
    for (const QChar c : u" med kunden"_s) {
        const Qt::Key code = c == u' ' ? Qt::Key_Space : Qt::Key(c.toUpper().unicode());
        QTest::sendKeyEvent(QTest::Press, window, code, QString(c), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, window, code, QString(c), Qt::NoModifier);
    }
    // Pressed with no wait and with no Tab before it, so no rest in typing has passed and the save
    // has to come from leaving the session.
    clickOn(*window, secondRow);
    ASSERT_TRUE(waitUntil([&] { return pane.sessionID() == second; }));
    // The stored title is printed on failure, which tells a title that was never saved from one
    // that was cut short.
    EXPECT_TRUE(waitUntil([&] { return app.session(first).value(u"title"_s).toString() == u"Ukemøte med kunden"_s; }, 20s))
        << app.session(first).value(u"title"_s).toString().toStdString();
    // The other half of the rule: the typed words must not end up on the session that the pane
    // went on to.
    EXPECT_EQ(app.session(second).value(u"title"_s).toString(), u"Styremøte"_s);
    EXPECT_EQ(pane.header()->titleDraft(), u"Styremøte"_s);
}

// The main window's detail toolbar stays over either pane: a session
// without a note shows its transcript button there, one with a note its
// note commands, and back again as the rows are picked.
TEST(NoteDetailMainWindowTest, TheToolbarStaysAboveTheComposePaneAndTheNote)
{
    test::applyViewScheme(test::ViewScheme::light);
    test::SignedInApp app;
    // The transcript of this session has one line, whose text is what the test looks for to tell
    // whether the transcript is open.
    const QString bare =
        app.plantSession(QJsonObject{{u"title"_s, u"Planlegging"_s},
                                     {u"created_at"_s, u"2025-01-07T09:30:00Z"_s},
                                     {u"inputs"_s, QJsonArray{QJsonObject{
                                                       {u"status"_s, u"transcribed"_s},
                                                       {u"transcript"_s, QJsonArray{QJsonObject{
                                                                             {u"id"_s, u"s-1"_s}, {u"text"_s, u"Vi planlegger."_s}}}}}}}})
            .value(u"id"_s)
            .toString();
    app.plantSession(QJsonObject{{u"title"_s, u"Ukemøte"_s},
                                 {u"created_at"_s, u"2025-01-06T09:30:00Z"_s},
                                 {u"inputs"_s, QJsonArray{QJsonObject{{u"status"_s, u"completed"_s}}}},
                                 {u"notes"_s, QJsonArray{QJsonObject{{u"draft_content"_s, u"# Referat\n\nAlt gikk bra."_s}}}}});
    OrvaneApplication application(app.model(), app.rig->defaults, sessionWindowOptions());
    ASSERT_TRUE(application.isValid());
    QQuickWindow* window = openOnNotes(app, application);
    ASSERT_TRUE(window);
    // Taken once and used over all the changes of row: the toolbar's model stays, and its snapshot
    // follows the pane that is shown.
    SessionDetailToolbarModel& toolbar = *application.pages().detailToolbar();

    // Finds the row anew each time by its title. As in clickOn, a failed ASSERT leaves only this
    // closure, and the checks after the call then report what is missing.
    const auto pick = [&](const QString& title) {
        QQuickItem* row = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (row = shownText(*window, title)) != nullptr; }, 20s));
        clickOn(*window, row);
    };
    // The second round comes to the compose pane from a note, where the first came from a window
    // with nothing picked, so both directions of the change are covered.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        pick(u"Planlegging"_s);
        ASSERT_TRUE(waitUntil([&] { return shownNamed(*window, u"composeDetail"_s) != nullptr; }, 20s));
        EXPECT_TRUE(shownNamed(*window, u"detailToolbar"_s));
        ASSERT_TRUE(waitUntil([&] { return toolbar.snapshot().kind == SessionDetailToolbarModel::Kind::compose; }));
        EXPECT_EQ(shownNamed(*window, u"moreMenuButton"_s), nullptr);
        ASSERT_TRUE(waitUntil([&] { return shownNamed(*window, u"transcriptToggle"_s) != nullptr; }));
        // Pressed where the toolbar has laid it out by its next frame.
        QSignalSpy drawn(window, &QQuickWindow::frameSwapped);
        // A window with nothing to redraw makes no frame, so one is asked for. The wait ends after
        // two seconds at the latest, and the press follows either way.
        window->update();
        drawn.wait(2000);
        clickOn(*window, shownNamed(*window, u"transcriptToggle"_s));
        ASSERT_TRUE(waitUntil([&] { return shownText(*window, u"Vi planlegger."_s) != nullptr; }, 20s))
            << toolbar.transcriptHelp().toStdString();
        // Ties the text on screen to its session: the compose model has to hold the picked
        // session.
        EXPECT_EQ(application.pages().compose()->sessionID(), bare);
        clickOn(*window, shownNamed(*window, u"transcriptToggle"_s));
        // Closed again, so the next round starts with the transcript hidden and its first press
        // opens it.
        ASSERT_TRUE(waitUntil([&] { return shownText(*window, u"Vi planlegger."_s) == nullptr; }));

        pick(u"Ukemøte"_s);
        ASSERT_TRUE(waitUntil([&] { return shownNamed(*window, u"composeDetail"_s) == nullptr; }, 20s));
        ASSERT_TRUE(waitUntil([&] { return toolbar.snapshot().kind == SessionDetailToolbarModel::Kind::note; }));
        EXPECT_TRUE(waitUntil([&] { return shownNamed(*window, u"moreMenuButton"_s) != nullptr; }));
    }
    pick(u"Planlegging"_s);
    ASSERT_TRUE(waitUntil([&] { return shownNamed(*window, u"transcriptToggle"_s) != nullptr; }, 20s));
    // Opened through the model this time and not by the button, which shows that the view follows
    // the model as well as the other way about.
    application.pages().compose()->transcript()->setShown(true);
    ASSERT_TRUE(waitUntil([&] { return shownText(*window, u"Vi planlegger."_s) != nullptr; }, 20s));
    test::writeViewShots(*window, u"main-window-compose-toolbar"_s, {{u"default"_s, QSize(1100, 700)}, test::largeWindow});
}

} // namespace
} // namespace orvane

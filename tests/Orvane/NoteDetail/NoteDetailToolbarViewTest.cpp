/*
 * Drives the toolbar of a note pane in a real window and checks what reaches the screen, the disk
 * and the back-end. The fixture's show() gives its toolbar model to the pane, builds a
 * ToolbarWindow over both and returns it only once the loaded note has enabled the status menu.
 * Tests then look items up by object name or drawn text, click them and poll with waitUntil,
 * because menus, requests and files finish later on the event loop. Results are read from the
 * pane's models, from written files and from the rig, which records save dialogs and requests.
 */
#include "NoteDetail/NoteDetailPane.h"
#include "NoteDetail/NoteDetailReferences.h"
#include "NoteDetail/SessionDetailToolbarModel.h"

#include "NoteDetailRig.h"
#include "NoteDetailWindow.h"
#include "support/AccessibilityBus.h"
#include "support/FileDialogDriver.h"
#include "support/ViewShots.h"

#include <QFile>
#include <QProcess>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>

// A statically linked QML plugin is registered only if something refers to it. Without these lines
// the imports in the window's QML text could fail at run time, although the program still builds
// and links.
Q_IMPORT_QML_PLUGIN(OrvaneDesignPlugin)
Q_IMPORT_QML_PLUGIN(Orvane_MarkdownPlugin)
Q_IMPORT_QML_PLUGIN(Orvane_FormsPlugin)
Q_IMPORT_QML_PLUGIN(Orvane_NoteDetailPlugin)
Q_IMPORT_QML_PLUGIN(Orvane_TrayPlugin)

using namespace Qt::StringLiterals;

namespace orvane {
namespace {

using test::waitUntil;

// The toolbar above the pane, as a window that shows a session places
// them, driven with the pointer.
class ToolbarWindow : public test::NoteDetailWindow {
public:
    // The pairs after the QML text supply its names paneObject and toolbarObject as plain
    // pointers, so the pane and the toolbar have to outlive the window. The bar takes the
    // toolbar's implicit height plus 16, and the pane view gets the rest.
    ToolbarWindow(NoteDetailPane& pane, SessionDetailToolbarModel& toolbar)
        : NoteDetailWindow("import QtQuick\nimport OrvaneDesign\nimport Orvane.NoteDetail\n"
                           "Window { width: 900; height: 700; visible: true; title: \"Notat\"\n"
                           "  color: OrvaneColor.background\n"
                           "  Item { id: bar; width: parent.width; height: content.implicitHeight + 16\n"
                           "    SessionDetailToolbarContent { id: content; objectName: \"toolbarContent\"\n"
                           "      anchors.right: parent.right; anchors.rightMargin: 12\n"
                           "      anchors.verticalCenter: parent.verticalCenter; toolbar: toolbarObject } }\n"
                           "  NoteDetailPaneView { anchors.top: bar.bottom; anchors.left: parent.left\n"
                           "    anchors.right: parent.right; anchors.bottom: parent.bottom; pane: paneObject } }",
                           {{u"paneObject"_s, &pane}, {u"toolbarObject"_s, &toolbar}})
    {
    }

    // The first visible item that matches, once there is one.
    template <typename Matches>
    QQuickItem* shownWhere(Matches matches) const
    {
        // Stays null when the wait runs out, and the result of the wait is dropped, so a caller
        // learns of a missing item only from the null pointer.
        QQuickItem* found = nullptr;
        (void)waitUntil([&] {
            // The items are listed anew on each poll, so one that appears during the wait, such as
            // a button of a dialog just opening, is still found.
            for (QQuickItem* item : items()) {
                // An item can count as visible before it has been laid out. The width keeps out
                // such an item, which would give a click no area to hit.
                if (item->isVisible() && item->width() > 0 && matches(item)) {
                    found = item;
                    return true;
                }
            }
            return false;
        });
        return found;
    }

    // Looks up by QML objectName, which does not change with the language or the status shown,
    // unlike the text that buttonShown() compares.
    QQuickItem* shown(const QString& name) const
    {
        return shownWhere([&](QQuickItem* item) { return item->objectName() == name; });
    }

    QQuickItem* buttonShown(const QString& text) const
    {
        // The class is tested by name, which needs no private Qt header, and covers the types
        // derived from the abstract button. The text has to match in full, so "Slett" does not
        // find a button that reads "Slett notat".
        return shownWhere([&](QQuickItem* item) {
            return item->inherits("QQuickAbstractButton") && item->property("text").toString() == text;
        });
    }

    bool showsText(const QString& text) const
    {
        // A false answer comes only after the whole wait has run out, so this suits texts that are
        // expected to appear; checking that one is absent would cost the full timeout.
        return shownWhere([&](QQuickItem* item) {
                   return item->inherits("QQuickText") && item->property("text").toString() == text;
               }) != nullptr;
    }

    // A popup menu with that object name, once it has opened and been drawn
    // where it stays: a menu moves to fit the window after it opens.
    bool menuOpened(const char* name) const
    {
        // A popup is a QObject but not an item, so items() cannot list it and it is looked up
        // among the window's children. The lookup is done once, before the wait, so the menu
        // object has to exist already, opened or not.
        QObject* menu = window->findChild<QObject*>(QLatin1String(name));
        return menu && waitUntil([&] { return menu->property("opened").toBool(); }) && !test::settledFrame(*window).isNull();
    }

    bool menuClosed(const char* name) const
    {
        QObject* menu = window->findChild<QObject*>(QLatin1String(name));
        // Waits on "visible" and not on "opened": a popup stops being opened as soon as its exit
        // transition starts, but stays visible until that has run, and until then it could still
        // take a click.
        return menu && waitUntil([&] { return !menu->property("visible").toBool(); });
    }

    void press(QQuickItem* item) const
    {
        // A fatal assertion returns only from the function it stands in. After a null item the
        // caller runs on, which is why chooseMore() asserts the state of the menu after its
        // presses.
        ASSERT_NE(item, nullptr);
        click(item);
    }

    // "Mer", then the entry with that name; an entry of the export submenu
    // goes through "Eksporter…" first. With a view name, the open menus are
    // photographed before the choice.
    void chooseMore(const QString& entry, const QString& shot = {}) const
    {
        // The menu has to be open before the entry is looked up, since shown() accepts visible
        // items only.
        press(shown(u"moreMenuButton"_s));
        ASSERT_TRUE(menuOpened("moreMenu"));
        // The prefix of the object name decides the route: "exportPDFItem" starts with "export"
        // and goes through the submenu, while "deleteNoteItem" is pressed in the first menu
        // directly. A new entry named with that prefix has to sit in the submenu.
        if (entry.startsWith(u"export")) {
            press(shown(u"exportItem"_s));
            ASSERT_TRUE(menuOpened("exportMenu"));
        }
        // Taken here because the next press closes the menus.
        if (!shot.isEmpty())
            test::writeViewShots(*window, shot, {test::smallWindow});
        press(shown(entry));
        // Waiting for the menu to go lets the next press land on the window and not on a popup
        // that is still closing.
        ASSERT_TRUE(menuClosed("moreMenu"));
    }
};

QString pdfText(const QString& path)
{
    // The last argument "-" makes the tool write the text to its standard output, so no second
    // file is needed, and the encoding is fixed so that letters such as "ø" survive the
    // comparison.
    QProcess pdftotext;
    pdftotext.start(u"pdftotext"_s, {u"-enc"_s, u"UTF-8"_s, path, u"-"_s});
    // The wait also fails when the program could not be started, so a machine without the tool
    // ends here as well as one where the file is unreadable.
    if (!pdftotext.waitForFinished(20'000) || pdftotext.exitCode() != 0) {
        // A non-fatal failure, since a fatal assertion cannot stand in a function that returns a
        // value. The caller goes on with an empty string.
        ADD_FAILURE() << "pdftotext could not read " << path.toStdString() << ": "
                      << pdftotext.readAllStandardError().toStdString();
        return QString();
    }
    return QString::fromUtf8(pdftotext.readAllStandardOutput());
}

QByteArray contents(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened reads as empty. A check that something is absent would pass on
    // that, so a caller should first check for text that has to be there.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Holds what outlasts the pane and window of a test. Those two are locals of the test body, the
// view declared after the pane, so the window goes first, then the pane, and only then the toolbar
// and the rig they refer to.
class NoteDetailToolbarViewTest : public testing::Test {
protected:
    // Runs before the test body makes its window, so the first frame is already drawn in the light
    // scheme.
    NoteDetailToolbarViewTest() { test::applyViewScheme(test::ViewScheme::light); }

    // The pane under the toolbar in a window, once its note has loaded;
    // none when the window could not be made.
    std::unique_ptr<ToolbarWindow> show(NoteDetailPane& pane)
    {
        // The pane gets the toolbar before the window is built, because the wait below reads the
        // pane's state out of that same model.
        pane.setToolbar(&toolbar);
        auto view = std::make_unique<ToolbarWindow>(pane, toolbar);
        // The null check comes first, so a window that could not be made returns at once and does
        // not wait for a note. Callers have to assert the result before they use it.
        if (!view->window || !waitUntil([&] { return toolbar.snapshot().noteIsReady && toolbar.statusMenuEnabled(); }))
            return nullptr;
        return view;
    }

    // Declared before the toolbar and therefore destroyed after it. A pane takes its services from
    // here and has to be gone by then.
    test::NoteDetailRig rig;
    SessionDetailToolbarModel toolbar;
    QTemporaryDir folder;
};

// Runs both exports twice, first into a writable folder and then into a read-only one. The rig
// answers the save dialog, so the test picks the path by setting saveAnswer before each choice in
// the menu.
TEST_F(NoteDetailToolbarViewTest, ExportsFromTheToolbarWriteThePDFAndTheMarkdownOrShowTheFailure)
{
    const auto planted = rig.plantCitedSession();
    NoteDetailPane pane(rig.services(), rig.item(planted));
    const auto view = show(pane);
    ASSERT_TRUE(view);
    EXPECT_TRUE(view->buttonShown(u"Transkript"_s));
    EXPECT_TRUE(view->buttonShown(u"Kilder"_s));
    EXPECT_TRUE(view->buttonShown(u"Del…"_s));
    // The status button shows the name of the note's status; the status test expects "Utkast" here
    // after its change.
    EXPECT_TRUE(view->buttonShown(u"Ferdigstilt"_s));
    test::writeViewShots(*view->window, u"notedetail-toolbar"_s);

    // The PDF is the back-end's, and a reader finds the note in it.
    const QString pdf = folder.filePath(u"Referat.pdf"_s);
    rig.saveAnswer = QUrl::fromLocalFile(pdf);
    view->chooseMore(u"exportPDFItem"_s, u"notedetail-toolbar-export"_s);
    // The file can exist while the export is still under way, so the flag has to be down too
    // before the PDF is read.
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(pdf) && !pane.actions()->exportingPDF(); }));
    // Each record holds the proposed file name and then the dialog's title. The extra parentheses
    // keep the commas inside the braces from splitting the macro's arguments.
    EXPECT_EQ(rig.saveDialogs.last(), (QStringList{u"dravik-Referat.pdf"_s, u"Lagre notatet som PDF"_s}));
    const QString text = pdfText(pdf);
    EXPECT_TRUE(text.contains(u"# Møtenotat"_s)) << text.toStdString();
    EXPECT_TRUE(text.contains(u"Vi ble enige om budsjettet for neste år."_s)) << text.toStdString();

    // The Markdown is the note's, without its citation markup.
    const QString markdown = folder.filePath(u"Referat.md"_s);
    // Another file name than the PDF's, so the wait for the file cannot be met by the export
    // before it.
    rig.saveAnswer = QUrl::fromLocalFile(markdown);
    view->chooseMore(u"exportMarkdownItem"_s);
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(markdown); }));
    EXPECT_EQ(rig.saveDialogs.last(), (QStringList{u"dravik-Referat.md"_s, u"Lagre notatet som Markdown"_s}));
    const QByteArray written = contents(markdown);
    // The line break straight after the sentence shows that nothing of the citation is left at its
    // end, neither a number nor a space.
    EXPECT_TRUE(written.startsWith("# Møtenotat\n\nVi ble enige om budsjettet for neste år.\n")) << written.toStdString();
    EXPECT_FALSE(written.contains("<cite"));

    // Into a folder nobody may write: the pane says so under its header.
    test::ReadOnlyFolder readOnly;
    // The export has to get as far as writing for this error to appear, so the answer is a path
    // and not a cancelled dialog.
    rig.saveAnswer = readOnly.file(u"Referat.pdf"_s);
    view->chooseMore(u"exportPDFItem"_s);
    EXPECT_TRUE(view->showsText(u"PDF-eksport feilet"_s));
    rig.saveAnswer = readOnly.file(u"Referat.md"_s);
    view->chooseMore(u"exportMarkdownItem"_s);
    EXPECT_TRUE(view->showsText(u"Kunne ikke lagre filen"_s));
    test::writeViewShots(*view->window, u"notedetail-export-failed"_s, {test::smallWindow});
}

// Takes the same exports through the dialog the window itself opens, and reads the files back from
// the documents folder of a temporary home.
TEST_F(NoteDetailToolbarViewTest, ExportsAreSavedWhereTheSaveDialogSays)
{
    // Declared first, so the home is in place before the pane and the dialog exist and is taken
    // down after them.
    test::ScopedHome home;
    const auto planted = rig.plantCitedSession();
    NoteDetailPane::Services services = rig.services();
    // Without this service the rig no longer answers for the user and the pane opens a save
    // dialog, which the driver below can operate.
    services.chooseSaveFile = nullptr;
    NoteDetailPane pane(services, rig.item(planted));
    const auto view = show(pane);
    ASSERT_TRUE(view);
    test::FileDialogDriver dialog(*view->window);

    // The Markdown under a name typed into the dialog, confirmed with Enter
    // in the field and then "Lagre".
    view->chooseMore(u"exportMarkdownItem"_s);
    ASSERT_TRUE(dialog.opened());
    EXPECT_EQ(dialog.title(), u"Lagre notatet som Markdown"_s);
    // The proposal is the same name that the rig records in the test above, so both ways of asking
    // get it from the pane.
    EXPECT_EQ(dialog.fileName(), u"dravik-Referat.md"_s);
    EXPECT_EQ(dialog.buttonTexts(), (QStringList{u"Lagre"_s, u"Avbryt"_s}));
    test::writeViewShots(*view->window, u"notedetail-export-dialog"_s, {test::smallWindow});
    dialog.typeFileName(u"Referat fra styremøtet.md"_s);
    ASSERT_TRUE(dialog.press(u"Lagre"_s));
    ASSERT_TRUE(dialog.closed());
    // Only a name was typed and no folder, so the file is expected in the folder the dialog opened
    // at.
    const QString markdown = home.documentsFile(u"Referat fra styremøtet.md"_s);
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(markdown); }));
    EXPECT_TRUE(contents(markdown).startsWith("# Møtenotat\n\nVi ble enige om budsjettet for neste år.\n"));

    // The PDF under the name the dialog proposes.
    view->chooseMore(u"exportPDFItem"_s);
    ASSERT_TRUE(dialog.opened());
    EXPECT_EQ(dialog.title(), u"Lagre notatet som PDF"_s);
    EXPECT_EQ(dialog.fileName(), u"dravik-Referat.pdf"_s);
    ASSERT_TRUE(dialog.press(u"Lagre"_s));
    ASSERT_TRUE(dialog.closed());
    const QString pdf = home.documentsFile(u"dravik-Referat.pdf"_s);
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(pdf) && !pane.actions()->exportingPDF(); }));
    EXPECT_TRUE(pdfText(pdf).contains(u"Vi ble enige om budsjettet for neste år."_s));
    // An earlier error would still be readable here, so an empty text covers both exports of this
    // test.
    EXPECT_EQ(pane.actions()->exportErrorText(), QString());

    // Cancelled, a PDF export ends without a request.
    const QString pdfRequest = u"GET /api/notes/%1/export-pdf"_s.arg(planted.notes.first());
    // The export above has already asked for this PDF. The count is therefore compared with its
    // value before the dialog opens, not with zero.
    const qsizetype exports = rig.requestCount(pdfRequest);
    view->chooseMore(u"exportPDFItem"_s);
    ASSERT_TRUE(dialog.opened());
    ASSERT_TRUE(dialog.press(u"Avbryt"_s));
    // The cancelled export has to lower its flag as a finished one does; if it stayed up, the pane
    // would go on counting as exporting.
    ASSERT_TRUE(waitUntil([&] { return !pane.actions()->exportingPDF(); }));
    EXPECT_EQ(rig.requestCount(pdfRequest), exports);
}

// Chooses a status in the menu and follows it both ways: to the stored note at the peer, then back
// to the text of the button.
TEST_F(NoteDetailToolbarViewTest, TheStatusMenuSetsTheStatusAtTheBackEnd)
{
    const auto planted = rig.plantCitedSession();
    NoteDetailPane pane(rig.services(), rig.item(planted));
    const auto view = show(pane);
    ASSERT_TRUE(view);

    view->press(view->shown(u"statusMenuButton"_s));
    ASSERT_TRUE(view->menuOpened("statusMenu"));
    EXPECT_TRUE(view->showsText(u"Endre status"_s));
    test::writeViewShots(*view->window, u"notedetail-toolbar-status"_s, {test::smallWindow});
    // The entries are named "status:" followed by the value that is stored, so "status:draft" has
    // to end up as "draft" in the note.
    view->press(view->shown(u"status:draft"_s));
    // Reads the note stored at the peer, not the toolbar, so the change counts only once the
    // request has been handled.
    ASSERT_TRUE(waitUntil([&] {
        return rig.peer.find(u"notes"_s, planted.notes.first()).value(QLatin1String("status")).toString() == u"draft"_s;
    }));
    // The reloaded note brings its new status to the toolbar.
    EXPECT_TRUE(view->buttonShown(u"Utkast"_s));

    // "Del…" opens the host's share popover.
    QQuickItem* content = view->shown(u"toolbarContent"_s);
    ASSERT_TRUE(content);
    view->press(view->buttonShown(u"Del…"_s));
    // The flag is a property of the QML item, so it is read by name; a misspelt name would read as
    // false and let the wait run out.
    EXPECT_TRUE(waitUntil([&] { return content->property("showsSharePanel").toBool(); }));
}

// Walks the window with Tab and collects where the focus lands, then works one of the toggles with
// both confirming keys.
TEST_F(NoteDetailToolbarViewTest, TabReachesEveryControlOfTheToolbar)
{
    const auto planted = rig.plantCitedSession();
    NoteDetailPane pane(rig.services(), rig.item(planted));
    const auto view = show(pane);
    ASSERT_TRUE(view);
    // Key events reach a focused item only in the active window, so the window has to be active
    // before the first Tab.
    view->window->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view->window.get()));

    QStringList reached;
    // Thirty presses are an upper bound and not the number of stops. The focus chain wraps around,
    // so extra presses only record names a second time; the order of the names is not checked.
    for (int press = 0; press < 30; ++press) {
        QTest::keyClick(view->window.get(), Qt::Key_Tab);
        if (QQuickItem* focused = view->window->activeFocusItem())
            reached.append(focused->objectName());
    }
    for (const QString& control :
         {u"transcriptToggle"_s, u"sourcesToggle"_s, u"shareButton"_s, u"statusMenuButton"_s, u"moreMenuButton"_s}) {
        SCOPED_TRACE(control.toStdString());
        // On a failure the names that were reached are printed, which shows where the chain went
        // instead.
        EXPECT_TRUE(reached.contains(control)) << reached.join(u' ').toStdString();
    }

    // Return and Enter press the focused "Transkript" as a click does.
    QQuickItem* transcript = nullptr;
    // Goes on from wherever the first walk ended and stops on the button, so the focus arrives
    // there by keyboard.
    for (int press = 0; press < 30 && !transcript; ++press) {
        QTest::keyClick(view->window.get(), Qt::Key_Tab);
        QQuickItem* focused = view->window->activeFocusItem();
        if (focused && focused->objectName() == u"transcriptToggle"_s)
            transcript = focused;
    }
    ASSERT_TRUE(transcript);
    // Asks the pane's model which section is shown, so the checks below do not depend on how far
    // the column has been drawn.
    const auto shown = [&] { return pane.references()->shows(NoteDetailReferences::ReferenceSection::Transcript); };
    const bool before = shown();
    // The focus is put back before each key, so that the second key reaches the button whatever
    // the first toggle did to the focus.
    transcript->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(view->window.get(), Qt::Key_Return);
    EXPECT_TRUE(waitUntil([&] { return shown() != before; }));
    transcript->forceActiveFocus(Qt::TabFocusReason);
    // Return is the key of the main block and Enter that of the keypad; Qt reports them as
    // different keys. The first flips the column away from its state before, the second flips it
    // back.
    QTest::keyClick(view->window.get(), Qt::Key_Enter);
    EXPECT_TRUE(waitUntil([&] { return shown() == before; }));
}

// Deletes first one of two notes and then the whole session, each through the menu and the
// question it opens.
TEST_F(NoteDetailToolbarViewTest, DeletingANoteAndTheSessionAskFirstAndReachTheBackEnd)
{
    const auto planted = rig.peer.plant(QJsonObject{
        {u"title"_s, u"Styremøte"_s},
        {u"notes"_s, QJsonArray{QJsonObject{{u"custom_title"_s, u"Referat"_s}, {u"draft_content"_s, u"En"_s}},
                                QJsonObject{{u"custom_title"_s, u"Oppsummering"_s}, {u"draft_content"_s, u"To"_s}}}}});
    NoteDetailPane pane(rig.services(), rig.item(planted));
    int deleted = 0;
    QObject::connect(&pane, &NoteDetailPane::deleted, [&] { ++deleted; });
    const auto view = show(pane);
    ASSERT_TRUE(view);

    // "Avbryt" keeps the note.
    view->chooseMore(u"deleteNoteItem"_s);
    ASSERT_TRUE(view->showsText(u"Slett bare dette notatet?"_s));
    test::writeViewShots(*view->window, u"notedetail-delete-note"_s);
    view->press(view->buttonShown(u"Avbryt"_s));
    // The count below says something only after the question has closed, since a request could
    // still follow while it is open.
    ASSERT_TRUE(waitUntil([&] { return !pane.actions()->pendingDeleteNote(); }));
    EXPECT_EQ(rig.requestCount(u"DELETE /api/notes/"_s + planted.notes.first()), 0);

    view->chooseMore(u"deleteNoteItem"_s);
    view->press(view->buttonShown(u"Slett"_s));
    // The peer answers with an empty object for a note it no longer has.
    ASSERT_TRUE(waitUntil([&] { return rig.peer.find(u"notes"_s, planted.notes.first()).isEmpty(); }));
    // Two notes were planted so that one is left: with the first gone, the pane has to move its
    // selection to the second.
    ASSERT_TRUE(waitUntil([&] { return pane.selectedNoteID() == planted.notes.at(1); }));
    EXPECT_EQ(rig.revision, 1);
    // The host reloads its row of the session, now with one note.
    auto remaining = planted;
    // Works on a copy, so that planted keeps the ids of both notes. The pane sees the shorter list
    // only through the item it is given next.
    remaining.notes.removeFirst();
    pane.setRecording(rig.item(remaining));

    view->chooseMore(u"deleteSessionItem"_s);
    ASSERT_TRUE(view->showsText(u"Slett dette dokumentet?"_s));
    test::writeViewShots(*view->window, u"notedetail-delete-session"_s);
    view->press(view->buttonShown(u"Slett"_s));
    ASSERT_TRUE(waitUntil([&] { return deleted == 1; }));
    EXPECT_TRUE(rig.peer.find(u"sessions"_s, planted.session).isEmpty());
    // One entry after two deletions: a session that is deleted leaves a trace in the trash, and
    // the count leaves no room for a second one.
    EXPECT_EQ(rig.peer.state().value(QLatin1String("trash")).toArray().size(), 1);
}

// The question holds the keyboard while it is open, asked while the title
// had it: a key typed reaches nothing behind it, Tab goes between its
// buttons, Escape leaves it without deleting. A screen reader reads it as a
// dialog by its question and message.
TEST_F(NoteDetailToolbarViewTest, TheDeleteQuestionsHoldTheKeyboardAndAreReadByTheirQuestion)
{
    using Bus = test::AccessibilityBus;
    const std::unique_ptr<Bus> screenReader = Bus::ofThisProcess();
    const auto planted = rig.peer.plant(QJsonObject{
        {u"title"_s, u"Styremøte"_s},
        {u"notes"_s, QJsonArray{QJsonObject{{u"custom_title"_s, u"Referat"_s}, {u"draft_content"_s, u"En"_s}},
                                QJsonObject{{u"custom_title"_s, u"Oppsummering"_s}, {u"draft_content"_s, u"To"_s}}}}});
    NoteDetailPane pane(rig.services(), rig.item(planted));
    const auto view = show(pane);
    ASSERT_TRUE(view);
    QQuickItem* title = view->shown(u"titleField"_s);
    ASSERT_TRUE(title);

    // The last three members are functions because their answers change: pending() turns false on
    // Escape, and message() is read while the question is open.
    struct Case {
        const char* name;
        std::function<void()> ask;
        QString question;
        std::function<bool()> pending;
        std::function<QString()> message;
    };
    // The questions are raised through the toolbar's actions and not through the menu, since an
    // opening menu would take the focus from the title before the question appears.
    const std::array cases{
        Case{"the note", [&] { toolbar.actions().deleteNote(); }, u"Slett bare dette notatet?"_s,
             [&] { return pane.actions()->pendingDeleteNote(); }, [&] { return pane.actions()->deleteNoteMessage(); }},
        Case{"the document", [&] { toolbar.actions().deleteSession(); }, u"Slett dette dokumentet?"_s,
             [&] { return pane.actions()->pendingDeleteWholeSession(); },
             [&] { return pane.actions()->deleteDocumentMessage(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view->press(title);
        ASSERT_TRUE(waitUntil([&] { return title->hasActiveFocus(); }));
        c.ask();
        // These lookups wait for the question to be drawn, so the focus is checked only once the
        // buttons are there.
        QQuickItem* cancel = view->buttonShown(u"Avbryt"_s);
        QQuickItem* confirm = view->buttonShown(u"Slett"_s);
        ASSERT_TRUE(cancel && confirm);
        EXPECT_FALSE(title->hasActiveFocus());

        QTest::keyClick(view->window.get(), Qt::Key_X);
        // An "x" that slipped through would now stand in the title's draft.
        EXPECT_EQ(pane.header()->titleDraft(), u"Styremøte"_s);
        QTest::keyClick(view->window.get(), Qt::Key_Tab);
        EXPECT_TRUE(cancel->hasActiveFocus() || confirm->hasActiveFocus());
        // The first Tab may land on either button, so the test notes which. If it was "Avbryt",
        // the second Tab has to give "Slett" the focus and take it from "Avbryt"; if it was
        // "Slett", the other way round. A third stop in the chain would fail both checks.
        const bool onCancel = cancel->hasActiveFocus();
        QTest::keyClick(view->window.get(), Qt::Key_Tab);
        EXPECT_EQ(confirm->hasActiveFocus(), onCancel);
        EXPECT_EQ(cancel->hasActiveFocus(), !onCancel);

        const std::optional<Bus::Node> dialog = screenReader->named(c.question, Bus::dialog);
        ASSERT_TRUE(dialog);
        // The message is compared with the pane's own text, so a change of wording needs no change
        // here.
        EXPECT_EQ(screenReader->description(*dialog), c.message());

        QTest::keyClick(view->window.get(), Qt::Key_Escape);
        ASSERT_TRUE(waitUntil([&] { return !c.pending(); }));
        // The dialog also has to leave the accessibility tree, otherwise a screen reader would go
        // on finding a question that is no longer on screen.
        EXPECT_TRUE(waitUntil([&] { return !screenReader->named(c.question, Bus::dialog); }));
    }
    EXPECT_EQ(rig.requestCount(u"DELETE /api/notes/"_s + planted.notes.first()), 0);
    EXPECT_FALSE(rig.peer.find(u"sessions"_s, planted.session).isEmpty());
    // With no PATCH of the session, neither the typed key nor the second question has changed it
    // at the back-end.
    EXPECT_EQ(rig.requestCount(u"PATCH /api/sessions/"_s + planted.session), 0);
    EXPECT_EQ(pane.header()->titleDraft(), u"Styremøte"_s);
}

} // namespace
} // namespace orvane

// The shared file dialog in a real window on the test session's X server:
// the desktop's own dialog asked through a file chooser portal that
// python3-dbusmock plays on the test session's bus; without one, Qt's dialog
// opened, read and answered with the pointer and the keyboard, its colours
// measured on its pixels, and what it says when Qt cannot build it.

#include "OrvaneDesign/Controls/FileChooser.h"
#include "OrvaneDesign/Controls/FileChooserPortal.h"
#include "OrvaneDesign/Controls/FileDialogSupport.h"
#include "OrvaneDesign/Tokens/OrvaneColor.h"
#include "OrvanePlatform/UserDefaults.h"

#include "support/DbusMock.h"
#include "support/FileDialogDriver.h"
#include "support/RunTask.h"
#include "support/ViewShots.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QLibraryInfo>
#include <QLocale>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

using namespace orvane;
using namespace orvane::test;
using namespace Qt::StringLiterals;

namespace {

// A window holding one OrvaneFileDialog and what it answered.
class DialogWindow {
public:
    // Builds the window from the QML below and brings it to the front. When the QML does not load,
    // the errors become a test failure and window stays null, and since a constructor cannot stop
    // the test, the tests assert view.window before they use it.
    explicit DialogWindow(bool saving, const QStringList& importPaths = {})
    {
        // setImportPathList replaces the engine's own list instead of adding to it, so a caller
        // that gives paths must name every place the imports come from. It has to happen before
        // the component is created, which is when the imports are resolved.
        if (!importPaths.isEmpty())
            engine.setImportPathList(importPaths);
        QQmlComponent component(&engine);
        // saving is spliced in as a literal, so the dialog has it from the start. The window's
        // chosen and cancels properties record the two answers, and the alias lets C++ reach the
        // dialog itself.
        component.setData(QByteArray(R"(
import QtQuick
import OrvaneDesign
Window {
    id: window
    width: 900; height: 640; visible: true
    color: OrvaneColor.background
    property url chosen
    property int cancels: 0
    property alias dialog: dialog
    OrvaneFileDialog {
        id: dialog
        anchors.fill: parent
        saving: )") + (saving ? "true" : "false") + R"(
        title: "Lagre notatet som Markdown"
        onChosen: file => window.chosen = file
        onCancelled: window.cancels++
    }
}
)",
                          QUrl(u"qrc:/file-dialog-test.qml"_s));
        window.reset(qobject_cast<QQuickWindow*>(component.create()));
        if (!window) {
            ADD_FAILURE() << component.errorString().toStdString();
            return;
        }
        // Pointer and key events need a window that is on screen and holds the focus, so both are
        // waited for here. A timeout is recorded as a failure but the test goes on.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        window->requestActivate();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    // Calls the dialog's ask by name through the meta-object, with the name wrapped in a QVariant
    // as QML functions without typed parameters expect. The answer comes later, through chosen or
    // cancels, so callers have to wait for it.
    void ask(const QString& proposedName) const
    {
        QMetaObject::invokeMethod(window->property("dialog").value<QObject*>(), "ask", Q_ARG(QVariant, proposedName));
    }
    // Empty as long as nothing is chosen; the tests compare with an empty QString to tell that no
    // file was handed back.
    QString chosenPath() const { return FileDialogSupport::localPath(window->property("chosen").toUrl()); }
    int cancels() const { return window->property("cancels").toInt(); }

    // Declared before window so that it is destroyed after it: members go in reverse order, and
    // the QML objects must not outlive their engine.
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
};

class FileDialogViewTest : public ::testing::Test {
protected:
    FileDialogViewTest()
    {
        // A known scheme to start from; the test that measures both schemes switches it itself.
        applyViewScheme(ViewScheme::light);
        // The folders the dialogs remember go to a store of the test's own.
        UserDefaults::setSharedFilePath(QDir(home.documents()).filePath(u"../defaults.json"_s));
    }

    // Members are built before the constructor's body runs, so the body can already derive the
    // store's path from this home. The ".." puts defaults.json beside the documents folder, where
    // it does not turn up as a row in the dialogs.
    ScopedHome home;
};

// Whether Qt's own dialog is open in the window.
bool styledDialogOpen(QQuickWindow& window)
{
    // Looked up by class name because the type is private to Qt. The object may exist while the
    // dialog is closed, so its opened property has to be true as well.
    const QList<QObject*> objects = window.findChildren<QObject*>();
    return std::any_of(objects.begin(), objects.end(), [](QObject* o) {
        return o->inherits("QQuickFileDialogImpl") && o->property("opened").toBool();
    });
}

TEST_F(FileDialogViewTest, ASaveProposesTheNameInNorwegianAndHandsBackTheTypedOne)
{
    DialogWindow view(true);
    ASSERT_TRUE(view.window);
    FileDialogDriver dialog(*view.window);
    view.ask(u"dravik-Styremøte.md"_s);
    ASSERT_TRUE(dialog.opened());
    EXPECT_EQ(dialog.title(), u"Lagre notatet som Markdown"_s);
    EXPECT_EQ(dialog.fileName(), u"dravik-Styremøte.md"_s);
    EXPECT_EQ(dialog.folder(), home.documents());
    EXPECT_EQ(dialog.buttonTexts(), (QStringList{u"Lagre"_s, u"Avbryt"_s}));
    EXPECT_TRUE(dialog.labelTexts().contains(u"Filnavn"_s)) << dialog.labelTexts().join(u", "_s).toStdString();
    EXPECT_FALSE(dialog.labelTexts().contains(u"File name"_s));
    writeViewShots(*view.window, u"file-dialog-save"_s);

    // The name holds spaces, a dash, an "å" and a "#". In a URL a bare "#" starts the fragment, so
    // a name that was not encoded on its way through chosen would come back cut off at "Sprint ".
    dialog.typeFileName(u"Sprint #4 – å gjøre.md"_s);
    ASSERT_TRUE(dialog.press(u"Lagre"_s));
    ASSERT_TRUE(dialog.closed());
    EXPECT_EQ(view.chosenPath(), home.documentsFile(u"Sprint #4 – å gjøre.md"_s));
    EXPECT_EQ(view.cancels(), 0);

    // Cancelling answers too, and nothing is chosen.
    view.window->setProperty("chosen", QUrl());
    // The window keeps its last answer, which is why chosen was emptied first: otherwise the file
    // of the first save would still be there when the cancel is checked.
    view.ask(u"dravik-Styremøte.md"_s);
    ASSERT_TRUE(dialog.opened());
    ASSERT_TRUE(dialog.press(u"Avbryt"_s));
    ASSERT_TRUE(dialog.closed());
    EXPECT_EQ(view.cancels(), 1);
    EXPECT_EQ(view.chosenPath(), QString());
}

namespace {

// A visible item of the window's own scene (the popups of OrvaneFileDialog
// included) by its object name.
QQuickItem* shownItem(QQuickWindow& window, const QString& objectName)
{
    // Walks the scene breadth first in a list that grows while it is read, so it goes by index: an
    // append may move the elements and leave iterators dangling. isVisible also covers the
    // parents, so an item inside a hidden popup does not count. Null when nothing matches.
    QList<QQuickItem*> all{window.contentItem()};
    for (qsizetype i = 0; i < all.size(); ++i) {
        if (all.at(i)->objectName() == objectName && all.at(i)->isVisible())
            return all.at(i);
        all.append(all.at(i)->childItems());
    }
    return nullptr;
}

// Clicks the middle of the named item once it is shown, and returns false without clicking when it
// does not appear in time.
bool clickShown(QQuickWindow& window, const QString& objectName)
{
    QQuickItem* item = nullptr;
    // The predicate looks the item up afresh on each poll and leaves it in item, so item is not
    // null once the wait succeeds. Waiting for full opacity keeps the click from landing while the
    // item is still fading in.
    if (!QTest::qWaitFor([&] { return (item = shownItem(window, objectName)) && item->opacity() == 1.0; }))
        return false;
    QTest::mouseClick(&window, Qt::LeftButton, {}, item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
    return true;
}

// Replaces a file that is already there, as WriteOnly truncates it. False when the file cannot be
// opened or not all of the content is taken.
bool putFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

} // namespace

TEST_F(FileDialogViewTest, ASaveOverAFileThatIsThereAsksFirstAndGoesBackToTheDialogOnAvbryt)
{
    // The file must be there before the save is confirmed, since its presence is what brings up
    // the question whether to replace it.
    ASSERT_TRUE(putFile(home.documentsFile(u"dravik-Styremøte.md"_s), "# Det som står der fra før\n"));
    DialogWindow view(true);
    ASSERT_TRUE(view.window);
    FileDialogDriver dialog(*view.window);
    view.ask(u"dravik-Styremøte.md"_s);
    ASSERT_TRUE(dialog.opened());
    ASSERT_TRUE(dialog.press(u"Lagre"_s));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownItem(*view.window, u"fileDialogReplaceTitle"_s) != nullptr; }));
    QQuickItem* title = shownItem(*view.window, u"fileDialogReplaceTitle"_s);
    ASSERT_TRUE(title);
    EXPECT_EQ(title->property("text").toString(), u"«dravik-Styremøte.md» finnes allerede"_s);
    // The question is still open, so the dialog must not have handed the path back yet.
    EXPECT_EQ(view.chosenPath(), QString());
    writeViewShots(*view.window, u"file-dialog-replace"_s);

    // "Avbryt" is a second thought, not the end of the save: the dialog is back
    // with the name, and nothing was chosen or cancelled.
    ASSERT_TRUE(clickShown(*view.window, u"fileDialogReplaceCancel"_s));
    ASSERT_TRUE(dialog.opened());
    EXPECT_EQ(dialog.fileName(), u"dravik-Styremøte.md"_s);
    EXPECT_EQ(view.chosenPath(), QString());
    EXPECT_EQ(view.cancels(), 0);

    // The first round left nothing behind that skips the question: the same name is confirmed
    // again, and the click waits for the question's button to come up a second time.
    ASSERT_TRUE(dialog.press(u"Lagre"_s));
    ASSERT_TRUE(clickShown(*view.window, u"fileDialogReplaceConfirm"_s));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.chosenPath().isEmpty(); }));
    EXPECT_EQ(view.chosenPath(), home.documentsFile(u"dravik-Styremøte.md"_s));
    EXPECT_EQ(view.cancels(), 0);
    EXPECT_TRUE(dialog.closed());
}

TEST_F(FileDialogViewTest, AnOpenListsTheDocumentsAndHandsBackThePickedFile)
{
    // Written before the dialog opens, so that it is among the files listed there.
    ASSERT_TRUE(putFile(home.documentsFile(u"ordbok.json"_s), "[]"));
    DialogWindow view(false);
    ASSERT_TRUE(view.window);
    FileDialogDriver dialog(*view.window);
    // An open has no name to propose, and the dialog is expected to show no name field at all.
    view.ask(QString());
    ASSERT_TRUE(dialog.opened());
    EXPECT_FALSE(dialog.fileNameShown());
    EXPECT_EQ(dialog.folder(), home.documents());
    EXPECT_EQ(dialog.buttonTexts(), (QStringList{u"Åpne"_s, u"Avbryt"_s}));
    ASSERT_TRUE(dialog.pick(u"ordbok.json"_s));
    ASSERT_TRUE(dialog.press(u"Åpne"_s));
    ASSERT_TRUE(dialog.closed());
    EXPECT_EQ(view.chosenPath(), home.documentsFile(u"ordbok.json"_s));
}

// Qt's import folder again, less the module that lists folders.
QString importFolderWithout(const QTemporaryDir& into, const QString& missing)
{
    // Links Qt's folder entry by entry and makes real folders only on the way to the missing
    // module. For "Qt/labs/folderlistmodel", "Qt" and "Qt/labs" become real folders whose entries
    // are linked one by one, "Qt/labs/folderlistmodel" is left out, and an entry such as "QtQuick"
    // is one link to the whole folder.
    const QString qt = QLibraryInfo::path(QLibraryInfo::QmlImportsPath);
    QStringList pending{QString()};
    while (!pending.isEmpty()) {
        const QString relative = pending.takeFirst();
        QDir(into.path()).mkpath(relative.isEmpty() ? u"."_s : relative);
        const QDir source(QDir(qt).filePath(relative));
        for (const QString& name : source.entryList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
            const QString path = relative.isEmpty() ? name : relative + u'/' + name;
            if (path == missing)
                continue;
            // A folder that holds the missing module cannot be linked, since the link would bring
            // the module along. The added slash makes the match end at a whole name: "Qt/lab"
            // would not pass for a parent of "Qt/labs/folderlistmodel".
            if (missing.startsWith(path + u'/'))
                pending.append(path);
            else
                QFile::link(source.filePath(name), into.filePath(path));
        }
    }
    return into.path();
}

TEST_F(FileDialogViewTest, WithoutTheFolderListModuleItSaysWhatIsMissingAndDoesNotCrash)
{
    // Declared before the view, so the folder is removed after the engine that imports from it is
    // gone. The list given to the view also names Qt's resource imports, because it replaces the
    // engine's default one.
    const QTemporaryDir imports;
    // Nothing of this process has loaded the module yet: each test runs in a
    // process of its own.
    DialogWindow view(true, {importFolderWithout(imports, u"Qt/labs/folderlistmodel"_s), u"qrc:/qt-project.org/imports"_s});
    ASSERT_TRUE(view.window);
    view.ask(u"dravik-Styremøte.md"_s);
    QQuickItem* message = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        // Looked up on each poll, since the message may not exist until the dialog has failed to
        // load.
        message = view.window->findChild<QQuickItem*>(u"fileDialogUnavailableMessage"_s);
        return message && message->isVisible();
    }));
    EXPECT_EQ(message->property("text").toString(),
              u"Qt-modulen «Qt.labs.folderlistmodel», som fildialogen trenger, er ikke installert. Installer Orvane på "
              "nytt for å få den med."_s);
    // A dialog that cannot be shown still answers, as a cancel, so whoever asked is not left
    // waiting.
    EXPECT_EQ(view.cancels(), 1);
    const QList<QObject*> objects = view.window->findChildren<QObject*>();
    EXPECT_TRUE(std::none_of(objects.begin(), objects.end(), [](QObject* o) { return o->inherits("QQuickFileDialogImpl"); }));
    writeViewShots(*view.window, u"file-dialog-unavailable"_s);

    // Asked again it says so again, and OK puts it away.
    QQuickItem* ok = view.window->findChild<QQuickItem*>(u"fileDialogUnavailableOK"_s);
    ASSERT_NE(ok, nullptr);
    // The centre of the button is mapped to the scene, whose coordinates are the window's own, as
    // mouseClick expects.
    QTest::mouseClick(view.window.get(), Qt::LeftButton, {}, ok->mapToScene(QPointF(ok->width() / 2, ok->height() / 2)).toPoint());
    ASSERT_TRUE(waitUntil([&] { return !message->isVisible(); }));
    view.ask(u"dravik-Styremøte.md"_s);
    // The same item is expected to come back, so the pointer found in the first round is used
    // again.
    ASSERT_TRUE(waitUntil([&] { return message->isVisible(); }));
    EXPECT_EQ(view.cancels(), 2);
}


// The desktop's file chooser portal: SaveFile and OpenFile make a request
// object and return its path, and the test answers on that object.
class ChooserPortal {
public:
    // version 0 offers the portal without a file chooser in it.
    explicit ChooserPortal(uint version, const QString& code = QString())
        : m_mock(FileChooserPortal::service, FileChooserPortal::path,
                 {FileChooserPortal::service, FileChooserPortal::path, FileChooserPortal::interface})
    {
        // Without the mock there is nothing to add methods to. The failure is recorded here, and a
        // later call() ends with nullopt when its wait runs out.
        if (!m_mock.started()) {
            ADD_FAILURE() << "the portal did not come up";
            return;
        }
        // Version 0 leaves out just the version property. The two methods below are added either
        // way, so that case rests on the missing property. The number is wrapped in a QDBusVariant
        // because AddProperty takes its value as a variant.
        if (version > 0)
            m_mock.control(u"AddProperty"_s,
                           {FileChooserPortal::interface, u"version"_s, QVariant::fromValue(QDBusVariant(version))});
        // The request object goes where the portal puts it for the caller,
        // this process.
        const QString request =
            code.isEmpty() ? u"path = '%1' + args[2]['handle_token']\n"
                             "self.AddObject(path, 'org.freedesktop.portal.Request', {}, [])\n"
                             "ret = dbus.ObjectPath(path)"_s.arg(requestPath(QString()))
                           : code;
        // Both methods take the parent window, the title and the options, and return an object
        // path. The request text is Python that the mock runs on a call: it appends the caller's
        // handle_token to the base path and adds the request object there. A code given by the
        // test takes its place, for instance to raise an error.
        for (const QString& method : {u"SaveFile"_s, u"OpenFile"_s})
            EXPECT_TRUE(m_mock.addMethod(FileChooserPortal::interface, method, u"ssa{sv}"_s, u"o"_s, request));
    }

    // The arguments in the order of the signature "ssa{sv}".
    struct Call {
        QString parentWindow;
        QString title;
        // Nested values such as the filters stay packed as QDBusArgument and need a cast of their
        // own, as filtersOf does.
        QVariantMap options;
    };
    // The latest call of method, once there are count of them.
    std::optional<Call> call(const QString& method, qsizetype count = 1)
    {
        // Ask for count 2 after a second question: with 1 the wait would end at once on the first
        // call and could return its old arguments. Nullopt when the calls do not come in time.
        QList<QVariantList> calls;
        if (!waitUntil([&] { return (calls = m_mock.calls(method)).size() >= count; }))
            return std::nullopt;
        const QVariantList& arguments = calls.constLast();
        // The map arrives packed as a QDBusArgument and is unpacked here. value() gives an invalid
        // variant for an argument that is not there, so a short call yields empty fields instead
        // of reading past the list.
        return Call{arguments.value(0).toString(), arguments.value(1).toString(),
                    qdbus_cast<QVariantMap>(arguments.value(2).value<QDBusArgument>())};
    }

    // Answers the request that call made.
    bool respond(const Call& call, uint response, const QStringList& uris = {})
    {
        // The mock is told to emit Response from the very request object that this call's token
        // led to. The token is read from the call's own options, so an answer cannot go to an
        // earlier question.
        QDBusMessage emission =
            QDBusMessage::createMethodCall(FileChooserPortal::service, requestPath(call.options.value(u"handle_token"_s).toString()),
                                           u"org.freedesktop.DBus.Mock"_s, u"EmitSignal"_s);
        // Without files the results are an empty map, with no uris entry at all, as for a
        // cancelled dialog.
        const QVariantMap results = uris.isEmpty() ? QVariantMap() : QVariantMap{{u"uris"_s, uris}};
        // The tests answer 0 for a choice, 1 for a cancel and 2 for a dialog that ended another
        // way.
        emission.setArguments({FileChooserPortal::requestInterface, u"Response"_s, u"ua{sv}"_s, QVariantList{response, results}});
        // True says that the mock took the order, not that the dialog has handled the signal: that
        // happens in the event loop, so the tests wait for the outcome.
        return QDBusConnection::sessionBus().call(emission).type() == QDBusMessage::ReplyMessage;
    }

private:
    static QString requestPath(const QString& token)
    {
        // The path depends on the caller's unique bus name. The dialog under test runs in this
        // same process, so the session bus connection gives the right one. An empty token gives
        // the base that the mock's Python completes.
        return FileChooserPortal::requestPath(QDBusConnection::sessionBus().baseService(), token);
    }

    // The portal is on the bus as long as this member lives, so destroying the ChooserPortal is
    // what takes it away.
    DbusMock m_mock;
};

QList<FileChooserPortal::Filter> filtersOf(const ChooserPortal::Call& call)
{
    // The filters are a packed value inside the options, and are unpacked to the chooser's own
    // type so that they can be compared with ==.
    return qdbus_cast<QList<FileChooserPortal::Filter>>(call.options.value(u"filters"_s).value<QDBusArgument>());
}

TEST_F(FileDialogViewTest, WithTheDesktopsChooserASaveAsksItInTheRememberedFolderAndUsesItsAnswer)
{
    // Two folders, so that the remembered one and the one in the answer can be told apart in the
    // second question.
    const QString referater = home.documentsFile(u"Referater"_s);
    const QString styret = home.documentsFile(u"Styret"_s);
    ASSERT_TRUE(QDir().mkpath(referater) && QDir().mkpath(styret));
    // Remembers the folder of the given file under the kind "md". The file forrige.md is not
    // created; just its folder matters.
    FileDialogSupport::rememberFolder(u"md"_s, QUrl::fromLocalFile(referater + u"/forrige.md"_s), UserDefaults::shared());
    // The portal has to be up before the dialog asks, or the question would go to the styled
    // dialog.
    ChooserPortal portal(4);
    DialogWindow view(true);
    ASSERT_TRUE(view.window);

    view.ask(u"Styremøte 09:48.md"_s);
    const std::optional<ChooserPortal::Call> save = portal.call(u"SaveFile"_s);
    ASSERT_TRUE(save);
    // The window's X11 id in hexadecimal, by which the desktop can tie its dialog to this window.
    EXPECT_EQ(save->parentWindow, u"x11:"_s + QString::number(view.window->winId(), 16));
    EXPECT_EQ(save->title, u"Lagre notatet som Markdown"_s);
    // The colon of "09:48" becomes a full stop in the proposed name.
    EXPECT_EQ(save->options.value(u"current_name"_s).toString(), u"Styremøte 09.48.md"_s);
    // The folder travels as bytes in the file system's encoding with a closing zero byte, not as a
    // string, so the zero is part of what is compared.
    EXPECT_EQ(save->options.value(u"current_folder"_s).toByteArray(), QFile::encodeName(referater) + '\0');
    EXPECT_EQ(filtersOf(*save), (QList<FileChooserPortal::Filter>{{u"Markdown"_s, {u"*.md"_s}}, {u"Alle filer"_s, {u"*"_s}}}));
    EXPECT_FALSE(styledDialogOpen(*view.window));

    // A name typed without its extension gets the kind's, and its folder is
    // where the next Markdown save starts.
    ASSERT_TRUE(portal.respond(*save, 0, {QUrl::fromLocalFile(styret + u"/Styremøte #4"_s).toString(QUrl::FullyEncoded)}));
    ASSERT_TRUE(waitUntil([&] { return !view.chosenPath().isEmpty(); }));
    // The "#" of the name was sent as %23 and must come back as itself, with ".md" added after it.
    EXPECT_EQ(view.chosenPath(), styret + u"/Styremøte #4.md"_s);

    view.window->setProperty("chosen", QUrl());
    view.ask(u"Styremøte 09:48.md"_s);
    // Count 2 waits for the second question; the first is still in the mock's record.
    const std::optional<ChooserPortal::Call> again = portal.call(u"SaveFile"_s, 2);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->options.value(u"current_folder"_s).toByteArray(), QFile::encodeName(styret) + '\0');
    // A cancel in the desktop's dialog is an answer: it is counted once and must not bring up the
    // styled dialog, unlike the failures in the test further down.
    ASSERT_TRUE(portal.respond(*again, 1));
    ASSERT_TRUE(waitUntil([&] { return view.cancels() == 1; }));
    EXPECT_EQ(view.chosenPath(), QString());
    EXPECT_FALSE(styledDialogOpen(*view.window));
}

TEST_F(FileDialogViewTest, WithTheDesktopsChooserAnOpenHandsBackThePickedFile)
{
    // Just a path: the file is not written, so the answer has to be passed on without one being
    // there.
    const QString picked = home.documentsFile(u"ordbok.json"_s);
    ChooserPortal portal(4);
    DialogWindow view(false);
    ASSERT_TRUE(view.window);
    // The window's QML sets no filters, so they are given here before the dialog asks. "JSON
    // (*.json)" is expected to reach the portal as the name "JSON" and the pattern "*.json", with
    // nothing added.
    view.window->property("dialog").value<QObject*>()->setProperty("nameFilters", QStringList{u"JSON (*.json)"_s});

    view.ask(QString());
    const std::optional<ChooserPortal::Call> open = portal.call(u"OpenFile"_s);
    ASSERT_TRUE(open);
    EXPECT_FALSE(open->options.contains(u"current_name"_s));
    // No folder has been remembered in this test's store, so the question starts in the documents
    // folder.
    EXPECT_EQ(open->options.value(u"current_folder"_s).toByteArray(), QFile::encodeName(home.documents()) + '\0');
    EXPECT_EQ(filtersOf(*open), (QList<FileChooserPortal::Filter>{{u"JSON"_s, {u"*.json"_s}}}));
    ASSERT_TRUE(portal.respond(*open, 0, {QUrl::fromLocalFile(picked).toString()}));
    ASSERT_TRUE(waitUntil([&] { return !view.chosenPath().isEmpty(); }));
    EXPECT_EQ(view.chosenPath(), picked);
}

// Where the desktop offers no chooser, or the one it offers fails, the
// question goes on in the design's dialog, in the remembered folder.
TEST_F(FileDialogViewTest, WithoutAWorkingDesktopChooserTheStyledDialogAsks)
{
    enum class Portal { none, withoutChooser, refusing, endingOtherwise };
    struct Case {
        const char* what;
        Portal portal;
    };
    const std::array cases{
        Case{"no portal on the bus", Portal::none},
        Case{"a portal without a file chooser", Portal::withoutChooser},
        Case{"a chooser that refuses the call", Portal::refusing},
        Case{"a dialog that ends another way", Portal::endingOtherwise},
    };
    const QString referater = home.documentsFile(u"Referater"_s);
    ASSERT_TRUE(QDir().mkpath(referater));
    FileDialogSupport::rememberFolder(u"md"_s, QUrl::fromLocalFile(referater + u"/forrige.md"_s), UserDefaults::shared());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Stays null in the case without a portal, where nothing takes the service's name.
        std::unique_ptr<ChooserPortal> portal;
        if (c.portal == Portal::withoutChooser)
            portal = std::make_unique<ChooserPortal>(0);
        else if (c.portal == Portal::refusing)
            portal = std::make_unique<ChooserPortal>(
                4, u"raise dbus.exceptions.DBusException('no back-end', name='org.freedesktop.portal.Error.Failed')"_s);
        else if (c.portal == Portal::endingOtherwise)
            portal = std::make_unique<ChooserPortal>(4);
        DialogWindow view(true);
        ASSERT_TRUE(view.window);
        FileDialogDriver dialog(*view.window);
        view.ask(u"dravik-Styremøte.md"_s);
        // This chooser accepts the call, so the fallback can start only after the request has been
        // answered with 2. In the other cases it follows from asking alone.
        if (c.portal == Portal::endingOtherwise) {
            const std::optional<ChooserPortal::Call> save = portal->call(u"SaveFile"_s);
            ASSERT_TRUE(save);
            ASSERT_TRUE(portal->respond(*save, 2));
        }
        ASSERT_TRUE(dialog.opened());
        EXPECT_EQ(dialog.folder(), referater);
        EXPECT_EQ(dialog.fileName(), u"dravik-Styremøte.md"_s);
        // The move from the desktop's chooser to the styled dialog is not an answer, so no cancel
        // may have been counted yet.
        EXPECT_EQ(view.cancels(), 0);
        // Ending on "Avbryt" chooses no file, so the remembered folder is still Referater when the
        // next case checks it.
        ASSERT_TRUE(dialog.press(u"Avbryt"_s));
        ASSERT_TRUE(dialog.closed());
        // The portal leaves the bus before the next case takes its name.
        portal.reset();
        ASSERT_TRUE(waitUntil([] {
            return !QDBusConnection::sessionBus().interface()->isServiceRegistered(FileChooserPortal::service).value();
        }));
    }
}

// The relative luminance of WCAG, from 0 for black to 1 for white. The three weights add up to 1,
// so a grey has the luminance of its one channel: #777777 gives 119 / 255 = 0.467 and a luminance
// of about 0.184. Alpha is ignored.
double relativeLuminance(QRgb colour)
{
    const auto linear = [](int c) {
        const double v = c / 255.0;
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(qRed(colour)) + 0.7152 * linear(qGreen(colour)) + 0.0722 * linear(qBlue(colour));
}

double contrast(QRgb a, QRgb b)
{
    // The order of the colours does not matter. Equal colours give 1, black on white gives 1.05 /
    // 0.05 = 21, and #777777 on white gives 1.05 / 0.234, about 4.48, which just misses the 4.5
    // asked of words below.
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// What an item draws, measured on its pixels: its most common colour is the
// ground, and its words' ink is the pixel that stands out from the ground
// the most.
struct Drawn {
    QRgb ground = 0;
    QRgb ink = 0;
    // 1 is the contrast of a colour with itself, so an item with no pixels or a single colour
    // keeps it and fails the checks instead of passing unmeasured.
    double contrast = 1;
};

Drawn drawn(const QImage& frame, QQuickItem* item)
{
    // The item's place in the scene is used directly as pixels of the frame, which holds when the
    // frame has one pixel to a scene unit. The part outside the frame is cut off, and whatever
    // else is drawn in the rectangle is measured too.
    const QRect area = item->mapRectToScene(QRectF(0, 0, item->width(), item->height())).toAlignedRect() & frame.rect();
    QHash<QRgb, int> counts;
    // QRect's bottom and right are the last pixels inside, hence <=.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            ++counts[frame.pixel(x, y)];
    Drawn measured;
    if (counts.isEmpty())
        return measured;
    measured.ground = std::max_element(counts.keyValueBegin(), counts.keyValueEnd(),
                                       [](const auto& a, const auto& b) { return a.second < b.second; })->first;
    measured.ink = measured.ground;
    // Goes through the distinct colours, not the pixels. Smoothed letter edges lie between ground
    // and ink, so the colour with the highest contrast is the core of the strokes.
    for (auto it = counts.keyBegin(); it != counts.keyEnd(); ++it) {
        if (contrast(*it, measured.ground) > measured.contrast) {
            measured.contrast = contrast(*it, measured.ground);
            measured.ink = *it;
        }
    }
    return measured;
}

TEST_F(FileDialogViewTest, TheStyledDialogsWordsReadInBothSchemes)
{
    ASSERT_TRUE(putFile(home.documentsFile(u"Referat.md"_s), "# Referat\n"));
    DialogWindow view(true);
    ASSERT_TRUE(view.window);
    FileDialogDriver dialog(*view.window);
    view.ask(u"dravik-Styremøte.md"_s);
    ASSERT_TRUE(dialog.opened());
    // The file picked in the list is the current row.
    ASSERT_TRUE(dialog.pick(u"Referat.md"_s));
    // Picking a row puts its name in the field. Waiting for that makes sure the row is current
    // before anything is measured.
    ASSERT_TRUE(waitUntil([&] { return dialog.fileName() == u"Referat.md"_s; }));

    // Every word the dialog shows: its title and labels, the folder path's
    // names, the rows, the field and the buttons.
    const auto words = [&] {
        QList<QPair<QString, QQuickItem*>> found;
        QList<QQuickItem*> items{view.window->contentItem()};
        for (qsizetype i = 0; i < items.size(); ++i) {
            QQuickItem* item = items.at(i);
            // Children are queued before the checks, so the labels inside a box without width are
            // still found. Those under a hidden item are visited too, but drop out because they
            // are not visible themselves.
            items.append(item->childItems());
            if (!item->isVisible() || item->width() <= 0)
                continue;
            const QString text = item->property("text").toString();
            if (item->inherits("QQuickLabel") && !text.isEmpty())
                found.append({u"label «%1»"_s.arg(text), item});
            else if (item->inherits("QQuickAbstractButton") && !text.isEmpty())
                found.append({u"button «%1»"_s.arg(text), item});
            else if (item->objectName().startsWith(u"fileDialogDelegate"))
                found.append({u"row %1%2"_s.arg(item->property("file").toUrl().fileName(),
                                                  item->property("highlighted").toBool() ? u" (current)"_s : QString()),
                              item});
            else if (item->objectName() == u"fileNameTextField")
                found.append({u"file name field"_s, item});
            else if (item->inherits("QQuickComboBox"))
                found.append({u"filter box"_s, item});
        }
        return found;
    };
    for (const ViewScheme scheme : {ViewScheme::light, ViewScheme::dark}) {
        const char* schemeName = scheme == ViewScheme::dark ? "dark" : "light";
        // The dialog stays open while the scheme changes, so this also covers a switch under an
        // open dialog. All measurements of a scheme are then made on one frame taken once it has
        // settled.
        applyViewScheme(scheme);
        const QImage frame = settledFrame(*view.window);
        ASSERT_FALSE(frame.isNull());
        const auto shown = words();
        // Collected again for each scheme, so that no pointer is kept from before the switch.
        const QStringList names = [&] {
            QStringList n;
            for (const auto& [name, item] : shown)
                n << name;
            return n;
        }();
        // The row's size and time read in Norwegian, whatever the process's
        // locale (the tests run in C.UTF-8, which words them in English).
        const QLocale norwegian(QLocale::NorwegianBokmal, QLocale::Norway);
        const QString modified =
            norwegian.toString(QFileInfo(home.documentsFile(u"Referat.md"_s)).lastModified(), QLocale::ShortFormat);
        // The "10 byte" is the length of "# Referat\n", the content written at the start. Checking
        // the names first makes sure that the contrast checks below have these items to measure.
        for (const QString& expected : {u"label «Lagre notatet som Markdown»"_s, u"label «Filnavn»"_s, u"label «Filter»"_s,
                                        u"button «Documents»"_s, u"row Referat.md (current)"_s, u"button «Lagre»"_s,
                                        u"label «10 byte»"_s, u"label «%1»"_s.arg(modified)})
            EXPECT_TRUE(names.contains(expected)) << schemeName << ": " << expected.toStdString() << " not among "
                                                  << names.join(u", "_s).toStdString();
        for (const auto& [name, item] : shown) {
            // This words is the measurement and hides the lambda of the same name inside the loop.
            const Drawn words = drawn(frame, item);
            // 4.5 is the WCAG minimum for ordinary text; the frames and symbols below need 3, the
            // minimum for parts that are not text.
            EXPECT_GE(words.contrast, 4.5) << schemeName << ": " << name.toStdString() << " is " << words.contrast << ":1";
            // Light words on dark grounds in the dark scheme, dark words on
            // light grounds in the light one: no box of the other scheme. The
            // confirming button is the accent's, in both.
            if (name != u"button «Lagre»"_s)
                EXPECT_EQ(relativeLuminance(words.ink) > relativeLuminance(words.ground), scheme == ViewScheme::dark)
                    << schemeName << ": " << name.toStdString() << " draws " << QColor(words.ink).name().toStdString()
                    << " on " << QColor(words.ground).name().toStdString();
        }

        // The frames of the file name field, the filter box and the footer's
        // buttons, from just outside each to just inside: the style's own
        // buttons and box had none.
        const OrvaneColor& colours = OrvaneColor::shared();
        int framed = 0;
        for (const auto& [name, item] : shown) {
            const bool footerButton = name == u"button «Lagre»"_s || name == u"button «Avbryt»"_s;
            if (name != u"file name field"_s && name != u"filter box"_s && !footerButton)
                continue;
            ++framed;
            // The middle of the left edge, away from corners that may be rounded. With the edge at
            // x = 100, the outside is read at 96 and the frame is looked for from 97 to 103,
            // keeping the strongest contrast, so a thin line is found even when rounding moves it
            // by a pixel.
            const QPoint edge = item->mapToScene(QPointF(0, item->height() / 2)).toPoint();
            const QRgb outside = frame.pixel(edge - QPoint(4, 0));
            double frameContrast = 1;
            for (int dx = -3; dx <= 3; ++dx)
                frameContrast = std::max(frameContrast, contrast(frame.pixel(edge + QPoint(dx, 0)), outside));
            EXPECT_GE(frameContrast, 3.0) << schemeName << ": the frame of " << name.toStdString();
            // The confirming button stands out as every view's main action does.
            if (name == u"button «Lagre»"_s)
                EXPECT_EQ(QColor(drawn(frame, item).ground), colours.accent()) << schemeName;
        }
        // The field, the filter box and the two buttons. The loop passes over other items
        // silently, so without this count a missing one would go unnoticed.
        EXPECT_EQ(framed, 4) << schemeName << ": " << names.join(u", "_s).toStdString();

        // The folder path's separators between the folders' names, and every
        // other symbol drawn on its own.
        int separators = 0;
        QList<QQuickItem*> items{view.window->contentItem()};
        for (qsizetype i = 0; i < items.size(); ++i) {
            QQuickItem* item = items.at(i);
            items.append(item->childItems());
            // An icon inside a QQuickIconLabel belongs to a button or a similar control and is
            // left out; what remains are the symbols that stand alone.
            if (!item->isVisible() || !item->inherits("QQuickIconImage") || !item->parentItem() ||
                item->parentItem()->inherits("QQuickIconLabel"))
                continue;
            ++separators;
            const Drawn mark = drawn(frame, item);
            EXPECT_GE(mark.contrast, 3.0) << schemeName << ": a symbol draws " << QColor(mark.ink).name().toStdString()
                                          << " on " << QColor(mark.ground).name().toStdString();
        }
        // Guards against an empty walk, in which no symbol would have been measured and the loop
        // would pass.
        EXPECT_GE(separators, 2) << schemeName;
    }
    writeViewShots(*view.window, u"file-dialog-current-row"_s);
}

} // namespace

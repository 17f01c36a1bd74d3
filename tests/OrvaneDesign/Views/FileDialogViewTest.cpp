// The shared file dialog in a real window on the test session's X server:
// Qt's own dialog opened, read and answered with the pointer and the
// keyboard, and what it says when Qt cannot build it.

#include "OrvaneDesign/Controls/FileDialogSupport.h"

#include "support/FileDialogDriver.h"
#include "support/RunTask.h"
#include "support/ViewShots.h"

#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using namespace orvane;
using namespace orvane::test;
using namespace Qt::StringLiterals;

namespace {

// A window holding one OrvaneFileDialog and what it answered.
class DialogWindow {
public:
    explicit DialogWindow(bool saving, const QStringList& importPaths = {})
    {
        if (!importPaths.isEmpty())
            engine.setImportPathList(importPaths);
        QQmlComponent component(&engine);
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
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        window->requestActivate();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    void ask(const QString& proposedName) const
    {
        QMetaObject::invokeMethod(window->property("dialog").value<QObject*>(), "ask", Q_ARG(QVariant, proposedName));
    }
    QString chosenPath() const { return FileDialogSupport::localPath(window->property("chosen").toUrl()); }
    int cancels() const { return window->property("cancels").toInt(); }

    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
};

class FileDialogViewTest : public ::testing::Test {
protected:
    FileDialogViewTest() { applyViewScheme(ViewScheme::light); }

    ScopedHome home;
};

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

    dialog.typeFileName(u"Sprint #4 – å gjøre.md"_s);
    ASSERT_TRUE(dialog.press(u"Lagre"_s));
    ASSERT_TRUE(dialog.closed());
    EXPECT_EQ(view.chosenPath(), home.documentsFile(u"Sprint #4 – å gjøre.md"_s));
    EXPECT_EQ(view.cancels(), 0);

    // Cancelling answers too, and nothing is chosen.
    view.window->setProperty("chosen", QUrl());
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
    QList<QQuickItem*> all{window.contentItem()};
    for (qsizetype i = 0; i < all.size(); ++i) {
        if (all.at(i)->objectName() == objectName && all.at(i)->isVisible())
            return all.at(i);
        all.append(all.at(i)->childItems());
    }
    return nullptr;
}

bool clickShown(QQuickWindow& window, const QString& objectName)
{
    QQuickItem* item = nullptr;
    if (!QTest::qWaitFor([&] { return (item = shownItem(window, objectName)) && item->opacity() == 1.0; }))
        return false;
    QTest::mouseClick(&window, Qt::LeftButton, {}, item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
    return true;
}

bool putFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

} // namespace

TEST_F(FileDialogViewTest, ASaveOverAFileThatIsThereAsksFirstAndGoesBackToTheDialogOnAvbryt)
{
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
    EXPECT_EQ(view.chosenPath(), QString());
    writeViewShots(*view.window, u"file-dialog-replace"_s);

    // "Avbryt" is a second thought, not the end of the save: the dialog is back
    // with the name, and nothing was chosen or cancelled.
    ASSERT_TRUE(clickShown(*view.window, u"fileDialogReplaceCancel"_s));
    ASSERT_TRUE(dialog.opened());
    EXPECT_EQ(dialog.fileName(), u"dravik-Styremøte.md"_s);
    EXPECT_EQ(view.chosenPath(), QString());
    EXPECT_EQ(view.cancels(), 0);

    ASSERT_TRUE(dialog.press(u"Lagre"_s));
    ASSERT_TRUE(clickShown(*view.window, u"fileDialogReplaceConfirm"_s));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.chosenPath().isEmpty(); }));
    EXPECT_EQ(view.chosenPath(), home.documentsFile(u"dravik-Styremøte.md"_s));
    EXPECT_EQ(view.cancels(), 0);
    EXPECT_TRUE(dialog.closed());
}

TEST_F(FileDialogViewTest, AnOpenListsTheDocumentsAndHandsBackThePickedFile)
{
    ASSERT_TRUE(putFile(home.documentsFile(u"ordbok.json"_s), "[]"));
    DialogWindow view(false);
    ASSERT_TRUE(view.window);
    FileDialogDriver dialog(*view.window);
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
    const QTemporaryDir imports;
    // Nothing of this process has loaded the module yet: each test runs in a
    // process of its own.
    DialogWindow view(true, {importFolderWithout(imports, u"Qt/labs/folderlistmodel"_s), u"qrc:/qt-project.org/imports"_s});
    ASSERT_TRUE(view.window);
    view.ask(u"dravik-Styremøte.md"_s);
    QQuickItem* message = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        message = view.window->findChild<QQuickItem*>(u"fileDialogUnavailableMessage"_s);
        return message && message->isVisible();
    }));
    EXPECT_EQ(message->property("text").toString(),
              u"Qt-modulen «Qt.labs.folderlistmodel», som fildialogen trenger, er ikke installert. Installer Orvane på "
              "nytt for å få den med."_s);
    EXPECT_EQ(view.cancels(), 1);
    const QList<QObject*> objects = view.window->findChildren<QObject*>();
    EXPECT_TRUE(std::none_of(objects.begin(), objects.end(), [](QObject* o) { return o->inherits("QQuickFileDialogImpl"); }));
    writeViewShots(*view.window, u"file-dialog-unavailable"_s);

    // Asked again it says so again, and OK puts it away.
    QQuickItem* ok = view.window->findChild<QQuickItem*>(u"fileDialogUnavailableOK"_s);
    ASSERT_NE(ok, nullptr);
    QTest::mouseClick(view.window.get(), Qt::LeftButton, {}, ok->mapToScene(QPointF(ok->width() / 2, ok->height() / 2)).toPoint());
    ASSERT_TRUE(waitUntil([&] { return !message->isVisible(); }));
    view.ask(u"dravik-Styremøte.md"_s);
    ASSERT_TRUE(waitUntil([&] { return message->isVisible(); }));
    EXPECT_EQ(view.cancels(), 2);
}

} // namespace

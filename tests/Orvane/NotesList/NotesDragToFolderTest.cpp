// A session dragged with the mouse from a notes-list row onto a folder of
// the main window's sidebar is filed into that folder at the back-end.
#include "NotesList/NotesHistoryModel.h"
#include "Shell/MainWindowModel.h"
#include "Shell/SidebarCountSettings.h"

#include "PaneWindow.h"
#include "SignedInApp.h"
#include "support/LoggedMessages.h"
#include "support/RunTask.h"

#include <QDrag>
#include <QJsonArray>
#include <QQmlEngine>
#include <QTimer>
#include <QUuid>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

Q_IMPORT_QML_PLUGIN(OrvaneDesignPlugin)
Q_IMPORT_QML_PLUGIN(Orvane_MarkdownPlugin)
Q_IMPORT_QML_PLUGIN(Orvane_SharingPlugin)
Q_IMPORT_QML_PLUGIN(Orvane_NotesListPlugin)
Q_IMPORT_QML_PLUGIN(Orvane_ShellPlugin)

using namespace orvane;
using namespace orvane::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

QVariantMap handing(std::initializer_list<std::pair<const char*, QObject*>> models)
{
    QVariantMap properties;
    for (const auto& [name, model] : models) {
        QQmlEngine::setObjectOwnership(model, QQmlEngine::CppOwnership);
        properties.insert(QString::fromLatin1(name), QVariant::fromValue(model));
    }
    return properties;
}

QPoint centre(QQuickItem* item)
{
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

} // namespace

TEST(NotesDragToFolderTest, ARowDraggedOntoASidebarFolderIsFiledThere)
{
    SignedInApp app{QJsonArray{SignedInApp::folderJson(u"f-1"_s, u"Styret"_s), SignedInApp::folderJson(u"f-2"_s, u"Kunder"_s)}};
    // The sidebar takes only session ids of the back-end's own form.
    const QString session = QUuid::createUuid().toString(QUuid::WithoutBraces);
    app.plantSession(QJsonObject{{u"id"_s, session}, {u"title"_s, u"Kundemøte Fjordkraft"_s}});
    NotesHistoryModel notes(app.model());
    SidebarCountSettings counts(app.rig->defaults);
    MainWindowModel shell(app.model(), counts);
    PaneWindow window(u"NotesListTest/NotesBesideSidebar.qml"_s, handing({{"notes", &notes}, {"shell", &shell}}));
    ASSERT_EQ(window.failure(), QString());

    // Dragged twice: a drag that has ended leaves the row ready for the next.
    const LoggedMessages bindingLoops(QRegularExpression(u"Binding loop detected"_s));
    for (const auto& [folderName, folderID] : {std::pair{u"Kunder"_s, u"f-2"_s}, std::pair{u"Styret"_s, u"f-1"_s}}) {
        SCOPED_TRACE(folderName.toStdString());
        QQuickItem* row = nullptr;
        QQuickItem* folder = nullptr;
        ASSERT_TRUE(waitUntil(
            [&] {
                row = window.row("sessionID", session);
                folder = window.item(u"folderRow:"_s + folderName);
                return row && folder;
            },
            30s));

        // Once the drag has begun, the pointer goes on to the folder and lets
        // go there; the drag runs its own event loop until then.
        bool released = false;
        QTimer follow;
        QObject::connect(&follow, &QTimer::timeout, &follow, [&] {
            if (released || !row->findChild<QDrag*>())
                return;
            released = true;
            const QPoint from = centre(row);
            const QPoint to = centre(folder);
            for (int step = 1; step <= 8; ++step)
                QTest::mouseMove(&window.window(), from + (to - from) * step / 8);
            QTest::mouseMove(&window.window(), to);
            QTest::mouseRelease(&window.window(), Qt::LeftButton, Qt::NoModifier, to);
        });
        follow.start(10);

        const QPoint start = centre(row);
        QTest::mousePress(&window.window(), Qt::LeftButton, Qt::NoModifier, start);
        for (int step = 1; step <= 6; ++step)
            QTest::mouseMove(&window.window(), start + QPoint(step * 6, step * 2));
        ASSERT_TRUE(waitUntil([&] { return released; }, 10s)) << "the row never started a drag";

        EXPECT_TRUE(waitUntil([&] { return app.session(session).value(QLatin1String("folder_id")).toString() == folderID; }, 10s))
            << QJsonDocument(app.session(session)).toJson().toStdString();
    }
    EXPECT_EQ(shell.dropTargetKey(), QString());
    EXPECT_TRUE(bindingLoops.matched().isEmpty()) << bindingLoops.matched().join(u'\n').toStdString();
}

// The least a Qt Quick window holds: a rectangle and a line of text in a
// small window, shown and drawn once. ProgramCost compares the program's
// resident memory with this one's under the same renderer.
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>

#include <cstdio>

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    QQmlApplicationEngine engine;
    engine.loadData(R"(
import QtQuick
Window {
    width: 160; height: 30; visible: true
    Rectangle { anchors.fill: parent; radius: 15; color: "black"
        Text { anchors.centerIn: parent; text: "00:00"; color: "white" } }
})");
    if (engine.rootObjects().isEmpty())
        return 1;
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
    QObject::connect(
        window, &QQuickWindow::frameSwapped, &app,
        [] {
            std::printf("shown\n");
            std::fflush(stdout);
        },
        Qt::SingleShotConnection);
    return app.exec();
}

// A long run of the recording surfaces that redraw on their own: the wave at
// up to 60 frames a second with a wandering level, the pill's half-second
// and tenth-of-a-second refreshes, and the panel's recording clock. It
// reports the process's resident memory after the first minute and at the
// end; the goal is at most 20 MB of growth over an hour.
//
//   TraySoak [--minutes 60]     (QT_QPA_PLATFORM=xcb on an X server, or offscreen)
#include "common/Verdict.h"

#include "Tray/FlowWave.h"
#include "Tray/RecordingPillModel.h"

#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickView>
#include <QTimer>
#include <QtQml/QQmlExtensionPlugin>

#include <cmath>
#include <cstdio>

Q_IMPORT_QML_PLUGIN(OrvaneDesignPlugin)
Q_IMPORT_QML_PLUGIN(Orvane_TrayPlugin)

using namespace Qt::StringLiterals;

namespace {

double residentMegabytes()
{
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({u"minutes"_s, u"How long to run."_s, u"minutes"_s, u"60"_s});
    parser.addHelpOption();
    parser.process(app);
    const int minutes = std::max(2, parser.value(u"minutes"_s).toInt());

    QElapsedTimer clock;
    clock.start();
    orvane::FloatingPanel::RecordingPill demo;
    demo.paused = [] { return false; };
    demo.capturing = [] { return true; };
    demo.elapsed = [&clock] { return double(clock.elapsed()) / 1000.0; };
    demo.level = [&clock] { return std::abs(std::sin(double(clock.elapsed()) / 600.0)); };
    orvane::RecordingPillModel pill(demo, [] { return std::optional<orvane::NotchPillSpec>(); });

    QQuickView view;
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.setInitialProperties({{u"card"_s, QVariant::fromValue(&pill)}});
    view.setSource(QUrl(u"qrc:/qt-project.org/imports/Orvane/Tray/RecordingPill.qml"_s));
    if (view.status() != QQuickView::Ready) {
        std::fprintf(stderr, "cannot load the pill\n");
        return 1;
    }
    // The wave of the recording panel beside the pill.
    QQmlComponent waveComponent(view.engine());
    waveComponent.setData("import Orvane.Tray\nFlowWave { width: 320; height: 64 }", QUrl());
    auto* wave = qobject_cast<orvane::FlowWaveItem*>(waveComponent.create());
    if (!wave) {
        std::fprintf(stderr, "cannot make the wave\n");
        return 1;
    }
    wave->setParentItem(view.rootObject());
    view.resize(360, 100);
    view.show();

    QTimer levels;
    levels.setInterval(100);
    QObject::connect(&levels, &QTimer::timeout, [&] { wave->setLevel(demo.level()); });
    levels.start();

    double afterFirstMinute = 0;
    QTimer::singleShot(60'000, [&] {
        afterFirstMinute = residentMegabytes();
        std::printf("after 1 min: %.1f MB resident, %d frames\n", afterFirstMinute, wave->framesDrawn());
        std::fflush(stdout);
    });
    QTimer report;
    report.setInterval(600'000);
    QObject::connect(&report, &QTimer::timeout, [&] {
        std::printf("after %lld min: %.1f MB resident\n", clock.elapsed() / 60'000, residentMegabytes());
        std::fflush(stdout);
    });
    report.start();
    QTimer::singleShot(minutes * 60'000, [&] {
        const double end = residentMegabytes();
        std::printf("after %d min: %.1f MB resident, %d frames\n", minutes, end, wave->framesDrawn());
        const bool met = orvane::bench::printVerdict("tray.growth_after_first_minute_mb", end - afterFirstMinute,
                                                     orvane::bench::Goal::atMost, 20, 1);
        app.exit(met ? 0 : 1);
    });
    return app.exec();
}

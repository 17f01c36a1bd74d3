#include "support/ViewShots.h"

#include "support/TextLayout.h"

#include "OrvaneClient/Config/AppearanceSettings.h"
#include "OrvaneDesign/Tokens/OrvaneColor.h"
#include "OrvaneDesktopAppCore/DesktopAppearanceApplier.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

// The animation timer's private header still says "emit", a keyword this
// project switches off.
#define emit
#include <QtCore/private/qabstractanimation_p.h>
#include <QtQml/private/qqmltimer_p.h>
#undef emit

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace orvane::test {

void applyViewScheme(ViewScheme scheme)
{
    const bool dark = scheme == ViewScheme::dark;
    DesktopAppearanceApplier::apply(dark ? AppearanceSettings::Appearance::dark : AppearanceSettings::Appearance::light);
    OrvaneColor::shared().setScheme(dark ? OrvaneColor::Scheme::Dark : OrvaneColor::Scheme::Light);
}

// A QML Timer runs as an animation of its own, so a ticking clock or a
// spinner counts among the running animations for as long as it is shown.
int runningTimers()
{
    int running = 0;
    for (QWindow* window : QGuiApplication::topLevelWindows())
        for (const QQmlTimer* timer : window->findChildren<QQmlTimer*>())
            running += timer->isRunning() ? 1 : 0;
    return running;
}

int runningAnimations()
{
    return QUnifiedTimer::instance()->runningAnimationCount() - runningTimers();
}

QImage settledFrame(QQuickWindow& window)
{
    // A fade or a transition changes the picture frame by frame, but a frame
    // drawn before its animation first advances looks settled: the frame is
    // taken once no animation of this thread runs and two frames in a row
    // agree. A timer is no animation: what it changes, it changes in steps,
    // between which two frames agree. An animation that never ends (none
    // should) gives up on the first condition after a while rather than on
    // the shot.
    QDeadlineTimer animations(5s);
    QImage image;
    for (int frame = 0; frame < 400; ++frame) {
        QSignalSpy swapped(&window, &QQuickWindow::frameSwapped);
        window.update();
        if (!swapped.wait(5000))
            return {};
        const bool animating =
            runningAnimations() > 0 && !animations.hasExpired();
        QImage next = window.grabWindow();
        if (!animating && next == image)
            break;
        image = std::move(next);
    }
    return image;
}

QString screensDirectory()
{
    return QStringLiteral(ORVANE_SCREENS_DIR);
}

QStringList writeViewShots(QQuickWindow& window, const QString& view, const QList<ViewShotSize>& sizes,
                           TextLayoutCheck check)
{
    QStringList written;
    const QDir directory(screensDirectory());
    if (!QDir().mkpath(directory.path())) {
        ADD_FAILURE() << "cannot create " << directory.path().toStdString();
        return written;
    }
    const std::array<std::pair<ViewScheme, QString>, 2> schemes{{{ViewScheme::light, u"light"_s}, {ViewScheme::dark, u"dark"_s}}};
    for (const auto& [scheme, schemeName] : schemes) {
        applyViewScheme(scheme);
        for (const ViewShotSize& shot : sizes) {
            window.resize(shot.size);
            if (!QTest::qWaitFor([&] { return window.size() == shot.size; }, 5000)) {
                ADD_FAILURE() << view.toStdString() << ": the window did not take the size " << shot.name.toStdString();
                continue;
            }
            const QImage image = settledFrame(window);
            const QString file = directory.filePath(u"%1-%2-%3.png"_s.arg(view, schemeName, shot.name));
            if (image.isNull() || !image.save(file)) {
                ADD_FAILURE() << "cannot draw or save " << file.toStdString();
                continue;
            }
            written << file;
            if (check == TextLayoutCheck::on)
                for (const QString& fault : textLayoutFaults(window))
                    ADD_FAILURE() << view.toStdString() << "-" << schemeName.toStdString() << "-" << shot.name.toStdString()
                                  << ": " << fault.toStdString();
        }
    }
    applyViewScheme(ViewScheme::light);
    return written;
}

} // namespace orvane::test

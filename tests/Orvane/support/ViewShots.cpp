#include "support/ViewShots.h"

#include "OrvaneClient/Config/AppearanceSettings.h"
#include "OrvaneDesign/Tokens/OrvaneColor.h"
#include "OrvaneDesktopAppCore/DesktopAppearanceApplier.h"

#include <QDir>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace orvane::test {

void applyViewScheme(ViewScheme scheme)
{
    const bool dark = scheme == ViewScheme::dark;
    DesktopAppearanceApplier::apply(dark ? AppearanceSettings::Appearance::dark : AppearanceSettings::Appearance::light);
    OrvaneColor::shared().setScheme(dark ? OrvaneColor::Scheme::Dark : OrvaneColor::Scheme::Light);
}

QImage settledFrame(QQuickWindow& window)
{
    QImage image;
    for (int frame = 0; frame < 10; ++frame) {
        QSignalSpy swapped(&window, &QQuickWindow::frameSwapped);
        window.update();
        if (!swapped.wait(5000))
            return {};
        const QImage next = window.grabWindow();
        if (next == image)
            break;
        image = next;
    }
    return image;
}

QString screensDirectory()
{
    return QStringLiteral(ORVANE_SCREENS_DIR);
}

QStringList writeViewShots(QQuickWindow& window, const QString& view, const QList<ViewShotSize>& sizes)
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
        }
    }
    applyViewScheme(ViewScheme::light);
    return written;
}

} // namespace orvane::test

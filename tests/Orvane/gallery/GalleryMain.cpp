// The design gallery: every shared control in a window, in the scheme chosen
// with its buttons. With --screenshots DIR it writes
// gallery-<scheme>[-small|-large].png for both schemes and exits.

#include "OrvaneClient/Config/AppearanceSettings.h"
#include "OrvaneDesign/Controls/PlaceholderTimeout.h"
#include "OrvaneDesign/Icons/IconSet.h"
#include "OrvaneDesign/Tokens/OrvaneColor.h"
#include "OrvaneDesign/Tokens/OrvaneDesign.h"
#include "OrvaneDesktopAppCore/DesktopAppearanceApplier.h"
#include "OrvanePlatform/ManualClock.h"
#include "OrvanePlatform/UserDefaults.h"

#include <QCommandLineParser>
#include <QDir>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

#include <array>
#include <chrono>
#include <cstdio>

// Shows the QML gallery page with an appearance switch behind it and, when asked, photographs that
// page. The Gallery object links the two sides: QML and the screenshot code both set its
// appearance, which runs through the settings to the shared colours and back to QML as a change
// signal. Everything the page reads, such as fonts, settings, the clock and the context property,
// is set up before the page is loaded, and is declared before the engine so that it outlives the
// QML items.
Q_IMPORT_QML_PLUGIN(OrvaneDesignPlugin)

using namespace orvane;
using namespace Qt::StringLiterals;

namespace {

// What the gallery's QML asks of the program: the appearance, as the
// application applies it, and the icon set's names.
class Gallery : public QObject {
    Q_OBJECT
    Q_PROPERTY(int appearance READ appearance WRITE setAppearance NOTIFY appearanceChanged)
    Q_PROPERTY(QStringList symbols READ symbols CONSTANT)

public:
    explicit Gallery(UserDefaults& defaults)
        : m_settings(defaults, [](AppearanceSettings::Appearance choice) {
              // The applier answers with the scheme that results from the choice, and the shared
              // colours follow that answer rather than the choice itself.
              const bool dark = DesktopAppearanceApplier::apply(choice) == DesktopAppearanceApplier::Scheme::dark;
              OrvaneColor::shared().setScheme(dark ? OrvaneColor::Scheme::Dark : OrvaneColor::Scheme::Light);
          })
    {
        // The setter below emits nothing itself; QML hears of a change only through this
        // forwarding.
        connect(&m_settings, &AppearanceSettings::appearanceChanged, this, &Gallery::appearanceChanged);
        // Sets the colours for the stored choice right away, before any QML is loaded.
        m_settings.applyCurrentAppearance();
    }

    int appearance() const { return int(m_settings.appearance()); }
    // Expects the number of one of the enum's values, as writeScreenshots() passes it.
    void setAppearance(int appearance) { m_settings.setAppearance(AppearanceSettings::Appearance(appearance)); }
    static QStringList symbols() { return IconSet::symbols(); }

Q_SIGNALS:
    void appearanceChanged();

private:
    AppearanceSettings m_settings;
};

// The suffix follows the scheme in the file name; the empty one gives gallery-light.png.
struct Shot {
    const char* suffix;
    QSize size;
};

// Writes six files, three sizes in each of two schemes, and stops at the first failure, leaving
// the files already written. The gallery stays in the last scheme and size used.
bool writeScreenshots(QQuickWindow& window, Gallery& gallery, const QString& directory)
{
    if (!QDir().mkpath(directory))
        return false;
    const std::array shots{Shot{"", QSize(1280, 900)}, Shot{"-small", QSize(520, 640)}, Shot{"-large", QSize(1840, 1400)}};
    const std::array<std::pair<AppearanceSettings::Appearance, const char*>, 2> schemes{
        {{AppearanceSettings::Appearance::light, "light"}, {AppearanceSettings::Appearance::dark, "dark"}}};
    for (const auto& [appearance, name] : schemes) {
        gallery.setAppearance(int(appearance));
        for (const Shot& shot : shots) {
            window.resize(shot.size);
            // A resize takes effect only when the window system has answered.
            if (!QTest::qWaitFor([&] { return window.size() == shot.size; }, 5000))
                return false;
            // The page settles over a few frames (sections laid out for the
            // new width change height and are placed again): draw until two
            // frames agree.
            QImage image;
            // The first frame is compared with a null image, so a good picture takes at least two.
            // If the third and fourth agree, the loop ends there; after ten, the last one drawn is
            // used.
            for (int frame = 0; frame < 10; ++frame) {
                // The spy is made before the update is requested, so the swap cannot slip past it.
                QSignalSpy swapped(&window, &QQuickWindow::frameSwapped);
                window.update();
                if (!swapped.wait(5000))
                    return false;
                const QImage next = window.grabWindow();
                if (next == image)
                    break;
                image = next;
            }
            const QString file =
                QDir(directory).filePath(u"gallery-%1%2.png"_s.arg(QLatin1String(name), QLatin1String(shot.suffix)));
            // A failed grab leaves the image null, since two null images compare equal and end the
            // loop.
            if (image.isNull() || !image.save(file))
                return false;
            std::printf("%s\n", qPrintable(file));
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    QCommandLineParser options;
    options.addHelpOption();
    options.addOption({u"screenshots"_s, u"Write screenshots of both schemes into <dir> and exit."_s, u"dir"_s});
    options.process(app);

    OrvaneDesign::registerFonts();
    // A fresh directory for each run, so no earlier choice of scheme is read and none is left
    // behind.
    QTemporaryDir settingsDir;
    UserDefaults defaults(settingsDir.filePath(u"defaults.json"_s));
    Gallery gallery(defaults);

    // The placeholders wait on a clock the gallery moves on, so that both the
    // waiting and the expired state show.
    ManualClock clock;
    // Must be set before the page is loaded, so that its placeholders take this clock.
    PlaceholderTimeout::setDefaultClock(&clock);

    QQmlApplicationEngine engine;
    engine.rootContext()->setContextProperty(u"gallery"_s, &gallery);
    engine.load(QUrl(u"qrc:/OrvaneDesignGallery/gallery/Gallery.qml"_s));
    if (engine.rootObjects().isEmpty())
        return 1;
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().constFirst());
    if (!window)
        return 1;
    // Order matters: the placeholders already there run out now, and the one the property asks for
    // starts afterwards. Nothing moves the clock again, so it keeps waiting.
    clock.advance(PlaceholderTimeout::waitingTime);
    window->setProperty("freshPlaceholder", true);

    if (options.isSet(u"screenshots"_s)) {
        // A window that is not exposed draws no frames, and the screenshots wait for frames.
        if (!QTest::qWaitForWindowExposed(window))
            return 1;
        return writeScreenshots(*window, gallery, options.value(u"screenshots"_s)) ? 0 : 1;
    }
    return QGuiApplication::exec();
}

#include "GalleryMain.moc"

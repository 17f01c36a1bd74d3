/*
 * Checks the way from the desktop's settings portal over D-Bus to the application's palette. The
 * fixture starts a mock portal in a process of its own for each test, and the tests set its reply
 * with answer() and send its change signal with announce(). They apply an appearance without
 * passing a scheme, so the applier has to get it from the bus. The reply must therefore be in
 * place before anything that makes the applier read it.
 */
#include "OrvaneDesktopAppCore/DesktopAppearanceApplier.h"

#include "OrvanePlatform/UserDefaults.h"
#include "support/RunTask.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>

using namespace orvane;

namespace {

using Appearance = AppearanceSettings::Appearance;

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString portalSettings = QStringLiteral("org.freedesktop.portal.Settings");
const QString mockInterface = QStringLiteral("org.freedesktop.DBus.Mock");

// The desktop's settings portal, played by python3-dbusmock on the private
// session bus of the test session.
class SettingsPortal {
public:
    SettingsPortal()
    {
        // The mock's error output goes to the test's own, so that a failed start can be explained,
        // while its normal output is dropped.
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.setStandardOutputFile(QProcess::nullDevice());
        m_process.start(QStringLiteral("/usr/bin/python3"),
                        {QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--session"), portalService, portalPath,
                         portalSettings});
    }
    ~SettingsPortal()
    {
        m_process.terminate();
        // Waits for the process to end, because the next test starts a mock that takes the same
        // bus name.
        m_process.waitForFinished();
    }

    bool started()
    {
        // A running process is not enough: the mock takes its bus name some time later, and calls
        // sent before that would find no service.
        return m_process.waitForStarted() && test::waitUntil([] {
                   return QDBusConnection::sessionBus().interface()->isServiceRegistered(portalService).value();
               });
    }

    // "Read" answers the scheme wrapped in one variant or, as some portals
    // do, in two.
    bool answer(quint32 scheme, int variantLevel)
    {
        // Python code that the mock runs for a Read call. Scheme 1 at level 2 gives "ret =
        // dbus.UInt32(1, variant_level=2)".
        const QString code =
            QStringLiteral("ret = dbus.UInt32(%1, variant_level=%2)").arg(QString::number(scheme), QString::number(variantLevel));
        return mock(QStringLiteral("AddMethod"),
                    {portalSettings, QStringLiteral("Read"), QStringLiteral("ss"), QStringLiteral("v"), code});
    }

    bool announce(quint32 scheme)
    {
        // The signal's arguments in the order of its signature "ssv": namespace, key and value.
        // The quint32 keeps its type and travels as an unsigned D-Bus integer.
        const QVariantList args{QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"),
                                QVariant::fromValue(scheme)};
        // The list is wrapped into a single variant, so that it arrives as one array argument
        // instead of being spread over several.
        return mock(QStringLiteral("EmitSignal"),
                    {portalSettings, QStringLiteral("SettingChanged"), QStringLiteral("ssv"), QVariant::fromValue(args)});
    }

private:
    bool mock(const QString& method, const QVariantList& arguments)
    {
        QDBusMessage call = QDBusMessage::createMethodCall(portalService, portalPath, mockInterface, method);
        call.setArguments(arguments);
        // Blocks until the mock has replied, so a test can go on knowing that its instruction was
        // carried out. An error reply fails the test and gives false.
        const QDBusMessage reply = QDBusConnection::sessionBus().call(call);
        if (reply.type() != QDBusMessage::ReplyMessage)
            ADD_FAILURE() << reply.errorMessage().toStdString();
        return reply.type() == QDBusMessage::ReplyMessage;
    }

    QProcess m_process;
};

// Asks for the attribute too, since a platform palette could have the same window colour.
bool showsDark()
{
    return QCoreApplication::testAttribute(Qt::AA_SetPalette) &&
           QGuiApplication::palette().color(QPalette::Window) == DesktopAppearanceApplier::darkPalette().color(QPalette::Window);
}

bool showsLight()
{
    return QCoreApplication::testAttribute(Qt::AA_SetPalette) &&
           QGuiApplication::palette().color(QPalette::Window) == DesktopAppearanceApplier::lightPalette().color(QPalette::Window);
}

// Looks only at whether the application set a palette, not at its colours, so it holds on any
// platform palette.
bool cleared()
{
    return !QCoreApplication::testAttribute(Qt::AA_SetPalette);
}

class DesktopAppearancePortalTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Has to come first: started() uses the interface of the session bus, which is null
        // without a connection.
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "needs the private session bus that the test session opens";
        ASSERT_TRUE(portal.started()) << "python3-dbusmock did not take the portal's name";
    }
    void TearDown() override { DesktopAppearanceApplier::apply(Appearance::system, std::nullopt); }

    SettingsPortal portal;
};

} // namespace

TEST_F(DesktopAppearancePortalTest, SystemFollowsTheSchemeThePortalReports)
{
    struct Case {
        const char* name;
        Appearance appearance;
        quint32 scheme;
        int variantLevel;
        bool (*shown)();
    };
    // The doubly wrapped replies must be read like the single ones, and the last two cases show
    // that an explicit choice wins over the portal's answer.
    const std::array cases{
        Case{"system, prefers dark", Appearance::system, 1, 1, &showsDark},
        Case{"system, prefers dark, doubly wrapped", Appearance::system, 1, 2, &showsDark},
        Case{"system, prefers light", Appearance::system, 2, 2, &cleared},
        Case{"system, no preference", Appearance::system, 0, 1, &cleared},
        Case{"light on a dark desktop", Appearance::light, 1, 2, &showsLight},
        Case{"dark on a light desktop", Appearance::dark, 2, 1, &showsDark},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(portal.answer(c.scheme, c.variantLevel));
        // Starts from an explicit light palette, so that "cleared" and "dark" have to be brought
        // about by the call below.
        DesktopAppearanceApplier::apply(Appearance::light, std::nullopt);
        DesktopAppearanceApplier::apply(c.appearance);
        EXPECT_TRUE(c.shown());
    }
}

TEST_F(DesktopAppearancePortalTest, ADesktopSchemeChangeAppliesTheCurrentChoiceAgain)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    UserDefaults defaults(dir.filePath(QStringLiteral("defaults.json")));
    AppearanceSettings settings(defaults, [](Appearance a) { DesktopAppearanceApplier::apply(a); });
    // Must be in place before the first announce(), or nothing would react to the signal.
    ASSERT_TRUE(DesktopAppearanceApplier::followDesktopChanges(settings));

    // No preference gives a cleared palette as the starting point for the two changes.
    ASSERT_TRUE(portal.answer(0, 2));
    settings.setAppearance(Appearance::system);
    EXPECT_TRUE(cleared());

    ASSERT_TRUE(portal.answer(1, 2));
    // Sent after the new answer is set, so the value in the signal and a fresh Read agree. The
    // choice itself stays "system"; the palette changes because of the desktop alone.
    ASSERT_TRUE(portal.announce(1));
    // Polled, since the signal arrives through the event loop some time after the call returns.
    EXPECT_TRUE(test::waitUntil(showsDark));

    ASSERT_TRUE(portal.answer(2, 2));
    ASSERT_TRUE(portal.announce(2));
    EXPECT_TRUE(test::waitUntil(cleared));
}

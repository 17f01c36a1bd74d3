#include <QGuiApplication>
#include <QLoggingCategory>

#include <gtest/gtest.h>

#include <cstdlib>

// Every test binary owns one application object so that timers, sockets and
// QML behave as they do in the application; views render offscreen.
int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        qputenv("QT_QUICK_BACKEND", "software");
    ::testing::InitGoogleTest(&argc, argv);
    QGuiApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("OrvaneTests"));
    QCoreApplication::setApplicationName(QStringLiteral("orvane-tests"));
    return RUN_ALL_TESTS();
}

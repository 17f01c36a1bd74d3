/*
 * Checks that messages from Qt's logging macros and from QML reach a dated log file on disk. Each
 * test keeps a QtMessageLog alive only within an inner block; messages sent meanwhile go through
 * the fixture's sink into a temporary folder, and the file is read back after the block closes.
 * Sink and log share one manual clock, so the file name and time stamps are predictable.
 */
#include "OrvaneClient/Logging/QtMessageLog.h"
#include "OrvaneClient/Logging/DiskLogSink.h"
#include "OrvanePlatform/ManualClock.h"

#include <QFile>
#include <QLoggingCategory>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using namespace orvane;

namespace {

Q_LOGGING_CATEGORY(lcSample, "orvane.sample")

QString contents(const QString& path)
{
    QFile file(path);
    // An unreadable file yields a marker rather than an empty string, so a failed check prints why
    // nothing matched.
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("<missing>");
    return QString::fromUtf8(file.readAll());
}

struct QtMessageLogTest : testing::Test {
    QTemporaryDir folder;
    // Built from local time, as the expected stamps are.
    ManualClock clock{std::chrono::milliseconds(QDateTime(QDate(2026, 3, 10), QTime(9, 15, 2, 123)).toMSecsSinceEpoch())};
    std::shared_ptr<DiskLogSink> sink = std::make_shared<DiskLogSink>(folder.path(), 5'000'000, 7, clock);

    QString todaysFile() const { return contents(folder.filePath(QStringLiteral("orvane-2026-03-10.log"))); }
};

} // namespace

TEST_F(QtMessageLogTest, QtWarningsAndCategoryLinesLandInTheDaysFile)
{
    {
        QtMessageLog log(sink, clock);
        qWarning("plain warning %d", 42);
        qCInfo(lcSample).noquote() << "a module's line";
    }
    // Sent after the block has destroyed the log, so it must not reach the file.
    qWarning("after the log is gone");

    const QString text = todaysFile();
    EXPECT_TRUE(text.contains(QStringLiteral("[2026-03-10 09:15:02.123] default warning: plain warning 42\n")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("[2026-03-10 09:15:02.123] orvane.sample info: a module's line\n")))
        << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("after the log is gone"))) << text.toStdString();
}

TEST_F(QtMessageLogTest, QmlWarningsLandInTheDaysFile)
{
    {
        // Declared before the engine and so destroyed after it.
        QtMessageLog log(sink, clock);
        QQmlEngine engine;
        QQmlComponent component(&engine);
        component.setData(QByteArrayLiteral("import QtQuick\n"
                                            "Item {\n"
                                            "    property int broken: missingName\n"
                                            "    Component.onCompleted: console.warn(\"from the view\")\n"
                                            "}\n"),
                          QUrl(QStringLiteral("file:///views/Sample.qml")));
        // The unknown name doesn't stop compilation; its binding fails only when create()
        // evaluates it.
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        std::unique_ptr<QObject> object(component.create());
        ASSERT_TRUE(object);
    }

    const QString text = todaysFile();
    EXPECT_TRUE(
        text.contains(QStringLiteral("warning: file:///views/Sample.qml:3: ReferenceError: missingName is not defined\n")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("warning: from the view\n"))) << text.toStdString();
}

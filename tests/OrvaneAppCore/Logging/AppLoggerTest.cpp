/*
 * Checks how AppLogger stamps lines, keeps a limited number in memory, passes them to a disk sink
 * and picks the source for an export. The fixture fixes the time zone, a temporary folder and a
 * clock that is never moved, so stamps and file names can be compared as exact text. Most tests
 * log a few lines and then compare the memory with the file, as the two differ after a clear or
 * when the capacity is reached.
 */
#include "OrvaneAppCore/Logging/AppLogger.h"
#include "OrvanePlatform/ManualClock.h"
#include "support/ScopedTimeZone.h"
#include "support/SignalCount.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>

using namespace orvane;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// 2025-03-14 08:26:53.589 UTC: 09:26:53.589 in Oslo.
constexpr Clock::duration logTime = 1'741'940'813'589ms;

// The marker keeps a file that cannot be opened apart from one that is empty.
QString fileText(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return u"<missing>"_s;
    return QString::fromUtf8(file.readAll());
}

struct AppLoggerTest : ::testing::Test {
    test::ScopedTimeZone zone{"Europe/Oslo"};
    QTemporaryDir dir;
    ManualClock clock{logTime};

    // Every call makes a new sink on the same Logs folder inside the temporary directory.
    std::unique_ptr<DiskLogSink> sink()
    {
        return std::make_unique<DiskLogSink>(dir.filePath(u"Logs"_s), AppLogger::diskFileLimitBytes, AppLogger::diskRetentionDays,
                                             clock);
    }
};

TEST_F(AppLoggerTest, ALineIsTheLocalTimeInBracketsAndTheMessageUnchanged)
{
    AppLogger logger(AppLogger::applicationCapacity, sink(), clock);
    logger.log(u"[rec 42] ⚠ capture stalled ms=5100"_s);
    logger.log(u"  two\nlines  "_s);
    const QStringList expected{
        u"[2025-03-14 09:26:53.589] [rec 42] ⚠ capture stalled ms=5100"_s,
        u"[2025-03-14 09:26:53.589]   two\nlines  "_s,
    };
    EXPECT_EQ(logger.lines(), expected);
    // In the file each entry ends with a line break. One inside a message is written as it is, so
    // the second entry is one item in memory but two lines on disk.
    EXPECT_EQ(fileText(logger.diskSink()->currentFilePath()), expected.join(u'\n') + u'\n');

    // The stamp follows the user's zone as it is when the line is written.
    test::ScopedTimeZone utc("UTC");
    logger.log(u"later"_s);
    EXPECT_EQ(logger.lines().last(), u"[2025-03-14 08:26:53.589] later"_s);
}

TEST_F(AppLoggerTest, MemoryKeepsTheNewestLinesWhileTheFileKeepsThemAll)
{
    struct Case {
        qsizetype capacity;
        int written;
    };
    // One line too many, fewer lines than fit, and no room at all: 501 lines at capacity 500 leave
    // 2 to 501, 2 at capacity 3 leave both, 4 at capacity 0 leave none.
    for (const Case c : std::array{Case{500, 501}, Case{3, 2}, Case{0, 4}}) {
        SCOPED_TRACE(c.capacity);
        // A folder for each case, since the clock stands still and the cases would otherwise share
        // one day's file and its line count.
        QTemporaryDir folder;
        auto ownSink = std::make_unique<DiskLogSink>(folder.path(), AppLogger::diskFileLimitBytes, 7, clock);
        AppLogger logger(c.capacity, std::move(ownSink), clock);
        test::SignalCount changes(&logger, &AppLogger::linesChanged);
        for (int i = 1; i <= c.written; ++i)
            logger.log(QString::number(i));

        // Every append announces itself, also one that is dropped at once.
        EXPECT_EQ(changes.count(), c.written);
        const qsizetype kept = qMin<qsizetype>(c.capacity, c.written);
        ASSERT_EQ(logger.lines().size(), kept);
        // The oldest kept number is written - kept + 1, for example 501 - 500 + 1 = 2. The "] " in
        // front makes sure that 12 does not pass for 2.
        for (qsizetype i = 0; i < kept; ++i)
            EXPECT_TRUE(logger.lines()[i].endsWith(u"] "_s + QString::number(c.written - kept + 1 + i)));
        EXPECT_EQ(fileText(logger.diskSink()->currentFilePath()).count(u'\n'), c.written);
    }
}

TEST_F(AppLoggerTest, ExportPrefersTodaysFileAndFallsBackToMemory)
{
    AppLogger logger(AppLogger::applicationCapacity, sink(), clock);
    const QString path = logger.diskSink()->currentFilePath();
    // With nothing logged, both the file and the memory are empty, and so is the export.
    EXPECT_EQ(logger.exportText(), QString());
    logger.log(u"first"_s);
    logger.log(u"second"_s);

    test::SignalCount changes(&logger, &AppLogger::linesChanged);
    // Empties the memory and leaves the file alone, so the export below still has both lines. The
    // second call finds nothing to clear and is announced all the same.
    logger.clear();
    logger.clear();
    EXPECT_EQ(changes.count(), 2);
    EXPECT_TRUE(logger.lines().isEmpty());
    EXPECT_EQ(logger.exportText(), u"[2025-03-14 09:26:53.589] first\n[2025-03-14 09:26:53.589] second\n"_s);

    // An unreadable or empty file gives way to the memory, joined without a
    // trailing line break.
    logger.log(u"third"_s);
    // Since the clear the memory holds "third" alone, while the file had three lines, so the
    // result shows which source was used.
    ASSERT_TRUE(QFile::remove(path));
    EXPECT_EQ(logger.exportText(), u"[2025-03-14 09:26:53.589] third"_s);
    QFile empty(path);
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    EXPECT_EQ(logger.exportText(), u"[2025-03-14 09:26:53.589] third"_s);

    EXPECT_EQ(logger.diskLogCurrentFileURL(), QUrl::fromLocalFile(path));
    EXPECT_EQ(logger.diskLogDirectoryURL(), QUrl::fromLocalFile(dir.filePath(u"Logs"_s)));
}

// A null sink is allowed: the export then comes from memory, and both disk locations are absent
// rather than empty URLs.
TEST_F(AppLoggerTest, WithoutADiskSinkTheLogLivesInMemoryOnly)
{
    AppLogger logger(AppLogger::applicationCapacity, nullptr, clock);
    EXPECT_EQ(logger.exportText(), QString());
    logger.log(u"a"_s);
    logger.log(u"b"_s);
    EXPECT_EQ(logger.exportText(), u"[2025-03-14 09:26:53.589] a\n[2025-03-14 09:26:53.589] b"_s);
    EXPECT_EQ(logger.diskLogCurrentFileURL(), std::nullopt);
    EXPECT_EQ(logger.diskLogDirectoryURL(), std::nullopt);
}

TEST_F(AppLoggerTest, TheDefaultSinkWritesUnderTheBundleFolderOrTheSupportFolder)
{
    const auto underBase = AppLogger::makeDefaultDiskSink(dir.path(), clock);
    ASSERT_NE(underBase, nullptr);
    EXPECT_EQ(underBase->directory(), dir.filePath(u"no.orvane.desktop/Logs"_s));
    // The file is there as soon as the sink is made, before any line is logged, and is named after
    // the clock's date.
    EXPECT_TRUE(QFile::exists(dir.filePath(u"no.orvane.desktop/Logs/orvane-2025-03-14.log"_s)));

    // Without a base, Logs lies directly in the application's local data folder, with no bundle
    // folder between.
    const auto inSupport = AppLogger::makeDefaultDiskSink(std::nullopt, clock);
    ASSERT_NE(inSupport, nullptr);
    EXPECT_EQ(inSupport->directory(),
              QDir(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation)).filePath(u"Logs"_s));

    // A base that is a file leaves no sink, and the logger then keeps its
    // lines in memory.
    QFile blocker(dir.filePath(u"blocker"_s));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // No folder can be created beneath a regular file, so the factory returns null instead of a
    // sink that cannot write.
    EXPECT_EQ(AppLogger::makeDefaultDiskSink(blocker.fileName(), clock), nullptr);
}

} // namespace

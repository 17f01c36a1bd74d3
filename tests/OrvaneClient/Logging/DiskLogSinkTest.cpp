/*
 * Checks how the log sink names, trims and prunes its daily files, using a temporary folder and a
 * clock set by hand. A test puts files in place first, because building the sink already prunes
 * old files and opens the one of the day. It then writes lines or moves the clock and compares the
 * bytes on disk. Bounds of 16 or 20 bytes make the trimming easy to follow, and one test repeats
 * it at five million.
 */
#include "OrvaneClient/Logging/DiskLogSink.h"
#include "OrvanePlatform/ManualClock.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>

using namespace orvane;
using namespace std::chrono_literals;

namespace {

// Reads day and time in the local zone, in keeping with file names that follow the local day.
Clock::duration at(QDate day, QTime time)
{
    return std::chrono::milliseconds(QDateTime(day, time).toMSecsSinceEpoch());
}

// Gives a marker for a file that cannot be opened, so a missing log differs from an empty one.
QByteArray contents(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArrayLiteral("<missing>");
    return file.readAll();
}

// The assertion ends only this helper, not the test that calls it. The file is closed on return,
// so its bytes are on disk before a sink is built.
void put(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

QString logName(QDate day)
{
    return QStringLiteral("orvane-") + day.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".log");
}

const QDate today(2026, 3, 10);

} // namespace

TEST(DiskLogSink, KeepsTodayAndTheSixDaysBeforeByTheNameAlone)
{
    QTemporaryDir folder;
    struct Case {
        QString name;
        bool kept;
    };
    // Seven days including today: on 10 March the oldest kept file is that of 4 March. The
    // outcomes fit a comparison of names instead of dates: 1999 and the bare full stop sort before
    // 2026-03-04 and go, while notes and the future day sort after it and stay. Another prefix or
    // ending is left alone.
    const std::array cases{
        Case{logName(today), true},
        Case{logName(today.addDays(-6)), true},
        Case{logName(today.addDays(-7)), false},
        Case{logName(today.addDays(-400)), false},
        Case{logName(today.addDays(3)), true},
        Case{QStringLiteral("orvane-notes.log"), true},
        Case{QStringLiteral("orvane-1999.log"), false},
        Case{QStringLiteral("orvane-.log"), false},
        Case{QStringLiteral("other-2020-01-01.log"), true},
        Case{QStringLiteral("orvane-2020-01-01.txt"), true},
        Case{QStringLiteral("orvane-2020-01-01.log.gz"), true},
    };
    for (const Case& c : cases)
        put(folder.filePath(c.name), "old line\n");
    // A fresh file date says nothing: only the name counts.
    ManualClock clock(at(today, QTime(9, 30)));
    // Nothing is written in this test, so the pruning must happen while the sink is being built.
    const DiskLogSink sink(folder.path(), 5'000'000, 7, clock);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_EQ(QFile::exists(folder.filePath(c.name)), c.kept);
    }
    EXPECT_EQ(sink.currentFilePath(), folder.filePath(logName(today)));
    EXPECT_EQ(contents(sink.currentFilePath()), "old line\n") << "an existing file of the day is kept as it is";
}

TEST(DiskLogSink, TrimsFromTheFrontToALineBoundaryOnlyAboveTheBound)
{
    struct Case {
        const char* name;
        QByteArray existing;
        QString line;
        // The line feed added to each line counts towards the bound: 11 bytes and abcd with its
        // line feed make exactly 16 and stay, while abcde makes 17 and costs the whole first line.
        QByteArray expected;
    };
    // Bound of 16 bytes.
    const std::array cases{
        Case{"exactly the bound", "0123456789\n", QStringLiteral("abcd"), "0123456789\nabcd\n"},
        Case{"one byte over", "0123456789\n", QStringLiteral("abcde"), "abcde\n"},
        Case{"tail starts mid-line", "aaaa\nbbbb\n", QStringLiteral("cccccccc"), "bbbb\ncccccccc\n"},
        Case{"a line longer than the bound", "", QStringLiteral("0123456789abcdefghij"), ""},
        Case{"line feeds inside a line", "", QStringLiteral("a\nb"), "a\nb\n"},
        Case{"empty line", "x\n", QString(), "x\n\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        put(folder.filePath(logName(today)), c.existing);
        ManualClock clock(at(today, QTime(12, 0)));
        DiskLogSink sink(folder.path(), 16, 7, clock);
        // In the mid-line case 10 + 9 = 19 bytes. The last 16 would begin inside aaaa, so the cut
        // moves on to bbbb and leaves 14. A line of 21 bytes has no line start within its last 16,
        // which leaves the file empty.
        sink.write(c.line);
        EXPECT_EQ(contents(sink.currentFilePath()), c.expected);
    }
}

TEST(DiskLogSink, StaysWithinFiveMillionBytesOfWholeLines)
{
    QTemporaryDir folder;
    const QByteArray line(99, 'x');
    QByteArray existing;
    for (int i = 0; i < 50'000; ++i)
        existing += line + '\n';
    // 50,000 lines of 100 bytes fill the bound exactly, so the next write must trim.
    ASSERT_EQ(existing.size(), 5'000'000);
    put(folder.filePath(logName(today)), existing);
    ManualClock clock(at(today, QTime(12, 0)));
    DiskLogSink sink(folder.path(), 5'000'000, 7, clock);

    sink.write(QStringLiteral("first over the bound"));
    QByteArray after = contents(sink.currentFilePath());
    EXPECT_LE(after.size(), 5'000'000);
    // The new line takes 21 bytes and pushes out one old line of 100, which leaves 4,999,921.
    // Dropping a second old line would fail this check.
    EXPECT_GT(after.size(), 5'000'000 - 100);
    EXPECT_TRUE(after.startsWith(line + '\n'));
    EXPECT_TRUE(after.endsWith("first over the bound\n"));

    // These 7 bytes fit into the room left by the first trim, so both new lines must still be
    // there.
    sink.write(QStringLiteral("second"));
    after = contents(sink.currentFilePath());
    EXPECT_LE(after.size(), 5'000'000);
    EXPECT_TRUE(after.endsWith("first over the bound\nsecond\n"));
}

TEST(DiskLogSink, ANewDayStartsAFreshFileAndPrunes)
{
    QTemporaryDir folder;
    const QDate tomorrow = today.addDays(1);
    // This is the file of 4 March, still the oldest one kept on 10 March, and due for removal a
    // day later.
    put(folder.filePath(logName(tomorrow.addDays(-7))), "due tomorrow\n");
    ManualClock clock(at(today, QTime(23, 59, 59)));
    DiskLogSink sink(folder.path(), 20, 7, clock);
    EXPECT_TRUE(QFile::exists(folder.filePath(logName(tomorrow.addDays(-7)))));

    sink.write(QStringLiteral("late evening"));
    // Moves from 23:59:59 to 00:00:01. The same sink must notice the new day at its next write,
    // without being built again.
    clock.advance(2s);
    sink.write(QStringLiteral("just after midnight"));

    EXPECT_EQ(sink.currentFilePath(), folder.filePath(logName(tomorrow)));
    // With its line feed this line is exactly 20 bytes, the bound, so it is kept whole.
    EXPECT_EQ(contents(folder.filePath(logName(tomorrow))), "just after midnight\n");
    EXPECT_EQ(contents(folder.filePath(logName(today))), "late evening\n");
    EXPECT_FALSE(QFile::exists(folder.filePath(logName(tomorrow.addDays(-7)))));
}

TEST(DiskLogSink, LinesAreDroppedWhileTheFileIsGoneAndAFolderThatCannotBeMadeFails)
{
    QTemporaryDir folder;
    ManualClock clock(at(today, QTime(8, 0)));
    DiskLogSink sink(folder.filePath(QStringLiteral("Logs/nested")), 1000, 7, clock);
    ASSERT_TRUE(QFile::exists(sink.currentFilePath())) << "created empty with its folders";
    EXPECT_EQ(contents(sink.currentFilePath()), "");
    ASSERT_TRUE(QFile::remove(sink.currentFilePath()));
    // The write must neither throw nor create the file again; the line is simply lost.
    sink.write(QStringLiteral("lost"));
    EXPECT_FALSE(QFile::exists(sink.currentFilePath()));

    // A plain file in the place of a parent folder makes it impossible to create the log folder,
    // which the constructor reports by throwing.
    put(folder.filePath(QStringLiteral("plain-file")), "x");
    EXPECT_THROW(DiskLogSink(folder.filePath(QStringLiteral("plain-file/Logs")), 1000, 7, clock), DiskLogSink::Error);
}

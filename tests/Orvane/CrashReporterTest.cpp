// How a run ended, as the next launch tells it: real children of the test,
// forked and started as the crash driver, die by a fault, an abort or an
// uncaught exception and leave their marker line; the next launch of the
// driver on the same folder reports it in the daily log. The launch steps
// that arm nothing run in the test's own process.
#include "CrashReporter.h"

#include "OrvaneAppCore/Logging/AppLogger.h"
#include "OrvaneClient/Config/OrvaneBrand.h"
#include "OrvanePlatform/ManualClock.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <optional>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace orvane;
using namespace Qt::StringLiterals;

namespace {

// Matched from the first character of a message whose stamp is already removed, so the leading
// symbol and the exact wording must stay those that the reporter logs.
const QString crashedPrefix = u"✗ previous run crashed"_s;
const QString uncleanWarning = u"⚠ previous session ended without a clean-exit marker (force-quit, hang, or power loss)"_s;

// How a child ended: by a signal (its number) or by exiting (its status).
struct Ending {
    // Tells how to read the number: a death by SIGSEGV gives true with SIGSEGV, while a driver
    // that outlives its end gives false with 4.
    bool signalled = false;
    int number = 0;
};

// A file that can't be opened gives nullopt, an empty one gives an empty array. The tests depend
// on the difference: comparing with QByteArray() passes only if the file exists and has no bytes.
std::optional<QByteArray> contents(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

// The logged messages without their time stamps, oldest first.
QStringList messages(const QStringList& lines)
{
    QStringList texts;
    // The cut is made after the first "] ", so a later one inside the message survives. Each line
    // must carry a stamp: without the separator indexOf gives -1 and mid(1) would drop the first
    // character.
    for (const QString& line : lines)
        texts << line.mid(line.indexOf(u"] "_s) + 2);
    return texts;
}

QStringList startingWith(const QStringList& texts, const QString& prefix)
{
    QStringList found;
    for (const QString& text : texts)
        if (text.startsWith(prefix))
            found << text;
    return found;
}

// A data folder of the test's own, launched into again and again.
class CrashLaunchTest : public ::testing::Test {
protected:
    // One launch of the driver, forked and left to end as it will.
    Ending launch(const char* end) const
    {
        // Both byte arrays need names of their own, because argv keeps pointers into them until
        // execv has run.
        const QByteArray program = QFile::encodeName(QStringLiteral(ORVANE_CRASH_DRIVER));
        const QByteArray folder = QFile::encodeName(data.path());
        // Program, folder and end make the three arguments that the driver insists on; with
        // another number it prints its usage and exits with 2. Built before the fork, so the child
        // has nothing left to allocate.
        char* const argv[] = {const_cast<char*>(program.constData()), const_cast<char*>(folder.constData()),
                              const_cast<char*>(end), nullptr};
        const pid_t pid = ::fork();
        // The child either becomes the driver or, if execv fails, leaves with status 127. It uses
        // _exit so that the exit handlers and buffered output copied from the test process don't
        // run a second time.
        if (pid == 0) {
            // The dying children leave no core files behind.
            const rlimit none{0, 0};
            ::setrlimit(RLIMIT_CORE, &none);
            ::execv(argv[0], argv);
            ::_exit(127);
        }
        int status = 0;
        // A signal arriving in the test can interrupt the wait, which is then taken up again.
        // Returning only after the child has ended is what lets the callers read its files at
        // once.
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
        if (WIFSIGNALED(status))
            return {true, WTERMSIG(status)};
        return {false, WEXITSTATUS(status)};
    }

    QString logsPath(const QString& name) const
    {
        // An empty name gives the Logs folder itself, which logged() uses to list it.
        return QDir(data.filePath(OrvaneBrand::bundleIdentifier() + u"/Logs"_s)).filePath(name);
    }
    QString markerPath() const { return logsPath(QString::fromLatin1(CrashReporter::markerFileName)); }
    QString statePath() const { return logsPath(QString::fromLatin1(CrashReporter::sessionStateFileName)); }

    // Every message of every launch so far, from the daily files.
    QStringList logged() const
    {
        // Collects across launches, so the counts in the tests are cumulative. Sorting the files
        // by name keeps the newest message last only as long as their names sort by day. Before
        // the first launch there is no folder and the list is empty.
        QStringList lines;
        const QDir logs(logsPath(QString()));
        for (const QString& name : logs.entryList({u"orvane-*.log"_s}, QDir::Files, QDir::Name))
            lines << QString::fromUtf8(contents(logs.filePath(name)).value_or(QByteArray())).split(u'\n', Qt::SkipEmptyParts);
        return messages(lines);
    }

    // GoogleTest builds a new fixture for each test, so launches within one test see each other's
    // files and those of different tests don't.
    QTemporaryDir data;
};

// The end is both the driver's argument and the source of the test's name; the marker is compared
// byte for byte, line feeds included.
struct CrashCase {
    const char* end;
    int signal;
    QByteArray marker;
};

class CrashEndTest : public CrashLaunchTest, public ::testing::WithParamInterface<CrashCase> {};

} // namespace

TEST_P(CrashEndTest, LeavesItsMarkerLinesAndTheNextLaunchReportsThem)
{
    const CrashCase& c = GetParam();
    SCOPED_TRACE(c.end);

    const Ending crash = launch(c.end);
    EXPECT_TRUE(crash.signalled) << "exit status " << crash.number;
    EXPECT_EQ(crash.number, c.signal);
    EXPECT_EQ(contents(markerPath()), c.marker);
    // Must be read before the next launch, which deletes the marker and makes a new one with a
    // later time.
    const QString at = QFileInfo(markerPath()).lastModified().toString(u"yyyy-MM-dd HH:mm:ss"_s);

    const Ending next = launch("exit");
    EXPECT_FALSE(next.signalled);
    EXPECT_EQ(next.number, 0);
    // Two lines become one: "CRASH exception=std::runtime_error\nCRASH signal=SIGABRT\n" loses its
    // last line feed and turns into "CRASH exception=std::runtime_error; CRASH signal=SIGABRT".
    const QString reported = QString::fromUtf8(c.marker).trimmed().replace(u'\n', u"; "_s);
    EXPECT_EQ(startingWith(logged(), crashedPrefix), QStringList{crashedPrefix + u" at "_s + at + u": "_s + reported});
    // The crash explains the missing clean exit.
    EXPECT_TRUE(startingWith(logged(), uncleanWarning).isEmpty());
    // Reported, deleted, and made again, empty, by the new launch's handlers.
    EXPECT_EQ(contents(markerPath()), QByteArray());
    EXPECT_EQ(contents(statePath()), QByteArray("running"));
}

// The stack overflow also proves that the handler can run with no ordinary stack left. An uncaught
// exception leaves two lines, since its type is written first and the abort that follows adds the
// signal.
INSTANTIATE_TEST_SUITE_P(
    Ends, CrashEndTest,
    ::testing::Values(CrashCase{"segv", SIGSEGV, "CRASH signal=SIGSEGV\n"},
                      CrashCase{"stack-overflow", SIGSEGV, "CRASH signal=SIGSEGV\n"},
                      CrashCase{"abort", SIGABRT, "CRASH signal=SIGABRT\n"}, CrashCase{"bus", SIGBUS, "CRASH signal=SIGBUS\n"},
                      CrashCase{"ill", SIGILL, "CRASH signal=SIGILL\n"}, CrashCase{"trap", SIGTRAP, "CRASH signal=SIGTRAP\n"},
                      CrashCase{"exception", SIGABRT, "CRASH exception=std::runtime_error\nCRASH signal=SIGABRT\n"},
                      CrashCase{"orvane-exception", SIGABRT, "CRASH exception=orvane::CancelledError\nCRASH signal=SIGABRT\n"}),
    [](const ::testing::TestParamInfo<CrashCase>& info) {
        std::string name = info.param.end;
        // GoogleTest doesn't accept hyphens in parameter names, so "stack-overflow" becomes
        // "stackoverflow". Names must still differ after this.
        std::erase(name, '-');
        return name;
    });

TEST_F(CrashLaunchTest, AnotherSignalLeavesAnEmptyMarkerThatIsNeitherReportedNorDeleted)
{
    // The default action of SIGUSR1 ends the process. No line is written, yet the state stays
    // "running", so the next launch warns of an unclean exit instead of a crash.
    const Ending crash = launch("usr1");
    EXPECT_TRUE(crash.signalled);
    EXPECT_EQ(crash.number, SIGUSR1);
    EXPECT_EQ(contents(markerPath()), QByteArray());

    launch("exit");
    EXPECT_TRUE(startingWith(logged(), crashedPrefix).isEmpty());
    EXPECT_EQ(startingWith(logged(), uncleanWarning).size(), 1);
    EXPECT_EQ(contents(markerPath()), QByteArray());
}

TEST_F(CrashLaunchTest, TheSessionStateTellsACleanExitFromAnUncleanOne)
{
    // The first launch ever has nothing to report.
    launch("exit");
    EXPECT_TRUE(logged().filter(u"previous"_s).isEmpty()) << logged().join(u'\n').toStdString();
    EXPECT_EQ(contents(statePath()), QByteArray("running"));
    EXPECT_EQ(contents(markerPath()), QByteArray());

    launch("clean");
    // This warning is about the first launch, which left "running" behind; the clean mark comes
    // afterwards and only speaks for the launch that made it.
    EXPECT_EQ(startingWith(logged(), uncleanWarning).size(), 1);
    EXPECT_EQ(logged().last(), u"clean exit recorded"_s);
    EXPECT_EQ(contents(statePath()), QByteArray("clean"));

    launch("exit");
    // Still one, because the launch before ended clean. This launch leaves "running" again, which
    // brings the second warning on the next.
    EXPECT_EQ(startingWith(logged(), uncleanWarning).size(), 1);
    EXPECT_EQ(contents(statePath()), QByteArray("running"));

    launch("exit");
    EXPECT_EQ(startingWith(logged(), uncleanWarning).size(), 2);
    EXPECT_TRUE(startingWith(logged(), crashedPrefix).isEmpty());
}

// The quit request and the loop's end both mark the clean exit, and each
// mark is written again and logged (the line follows a successful write only).
TEST_F(CrashLaunchTest, AQuitBySigtermRecordsTheCleanExitAtEachMark)
{
    for (const char* end : {"sigterm", "sigterm-recording"}) {
        SCOPED_TRACE(end);
        // Both ends share one folder and its log, so each pass counts from its own start: from 0
        // to 2, then from 2 to 4.
        const qsizetype earlier = logged().count(u"clean exit recorded"_s);
        const Ending quit = launch(end);
        EXPECT_FALSE(quit.signalled) << "signal " << quit.number;
        EXPECT_EQ(quit.number, 0);
        EXPECT_EQ(logged().count(u"clean exit recorded"_s), earlier + 2) << logged().join(u'\n').toStdString();
        EXPECT_EQ(contents(statePath()), QByteArray("clean"));
    }
    launch("exit");
    EXPECT_TRUE(startingWith(logged(), uncleanWarning).isEmpty());
}

TEST_F(CrashLaunchTest, AFailedCleanExitMarkIsLogged)
{
    launch("exit");
    // The first launch has created the state file. A folder put in its place makes writing fail
    // whatever the user's permissions, which a read-only file would not do for root.
    ASSERT_TRUE(QFile::remove(statePath()));
    ASSERT_TRUE(QDir().mkdir(statePath()));

    launch("clean");

    EXPECT_TRUE(logged().last().startsWith(u"markCleanExit failed: "_s)) << logged().last().toStdString();
    // The message must be longer than its prefix, so a reason has to follow.
    EXPECT_GT(logged().last().size(), u"markCleanExit failed: "_s.size());
}

namespace {

// The launch steps on files of the test's own, logged to memory.
class CrashReporterStepTest : public ::testing::Test {
protected:
    QString path(const QString& name) const { return folder.filePath(name); }
    // A failed ASSERT leaves this helper only, not the calling test. The file is closed on return,
    // so the bytes are there for the step under test.
    void write(const QString& name, const QByteArray& bytes) const
    {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QStringList logged() const { return messages(logger.lines()); }

    QTemporaryDir folder;
    ManualClock clock;
    // Built from the clock, so it must be declared after it. With no disk sink, the lines are read
    // back from memory.
    AppLogger logger{AppLogger::applicationCapacity, nullptr, clock};
};

} // namespace

TEST_F(CrashReporterStepTest, AMarkerIsReportedWithItsTimeAndADamagedOneIsReplacedToo)
{
    // A marker of nullopt means no file at all, as opposed to an existing empty one.
    struct Case {
        const char* name;
        std::optional<QByteArray> marker;
        bool reported;
        QStringList lines;
    };
    const QString crashedAt = crashedPrefix + u" at 2026-03-04 05:06:07: "_s;
    // Each invalid byte, or a character cut short, becomes one U+FFFD: \xff\xfe gives two, a lone
    // \xc3 gives one. The marker cut inside a character also lacks its line feed but gets only the
    // UTF-8 message, so a damaged marker is noted once.
    const std::array cases{
        Case{"no marker", std::nullopt, false, {}},
        Case{"empty", QByteArray(), false, {}},
        Case{"exception and abort",
             QByteArray("CRASH exception=std::logic_error\nCRASH signal=SIGABRT\n"),
             true,
             {crashedAt + u"CRASH exception=std::logic_error; CRASH signal=SIGABRT"_s}},
        Case{"not UTF-8",
             QByteArray("CRASH signal=SIGSEGV\n\xff\xfe\n"),
             true,
             {crashedAt + u"CRASH signal=SIGSEGV; \uFFFD\uFFFD"_s, u"crash reporter: crash marker was not UTF-8 — replaced"_s}},
        Case{"cut inside a character",
             QByteArray("CRASH exception=caf\xc3"),
             true,
             {crashedAt + u"CRASH exception=caf\uFFFD"_s, u"crash reporter: crash marker was not UTF-8 — replaced"_s}},
        Case{"cut off line",
             QByteArray("CRASH signal=SIGBUS\nCRASH sig"),
             true,
             {crashedAt + u"CRASH signal=SIGBUS; CRASH sig"_s, u"crash reporter: crash marker was cut off — replaced"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        logger.clear();
        const QString marker = path(u".crash-marker"_s);
        // Needed because an empty marker is left in place by the step and would otherwise reach
        // the next case.
        QFile::remove(marker);
        if (c.marker) {
            write(u".crash-marker"_s, *c.marker);
            // The time is set after the bytes are written, as writing would move it again.
            // ReadWrite opens the file without emptying it.
            QFile file(marker);
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            ASSERT_TRUE(file.setFileTime(QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7)), QFileDevice::FileModificationTime));
        }

        EXPECT_EQ(CrashReporter::reportPreviousCrash(marker, logger), c.reported);
        EXPECT_EQ(logged(), c.lines);
        // Reported markers go, so that the next crash starts a fresh one.
        EXPECT_EQ(QFile::exists(marker), c.marker && !c.reported);
    }
}

TEST_F(CrashReporterStepTest, OnlyARunningStateWithoutACrashIsAnUncleanExit)
{
    struct Case {
        const char* name;
        std::optional<QByteArray> state;
        bool crashReported;
        bool warned;
    };
    // Space around the word is tolerated, but a state that isn't valid UTF-8 doesn't count as
    // running and gives no warning.
    const std::array cases{
        Case{"first launch", std::nullopt, false, false},
        Case{"running", QByteArray("running"), false, true},
        Case{"running and a line feed", QByteArray("running\n"), false, true},
        Case{"clean", QByteArray("clean"), false, false},
        Case{"running after a crash", QByteArray("running"), true, false},
        Case{"not UTF-8", QByteArray("running\xff"), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        logger.clear();
        const QString state = path(u".session-state"_s);
        QFile::remove(state);
        if (c.state)
            write(u".session-state"_s, *c.state);

        CrashReporter::checkSessionState(state, c.crashReported, logger);
        EXPECT_EQ(logged(), c.warned ? QStringList{uncleanWarning} : QStringList{});
        // Whatever was found, the state now describes the present launch, so the old value has to
        // be read before this write.
        EXPECT_EQ(contents(state), QByteArray("running"));
    }
}

TEST_F(CrashReporterStepTest, WithoutALogsFolderNothingIsArmedAndOnlyTheFirstInstallCounts)
{
    // An instance of its own leaves the shared reporter untouched. The first install uses up the
    // only chance even though it arms nothing, so the valid folder given next is ignored without a
    // message.
    CrashReporter reporter;
    reporter.install(std::nullopt, logger);
    reporter.install(QUrl::fromLocalFile(folder.path()), logger);
    reporter.markCleanExit();

    EXPECT_EQ(logged(), (QStringList{u"crash reporter: no logs directory — breadcrumbs disabled"_s,
                                     u"markCleanExit: no session-state url"_s}));
    // Hidden is needed to see names that begin with a dot, such as .crash-marker.
    EXPECT_TRUE(QDir(folder.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

TEST(CrashReporterTest, EachHandledSignalHasItsLineByName)
{
    EXPECT_EQ(CrashReporter::signalLine(SIGILL), "CRASH signal=SIGILL\n");
    EXPECT_EQ(CrashReporter::signalLine(SIGTRAP), "CRASH signal=SIGTRAP\n");
    EXPECT_EQ(CrashReporter::signalLine(SIGABRT), "CRASH signal=SIGABRT\n");
    EXPECT_EQ(CrashReporter::signalLine(SIGBUS), "CRASH signal=SIGBUS\n");
    EXPECT_EQ(CrashReporter::signalLine(SIGSEGV), "CRASH signal=SIGSEGV\n");
    // Signals without a name of their own share one line, SIGFPE included, although it too can end
    // a run.
    for (const int other : {SIGFPE, SIGKILL, SIGUSR1, 64})
        EXPECT_EQ(CrashReporter::signalLine(other), "CRASH signal=other\n");
}

/*
 * Runs a SyncCoordinator against a stateful back-end peer and real folders, and checks which note
 * lands in which file. A test typically tracks a session, posts a note to the peer over its
 * control routes, reports the note as completed, and then compares the folder, the saved entry,
 * the pending list and the notifier. The coordinator gets the note through the REST client.
 * Download folder, rules, settings and saved entries share one defaults file, so a test sets them
 * before the report that should see them. The peer serves the whole suite, while folders, defaults
 * and clocks start anew for each test.
 */
#include "OrvaneClient/Delivery/SyncCoordinator.h"
#include "OrvaneClient/Api/DravikClient.h"
#include "OrvaneClient/Delivery/MarkdownFileWriter.h"
#include "OrvaneClient/Network/OfflineSimulation.h"
#include "OrvanePlatform/ManualClock.h"

#include "support/NodePeer.h"
#include "support/RunTask.h"
#include "support/ScopedTimeZone.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QUuid>

#include <gtest/gtest.h>

#include <array>

using namespace orvane;
using namespace orvane::test;
using namespace Qt::StringLiterals;

namespace {

// Compared by value, so a test can check the notifier's whole list at once, including its order
// and the absence of extra reports.
struct SavedFile {
    QString sessionID;
    QUrl fileURL;

    friend bool operator==(const SavedFile&, const SavedFile&) = default;
};

class RecordingNotifier final : public NoteSaveReporting {
public:
    void noteSaved(const QString& sessionID, const QUrl& fileURL) override { saved.append({sessionID, fileURL}); }
    QList<SavedFile> saved;
};

// Collects the delivery's log lines while it lives.
class LogCapture {
public:
    // A Qt message handler is a plain function pointer, so the collected lines have to be static.
    // Clearing them here keeps out what an earlier capture saw; since the list is shared, only one
    // capture should live at a time.
    LogCapture()
    {
        s_lines.clear();
        m_previous = qInstallMessageHandler(&LogCapture::handle);
    }
    // Puts back the handler that was active before. Tests therefore hold the capture in a narrow
    // block, so that later messages take their usual way again.
    ~LogCapture() { qInstallMessageHandler(m_previous); }
    QStringList lines() const { return s_lines; }

private:
    static void handle(QtMsgType, const QMessageLogContext&, const QString& message)
    {
        // Messages with another beginning are dropped, not passed on to the previous handler, so
        // unrelated Qt warnings cannot upset a check for an empty list.
        if (message.startsWith(u"Local note delivery"_s))
            s_lines.append(message);
    }
    static inline QStringList s_lines;
    QtMessageHandler m_previous = nullptr;
};

// Turns a calendar moment into the form ManualClock takes. The milliseconds count from the epoch
// in UTC, so the result does not depend on the time zone in force.
Clock::duration sinceEpoch(const QDateTime& moment)
{
    return std::chrono::milliseconds(moment.toMSecsSinceEpoch());
}

// The peer keeps its state across the suite, so a new random ID per session keeps the notes of one
// test out of another.
QString fresh()
{
    return QUuid::createUuid().toString(QUuid::Id128);
}

// A file that cannot be opened gives the same empty result as an empty file, so the checks compare
// against text that is not empty.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Takes the hash from the system's sha256sum program, so the recorded hash is checked against an
// independent calculation over the bytes on disk. The output begins with the digest, 64 hex
// digits, and the file name follows it.
QString sha256sum(const QString& path)
{
    QProcess process;
    process.start(u"sha256sum"_s, {path});
    EXPECT_TRUE(process.waitForFinished());
    return QString::fromLatin1(process.readAllStandardOutput().left(64));
}

// Hidden and system entries are listed too, so a temporary file left behind by a write would show
// up in the comparison. Names come sorted, which lets tests compare against a fixed list.
QStringList entriesOf(const QString& directory)
{
    return QDir(directory).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Read in the fixture's UTC zone, this gives file names the prefix 2026-03-05 and, where no title
// is left, the fallback title Møte 09.05.
const QDateTime recordedAt = QDateTime(QDate(2026, 3, 5), QTime(9, 5), QTimeZone::utc());
const QString citedMarkdown = u"# Ukemøte\n\nFør. <cite data-src=\"transcript\" data-seg=\"12\">Sitert tekst</cite> Etter.\n"_s;
// What citedMarkdown must become on disk: the cite tag goes with its attributes, while the quoted
// words and the Markdown heading stay.
const QString cleanText = u"# Ukemøte\n\nFør. Sitert tekst Etter.\n"_s;

// The stateful back-end peer, the REST client against it, the delivery
// stores over one defaults file and a coordinator that a test can build
// again over the same defaults, as a new launch does.
class SyncCoordinatorTest : public ::testing::Test {
protected:
    // Started once because the peer is a process of its own. It must be running before its control
    // route can be asked for the URL that SetUp later hands to the client.
    static void SetUpTestSuite()
    {
        s_peer = new NodePeer(u"server.mjs"_s);
        s_peer->start();
        s_api = QUrl(s_peer->controlGet(u"/__app"_s).object().value(u"url"_s).toString());
    }
    static void TearDownTestSuite()
    {
        delete s_peer;
        s_peer = nullptr;
    }

    // The fixture's members already exist here, defaults included; only client and coordinator are
    // built in this step, because they need the URL found by SetUpTestSuite.
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        Configuration configuration;
        configuration.apiBaseURL = s_api;
        client = std::make_unique<DravikClient>(
            configuration, []() -> QCoro::Task<QString> { co_return u"token"_s; }, nam, u"1.0 (build 1)"_s, u"linux"_s, [] {},
            offline, uptime);
        coordinator = makeCoordinator();
    }

    // Can be called again during a test: the stores are built over the same defaults, so a second
    // coordinator finds the pending list, rules and saved entries of the first, but nothing the
    // first held only in memory. With no writer given, real Markdown files are written.
    std::unique_ptr<SyncCoordinator> makeCoordinator(std::unique_ptr<const FileWriting> writer = nullptr)
    {
        if (!writer)
            writer = std::make_unique<MarkdownFileWriter>();
        return std::make_unique<SyncCoordinator>(*client, std::move(writer), DownloadFolderStore{&defaults},
                                                 AutoSaveSettings{&defaults}, saved(), rules(), notifier,
                                                 &SyncCoordinator::listDirectory, wall);
    }

    // Builds a new store over the shared defaults at each call, so a check reads what was put into
    // the defaults and not an object the coordinator holds.
    SavedNotesStore saved() { return SavedNotesStore(&defaults, OrvaneEnvironment::production); }
    DeliveryRuleStore rules() { return DeliveryRuleStore(&defaults, OrvaneEnvironment::production); }
    AutoSaveSettings settings() { return AutoSaveSettings{&defaults}; }

    // Makes missing parents too, so a nested name such as Kunder/Nordlys works in one call.
    QString folder(const QString& name)
    {
        const QString path = root.filePath(name);
        EXPECT_TRUE(QDir().mkpath(path));
        return path;
    }
    // Creates the folder and also chooses it as the download folder. A test that leaves this out
    // has no download destination.
    QString downloads()
    {
        const QString path = folder(u"Nedlastinger"_s);
        DownloadFolderStore{&defaults}.setFolder(path);
        return path;
    }

    // A note of the session as the generator writes it; returns its id.
    static QString addNote(const QString& sessionID, const QString& markdown, const std::optional<QString>& title = std::nullopt,
                           const std::optional<QString>& templateID = std::nullopt)
    {
        // Title and template are left out of the body when not given. A missing title and an empty
        // one are different cases for the file name, so the two must not be merged here.
        QJsonObject body{{u"session_id"_s, sessionID}, {u"draft_content"_s, markdown}};
        if (title)
            body.insert(u"custom_title"_s, *title);
        if (templateID)
            body.insert(u"user_template_id"_s, *templateID);
        return s_peer->controlPost(u"/__notes"_s, QJsonDocument(body)).object().value(u"id"_s).toString();
    }
    // Sending the existing note's ID along makes this a change of that note; addNote sends none
    // and gets a new ID back.
    static void rewrite(const QString& sessionID, const QString& noteID, const QString& markdown)
    {
        s_peer->controlPost(u"/__notes"_s, QJsonDocument(QJsonObject{
                                               {u"session_id"_s, sessionID}, {u"id"_s, noteID}, {u"draft_content"_s, markdown}}));
    }
    static void setState(const QString& sessionID, const QString& state)
    {
        s_peer->controlPost(u"/__presentation"_s, QJsonDocument(QJsonObject{{u"session_id"_s, sessionID}, {u"state"_s, state}}));
    }

    // Blocks until the coroutine has ended, so the checks that follow see the final state of
    // folder, entry and notifier.
    void complete(const QString& noteID, const QString& sessionID)
    {
        runTask(coordinator->handleNoteCompleted(noteID, sessionID));
    }
    void processPending() { runTask(coordinator->processPendingSessions()); }

    static inline NodePeer* s_peer = nullptr;
    static inline QUrl s_api;

    // The order of these members matters. The defaults path is derived from root, so root must
    // come first, and members are destroyed in reverse, so the coordinator goes before the client,
    // notifier, clock and defaults it was built with.
    QTemporaryDir root;
    UserDefaults defaults{root.filePath(u"defaults.json"_s)};
    QNetworkAccessManager nam;
    ManualClock uptime;
    // A day later than recordedAt, so the date in a file name tells whether the recording's time
    // or the current time was used.
    ManualClock wall{sinceEpoch(QDateTime(QDate(2026, 3, 6), QTime(13, 45), QTimeZone::utc()))};
    OfflineSimulation offline;
    // Pins the local zone, because file names carry local dates and times and would otherwise vary
    // with the machine.
    const test::ScopedTimeZone utc{"UTC"};
    std::unique_ptr<DravikClient> client;
    RecordingNotifier notifier;
    std::unique_ptr<SyncCoordinator> coordinator;
};

} // namespace

TEST_F(SyncCoordinatorTest, AutoSaveWritesTheCleanTextIntoTheDownloadFolder)
{
    const QString downloadFolder = downloads();
    const QString session = fresh();
    coordinator->mergeTemplateNames({{u"t-sum"_s, u"Oppsummering"_s}});
    // The 1 is the number of notes that completes the session: after one delivery the pending list
    // is empty, as the last check here shows.
    coordinator->track(session, u"Ukemøte"_s, recordedAt, 1, std::nullopt);
    const QString note = addNote(session, citedMarkdown, std::nullopt, u"t-sum"_s);

    complete(note, session);

    // The note has no title of its own, so the name is built from the tracked date, the tracked
    // title and the name merged for t-sum.
    const QString name = u"2026-03-05 Ukemøte — Oppsummering.md"_s;
    const QString path = QDir(downloadFolder).filePath(name);
    EXPECT_EQ(entriesOf(downloadFolder), QStringList{name});
    EXPECT_EQ(readAll(path), cleanText.toUtf8());
    // The hash belongs to the cleaned text in the file, not to the Markdown with the cite tag that
    // the back end holds.
    EXPECT_EQ(saved().entry(note), (SavedNotesStore::Entry{path, sha256sum(path)}));
    EXPECT_EQ(notifier.saved, (QList<SavedFile>{{session, QUrl::fromLocalFile(path)}}));
    EXPECT_TRUE(saved().pendingSessions().isEmpty());
}

TEST_F(SyncCoordinatorTest, FolderRuleDeliversWithAutoSaveOffAndWinsOverTheDownloadFolder)
{
    const QString downloadFolder = downloads();
    const QString ruleFolder = folder(u"Kunder/Nordlys"_s);
    rules().setDestination(ruleFolder, u"F"_s);
    // With auto-save off, the rule for F is the only way to a file. The second session has no
    // folder, so its note must leave neither file nor entry.
    settings().setAutoSaveEnabled(false);
    const QString filed = fresh();
    const QString elsewhere = fresh();
    coordinator->track(filed, std::nullopt, recordedAt, 1, u"F"_s);
    const QString filedNote = addNote(filed, u"Kundemøte"_s, u"Nordlys"_s);
    const QString otherNote = addNote(elsewhere, u"Annet"_s, u"Annet"_s);

    complete(filedNote, filed);
    complete(otherNote, elsewhere);

    const QString path = QDir(ruleFolder).filePath(u"2026-03-05 Nordlys — Notat.md"_s);
    EXPECT_EQ(entriesOf(ruleFolder), QStringList{QFileInfo(path).fileName()});
    EXPECT_EQ(readAll(path), QByteArrayLiteral("Kundemøte"));
    EXPECT_EQ(saved().entry(filedNote)->contentHash, sha256sum(path));
    EXPECT_TRUE(entriesOf(downloadFolder).isEmpty());
    EXPECT_EQ(saved().entry(otherNote), std::nullopt);

    // With auto-save on, the rule still decides for its folder.
    settings().setAutoSaveEnabled(true);
    // The session was tracked for one note, and that one is delivered. A later note must still
    // find the session's folder and follow the rule instead of going to the download folder.
    const QString second = addNote(filed, u"Oppfølging"_s, u"Oppfølging"_s);
    complete(second, filed);
    EXPECT_EQ(entriesOf(ruleFolder).size(), 2);
    EXPECT_TRUE(entriesOf(downloadFolder).isEmpty());
}

TEST_F(SyncCoordinatorTest, TwoOverlappingReportsOfOneNoteWriteOneFile)
{
    const QString downloadFolder = downloads();
    const QString session = fresh();
    coordinator->track(session, u"Styremøte"_s, recordedAt, 1, std::nullopt);
    const QString note = addNote(session, citedMarkdown);

    // Both reports wait on their fetch at once, as the change feed and the
    // recording's own socket report the same note.
    runTask([&]() -> QCoro::Task<void> {
        // A QCoro task starts running when it is called, not when it is awaited. Both reports are
        // therefore under way before the first co_await, so neither can rely on an entry the other
        // has already saved.
        auto first = coordinator->handleNoteCompleted(note, session);
        auto second = coordinator->handleNoteCompleted(note, session);
        co_await std::move(first);
        co_await std::move(second);
    }());

    EXPECT_EQ(entriesOf(downloadFolder), QStringList{u"2026-03-05 Styremøte — Notat.md"_s});
    // One file alone would not prove enough, since a second write to the same path leaves one file
    // as well; the single notification rules that out.
    EXPECT_EQ(notifier.saved.size(), 1);
    // A third report, after the first two are finished, must find the saved entry and change
    // nothing.
    complete(note, session);
    EXPECT_EQ(entriesOf(downloadFolder).size(), 1);
    EXPECT_EQ(notifier.saved.size(), 1);
}

TEST_F(SyncCoordinatorTest, ChangedNoteReplacesItsOwnFileAndAnUnchangedOneIsNotWrittenAgain)
{
    const QString firstFolder = downloads();
    const QString session = fresh();
    coordinator->track(session, u"Plan"_s, recordedAt, 2, std::nullopt);
    const QString note = addNote(session, u"Første utkast"_s);
    // Shares date, title and template fallback with the first note, so both want the same name.
    // The second one gets the suffix (2) instead of overwriting the first.
    const QString twin = addNote(session, u"Andre notat"_s);
    complete(note, session);
    complete(twin, session);
    const QString path = QDir(firstFolder).filePath(u"2026-03-05 Plan — Notat.md"_s);
    // The name with the suffix comes first because the list is sorted and a space sorts before a
    // full stop.
    EXPECT_EQ(entriesOf(firstFolder), (QStringList{u"2026-03-05 Plan — Notat (2).md"_s, u"2026-03-05 Plan — Notat.md"_s}));

    // Choosing another folder affects new notes only. The changed note goes back to its recorded
    // path, and the new folder stays empty.
    DownloadFolderStore{&defaults}.setFolder(folder(u"Ny mappe"_s));
    rewrite(session, note, u"Ny tekst"_s);
    complete(note, session);
    EXPECT_EQ(readAll(path), QByteArrayLiteral("Ny tekst"));
    EXPECT_EQ(saved().entry(note), (SavedNotesStore::Entry{path, sha256sum(path)}));
    EXPECT_TRUE(entriesOf(root.filePath(u"Ny mappe"_s)).isEmpty());
    // Still the two first deliveries: replacing the text of a file already delivered is not
    // announced again.
    EXPECT_EQ(notifier.saved.size(), 2);

    // A deleted file does not come back while its note is unchanged. Neither a new report nor a
    // pass over the pending sessions may restore it.
    ASSERT_TRUE(QFile::remove(path));
    complete(note, session);
    processPending();
    EXPECT_FALSE(QFile::exists(path));

    // The recorded folder is gone: it is made again, and the change lands
    // at the recorded path, without a word in the log.
    ASSERT_TRUE(QDir(firstFolder).removeRecursively());
    // The text has to differ from the last delivery, since an unchanged note is not written again
    // even when its file is missing, as the step above shows.
    rewrite(session, note, u"Tredje tekst"_s);
    {
        const LogCapture log;
        complete(note, session);
        EXPECT_EQ(log.lines(), QStringList());
    }
    EXPECT_EQ(readAll(path), QByteArrayLiteral("Tredje tekst"));
    EXPECT_EQ(saved().entry(note), (SavedNotesStore::Entry{path, sha256sum(path)}));
}

TEST_F(SyncCoordinatorTest, NewLaunchFinishesThePendingListThroughThePendingFolder)
{
    const QString ruleFolder = folder(u"Regel"_s);
    rules().setDestination(ruleFolder, u"F"_s);
    settings().setAutoSaveEnabled(false);
    const QString session = fresh();
    coordinator->track(session, u"Glemt tittel"_s, recordedAt, 2, u"F"_s);
    const QString done = addNote(session, u"Ferdig"_s, u"Først"_s);
    // A note of white space alone counts as unfinished: it gets no file, and with one of two notes
    // delivered the session stays pending.
    const QString unfinished = addNote(session, u"  \n"_s, std::nullopt, u"t-sum"_s);
    complete(done, session);
    complete(unfinished, session);
    EXPECT_EQ(saved().pendingSessions(), QSet<QString>{session});
    EXPECT_EQ(entriesOf(ruleFolder).size(), 1);

    // The application quits; the generator finishes the note meanwhile.
    coordinator.reset();
    rewrite(session, unfinished, u"Sent ferdig"_s);
    coordinator = makeCoordinator();
    processPending();

    // A new launch knows neither the recording's date and title nor the
    // template's name: the file takes the current time and the fallbacks.
    const QString late = QDir(ruleFolder).filePath(u"2026-03-06 Møte 13.45 — Notat.md"_s);
    EXPECT_EQ(readAll(late), QByteArrayLiteral("Sent ferdig"));
    EXPECT_EQ(saved().entry(unfinished)->contentHash, sha256sum(late));
    EXPECT_TRUE(saved().pendingSessions().isEmpty());
    // The stored folder goes together with the pending session, so nothing of the session is left
    // over for a further launch.
    EXPECT_TRUE(saved().pendingFolderIDs().isEmpty());
}

TEST_F(SyncCoordinatorTest, APendingSessionWithoutNotesStaysAndOneTheBackEndForgetsLeaves)
{
    // A destination has to exist here. Without one a session stays pending in any case, and the
    // loop below would prove nothing about empty note lists.
    downloads();
    // Whatever state the session is in, an empty note list says nothing yet.
    const std::array states{std::optional<QString>(u"generating"_s), std::optional<QString>(u"recording"_s),
                            std::optional<QString>(), std::optional<QString>(u"ready"_s),
                            std::optional<QString>(u"cancelled"_s), std::optional<QString>(u"transcription_failed"_s),
                            std::optional<QString>(u"empty"_s)};
    for (const std::optional<QString>& state : states) {
        SCOPED_TRACE(state.value_or(u"no state given"_s).toStdString());
        const QString session = runTask(client->createSession(CreateSessionBody{std::nullopt, u"no"_s, std::nullopt})).id;
        // Without a given state the session keeps the one it was created with.
        if (state)
            setState(session, *state);
        coordinator->track(session, std::nullopt, recordedAt, 1, u"F"_s);
        processPending();
        EXPECT_TRUE(saved().pendingSessions().contains(session));
        // No rule is set for F in this test. It is checked because a session that stays pending
        // must keep its folder for a later attempt.
        EXPECT_EQ(saved().pendingFolderID(session), u"F"_s);
        // Takes the session off the list again, so the next round's pass does not have to deal
        // with it.
        coordinator->untrack(session);
    }

    const QString gone = fresh();
    // The empty note is never delivered, so the session is still pending when it is deleted at the
    // back end. Only the deletion can then explain why it leaves the list.
    const QString note = addNote(gone, u""_s);
    coordinator->track(gone, std::nullopt, recordedAt, 1, u"F"_s);
    runTask(client->deleteSession(gone));
    processPending();
    EXPECT_FALSE(saved().pendingSessions().contains(gone));
    EXPECT_EQ(saved().pendingFolderID(gone), std::nullopt);
    EXPECT_EQ(saved().entry(note), std::nullopt);
}

TEST_F(SyncCoordinatorTest, AMissingFolderIsMadeAndAFailedWriteRecordsNothingAndSaysNothing)
{
    struct Case {
        const char* what;
        QString folderName;
        // A file stands where the folder should be.
        bool madeAsFile;
    };
    const std::array cases{
        Case{"folder does not exist", u"Frakoblet disk/Notater"_s, false},
        Case{"a file where the folder should be", u"fil.txt"_s, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString target = root.filePath(c.folderName);
        if (c.madeAsFile) {
            QFile file(target);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        DownloadFolderStore{&defaults}.setFolder(target);
        // Not tracked, so not pending.
        const QString session = fresh();
        const QString note = addNote(session, u"Tekst"_s, u"Notat"_s);
        // An untracked session has no recording date, so the name takes 2026-03-06 from the wall
        // clock. The first Notat is the note's title, the second the fallback for the template
        // name.
        const QString written = QDir(target).filePath(u"2026-03-06 Notat — Notat.md"_s);
        {
            const LogCapture log;
            complete(note, session);
            EXPECT_EQ(log.lines(), QStringList());
        }
        EXPECT_FALSE(saved().pendingSessions().contains(session));
        if (!c.madeAsFile) {
            EXPECT_EQ(readAll(written), QByteArrayLiteral("Tekst"));
            EXPECT_EQ(saved().entry(note), (SavedNotesStore::Entry{written, sha256sum(written)}));
            EXPECT_EQ(notifier.saved.last(), (SavedFile{session, QUrl::fromLocalFile(written)}));
            continue;
        }
        // The file in the way must be left alone, not replaced by a folder.
        EXPECT_TRUE(QFileInfo(target).isFile());
        // The absence of an entry is what makes a retry possible: with one recorded, the next
        // report would take the unchanged note as delivered and skip it.
        EXPECT_EQ(saved().entry(note), std::nullopt);
        // The notifier still holds the report of the first case, so the check looks at the session
        // of the last entry. Testing for an empty list first keeps last() from being called on
        // one.
        EXPECT_TRUE(notifier.saved.isEmpty() || notifier.saved.last().sessionID != session);

        // Once the folder is there, the next report delivers the note.
        ASSERT_TRUE(QFile::remove(target));
        complete(note, session);
        EXPECT_EQ(readAll(written), QByteArrayLiteral("Tekst"));
        EXPECT_EQ(saved().entry(note)->filePath, written);
    }
}

TEST_F(SyncCoordinatorTest, WhateverTheTitleHoldsTheFileLandsInTheChosenFolder)
{
    const QString downloadFolder = downloads();
    const QString session = fresh();
    // One tracked session serves the whole table. It has no title, so a note title that is emptied
    // by the cleaning ends in the time fallback, as with the single slash.
    coordinator->track(session, std::nullopt, recordedAt, 1, std::nullopt);
    struct Case {
        const char* what;
        QString title;
        QString expectedName;
    };
    // The limit is 255 bytes in UTF-8, not characters. The date with its space takes 11 bytes and
    // the ending 13, as the long dash alone takes 3, so 255 - 11 - 13 = 231 letters are left of
    // the 300.
    const QString longTitle = QString(300, u'x');
    const std::array cases{
        Case{"Norwegian letters", u"Ærlig talt på Øya"_s, u"2026-03-05 Ærlig talt på Øya — Notat.md"_s},
        Case{"emoji with skin tone", u"Bra jobba 👍🏽"_s, u"2026-03-05 Bra jobba 👍🏽 — Notat.md"_s},
        Case{"ZWJ family emoji", u"Familie 👨\u200D👩\u200D👧 samtale"_s, u"2026-03-05 Familie samtale — Notat.md"_s},
        Case{"combining mark", u"Cafe\u0301møte"_s, u"2026-03-05 Cafe\u0301møte — Notat.md"_s},
        Case{"parent folders", u"../../../etc/passwd"_s, u"2026-03-05 ......etcpasswd — Notat.md"_s},
        Case{"only dots", u".."_s, u"2026-03-05 .. — Notat.md"_s},
        Case{"a root path", u"/"_s, u"2026-03-05 Møte 09.05 — Notat.md"_s},
        Case{"NUL and a separator", u"a"_s + QChar(0) + u"/b"_s, u"2026-03-05 ab — Notat.md"_s},
        Case{"control characters", u"\u0001tab\tline\nesc\u001B\u007F"_s, u"2026-03-05 tablineesc — Notat.md"_s},
        Case{"300 bytes", longTitle, u"2026-03-05 "_s + QString(255 - 11 - 13, u'x') + u" — Notat.md"_s},
    };
    // Separators and control characters are removed, not replaced: three times ../ before
    // etc/passwd becomes six dots and etcpasswd. The joined family emoji goes as a whole, and the
    // two spaces around it become one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString note = addNote(session, u"Innhold"_s, c.title);
        complete(note, session);
        const QString path = QDir(downloadFolder).filePath(c.expectedName);
        EXPECT_EQ(saved().entry(note)->filePath, path);
        EXPECT_EQ(readAll(path), QByteArrayLiteral("Innhold"));
        // The recorded path alone could still point into a subfolder; comparing the parent folder
        // shows that the title added no level.
        EXPECT_EQ(QFileInfo(path).absolutePath(), downloadFolder);
    }
    // As many files as cases means that no note overwrote another one's file.
    EXPECT_EQ(entriesOf(downloadFolder).size(), qsizetype(cases.size()));
    // Nothing beside the chosen folder and the defaults.
    EXPECT_EQ(entriesOf(root.path()), (QStringList{u"Nedlastinger"_s, u"defaults.json"_s}));
}

TEST_F(SyncCoordinatorTest, FileNamesTakeTheirDateInOsloAcrossMidnight)
{
    // Replaces the fixture's UTC zone for this test. The moments below stay in UTC, so the
    // expected names show the conversion to local time.
    const test::ScopedTimeZone oslo("Europe/Oslo");
    const QString downloadFolder = downloads();
    struct Case {
        const char* what;
        QDateTime trackedAt;
        QString expectedName;
    };
    // Oslo is one hour ahead of UTC in winter and two in summer: 22:59 becomes 23.59 on the same
    // day, 23:30 becomes 00.30 on the next, and 22:15 on 30 June becomes 00.15 on 1 July. Date and
    // time must come from the same converted moment.
    const std::array cases{
        Case{"winter, before midnight", QDateTime(QDate(2026, 1, 14), QTime(22, 59), QTimeZone::utc()),
             u"2026-01-14 Møte 23.59 — Notat.md"_s},
        Case{"winter, after midnight", QDateTime(QDate(2026, 1, 14), QTime(23, 30), QTimeZone::utc()),
             u"2026-01-15 Møte 00.30 — Notat.md"_s},
        Case{"summer, after midnight", QDateTime(QDate(2026, 6, 30), QTime(22, 15), QTimeZone::utc()),
             u"2026-07-01 Møte 00.15 — Notat.md"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString session = fresh();
        coordinator->track(session, std::nullopt, c.trackedAt, 1, std::nullopt);
        const QString note = addNote(session, u"Tekst"_s);
        complete(note, session);
        EXPECT_TRUE(QFile::exists(QDir(downloadFolder).filePath(c.expectedName)))
            << entriesOf(downloadFolder).join(u" | "_s).toStdString();
    }

    // An untracked session is named from the current time.
    wall.advanceTo(sinceEpoch(QDateTime(QDate(2026, 3, 7), QTime(23, 10), QTimeZone::utc())));
    const QString session = fresh();
    complete(addNote(session, u"Tekst"_s), session);
    EXPECT_TRUE(QFile::exists(QDir(downloadFolder).filePath(u"2026-03-08 Møte 00.10 — Notat.md"_s)));
}

TEST_F(SyncCoordinatorTest, NamePartsComeFromTheNoteThenTheTrackedSession)
{
    const QString downloadFolder = downloads();
    const QString session = fresh();
    coordinator->mergeTemplateNames({{u"t1"_s, u"Gammelt navn"_s}});
    // A later merge with the same ID replaces the name, so files must say Referat.
    coordinator->mergeTemplateNames({{u"t1"_s, u"Referat"_s}});
    coordinator->track(session, u"Sporet tittel"_s, recordedAt, 3, std::nullopt);
    // Tracking again without a title and with a later date must not disturb the first call: the
    // names below keep Sporet tittel and 5 March.
    coordinator->track(session, std::nullopt, recordedAt.addDays(1), 3, std::nullopt);
    struct Case {
        const char* what;
        std::optional<QString> title;
        std::optional<QString> templateID;
        QString expectedName;
    };
    // A missing title falls back to the tracked one, but an empty title counts as given and leads
    // to Møte with the recording's time. A template ID without a known name gives Notat, just like
    // no ID.
    const std::array cases{
        Case{"no title: the tracked one", std::nullopt, u"t1"_s, u"2026-03-05 Sporet tittel — Referat.md"_s},
        Case{"an empty title does not fall back", u""_s, std::nullopt, u"2026-03-05 Møte 09.05 — Notat.md"_s},
        Case{"own title, unknown template", u"Eget"_s, u"ukjent"_s, u"2026-03-05 Eget — Notat.md"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString note = addNote(session, u"Tekst"_s, c.title, c.templateID);
        complete(note, session);
        EXPECT_EQ(saved().entry(note)->filePath, QDir(downloadFolder).filePath(c.expectedName));
    }
}

TEST_F(SyncCoordinatorTest, NothingIsFetchedOrWrittenWithoutADestination)
{
    const QString session = fresh();
    coordinator->track(session, u"Uten mål"_s, recordedAt, 1, std::nullopt);
    const QString note = addNote(session, u"Tekst"_s);

    // Auto-save on, but no download folder chosen and no rule.
    complete(note, session);
    processPending();
    EXPECT_EQ(saved().entry(note), std::nullopt);
    // The session is kept, so its note is not lost to a later pass once a destination has been
    // chosen.
    EXPECT_EQ(saved().pendingSessions(), QSet<QString>{session});
    EXPECT_TRUE(notifier.saved.isEmpty());
}

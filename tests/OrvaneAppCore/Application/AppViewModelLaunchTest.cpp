// The application model against the scripted back-end: the launch, the
// version policy's timer and wake (logind played by python3-dbusmock),
// organisation binding and reset, and the cache rules of folders, sessions
// and notes. The stored sign-in is planted in the test's own keyring item.
#include "OrvaneAppCore/Application/AppViewModel.h"
#include "OrvaneAppCore/LiveUpdates/SessionLiveUpdates.h"
#include "OrvaneAppCore/Stores/DictionaryStore.h"
#include "OrvaneAppCore/Stores/RoutinesStore.h"
#include "OrvaneAppCore/Stores/TemplatesStore.h"
#include "OrvaneClient/Api/DravikClient.h"
#include "OrvaneClient/Config/AppVersion.h"
#include "OrvaneClient/Presentation/SessionSurface.h"
#include "OrvaneClient/Routines/PinnedRoutinesStore.h"
#include "OrvaneClient/Storage/ChunkQueueManager.h"
#include "OrvaneClient/Storage/OrgCacheManager.h"
#include "OrvaneRecordingCore/Coordinator/ChunkQueueStoreHandle.h"
#include "OrvaneRecordingCore/Coordinator/RecordingCoordinator.h"

#include "AppModelRig.h"
#include "OrvaneClient/Delivery/DownloadFolderStore.h"
#include "OrvaneClient/Realtime/RealtimePeer.h"
#include "support/SignalCount.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QFileInfo>

#include <malloc.h>

#include <gtest/gtest.h>

#include <array>
#include <optional>

using namespace orvane;
using namespace orvane::test;

namespace {

const QJsonObject user{{u"id"_s, u"user-1"_s}, {u"email"_s, u"tester@orvane.example"_s}, {u"name"_s, u"Test User"_s}};
// The id is also the slug, and it is what the tests compare with the client's active organisation
// and the queue and cache files. The name shows up only in log lines such as "org →
// Fjordkontoret".
const QJsonObject orgA = organisationJson(u"o-a"_s, u"Fjordkontoret"_s);
const QJsonObject orgB = organisationJson(u"o-b"_s, u"Bergen"_s);

QJsonObject folderJson(const QString& id, const QString& name, int notes)
{
    return QJsonObject{{u"id"_s, id}, {u"name"_s, name}, {u"note_count"_s, notes}};
}

// Each session gets the same creation time, so nothing a test expects may rest on the order of
// dates. The title is built from the id, so "s-1" gives "Møte s-1".
QJsonObject sessionJson(const QString& id)
{
    return QJsonObject{{u"id"_s, id},
                       {u"title"_s, u"Møte "_s + id},
                       {u"status"_s, u"done"_s},
                       {u"created_at"_s, u"2025-03-01T10:00:00Z"_s},
                       {u"is_public"_s, false},
                       {u"is_shared_internally"_s, false}};
}

// The markdown travels in draft_content, the field that fetchNote() returns as the note's
// markdown.
QJsonObject noteJson(const QString& id, const QString& markdown)
{
    return QJsonObject{
        {u"id"_s, id}, {u"draft_content"_s, markdown}, {u"custom_title"_s, u"Notat"_s}, {u"status"_s, u"completed"_s}};
}

// The scripted back-end: each answer is a rule the test adds; what the
// model asked is read back.
class ScriptedBackend {
public:
    // The peer is started here because the fixture and LiveLaunch read url() in their member
    // initialisers, right after this constructor.
    ScriptedBackend() { m_peer.start(); }

    QUrl url() const { return m_peer.url(); }

    // Adds one rule behind those already there. Since the first match wins, a rule with a limit
    // followed by one without makes a sequence: PATCH with 500 and times 1, then PATCH with 200,
    // fails once and succeeds from then on. The method is const because the rules live in the
    // peer, not in this object.
    void answer(const QString& method, const QString& path, int status, const QJsonValue& body, int times = -1) const
    {
        QJsonObject rule{{u"method"_s, method}, {u"path"_s, path}, {u"status"_s, status}, {u"body"_s, body}};
        // A negative count leaves the key out, and the rule then answers without limit.
        if (times >= 0)
            rule.insert(u"times"_s, times);
        m_peer.controlPost(u"/__script"_s, QJsonDocument(rule));
    }

    // Needed before a path that account() has scripted can answer differently: its unlimited rule
    // would match before a new one. The account's other answers go as well, so a test adds back
    // whatever it still needs.
    void reset() const { m_peer.controlPost(u"/__reset"_s, QJsonDocument(QJsonObject{})); }

    // Reads the peer's whole request log on each call and compares method and path exactly. The
    // query is a field of its own there, so requests that differ only in their query count
    // together.
    int asked(const QString& method, const QString& path) const
    {
        int count = 0;
        for (const QJsonValue& request : m_peer.controlGet(u"/__requests"_s).array()) {
            const QJsonObject r = request.toObject();
            if (r.value(u"method"_s).toString() == method && r.value(u"path"_s).toString() == path)
                ++count;
        }
        return count;
    }

    // "offset/limit" of each session page asked for, in order, but those of
    // the library's first page that the model reads for the note-ready
    // watcher whenever the lists change.
    QStringList sessionPages() const
    {
        QStringList pages;
        for (const QJsonValue& request : m_peer.controlGet(u"/__requests"_s).array()) {
            const QJsonObject r = request.toObject();
            if (r.value(u"path"_s).toString() != u"/api/sessions"_s)
                continue;
            QString offset;
            QString limit;
            QString surface;
            // The query is an array of [name, value] pairs. A parameter that was not sent leaves
            // its string empty, so a request with no offset and a limit of 100 would be listed as
            // "/100".
            for (const QJsonValue& item : r.value(u"query"_s).toArray()) {
                const QJsonArray pair = item.toArray();
                if (pair.at(0).toString() == u"offset"_s)
                    offset = pair.at(1).toString();
                if (pair.at(0).toString() == u"limit"_s)
                    limit = pair.at(1).toString();
                if (pair.at(0).toString() == u"surface"_s)
                    surface = pair.at(1).toString();
            }
            if (surface != u"library"_s)
                pages << offset + u"/"_s + limit;
        }
        return pages;
    }

    // The account of a signed-in user with these organisations, each with
    // one routine, template, dictionary entry and pack.
    void account(const QJsonArray& organisations, const QJsonArray& folders = {}) const
    {
        // The rules name only method and path, so each organisation gets the same folders,
        // routine, template and dictionary; a switch is seen by the reload, not by different
        // contents. The version policy and the session lists have no rule here, so a test can add
        // its own without a reset.
        answer(u"GET"_s, u"/api/users/me"_s, 200, user);
        answer(u"GET"_s, u"/api/organisations"_s, 200, organisations);
        answer(u"GET"_s, u"/api/folders"_s, 200, folders);
        answer(u"GET"_s, u"/api/routines"_s, 200,
               QJsonArray{QJsonObject{{u"id"_s, u"r-1"_s}, {u"name"_s, u"Styremøte"_s}, {u"actions"_s, QJsonArray{}}}});
        answer(u"GET"_s, u"/api/user-templates"_s, 200, QJsonArray{QJsonObject{{u"id"_s, u"t-1"_s}, {u"name"_s, u"Referat"_s}}});
        answer(u"GET"_s, u"/api/dictionary/entries"_s, 200,
               QJsonArray{QJsonObject{{u"id"_s, u"d-1"_s}, {u"entry_type"_s, u"term"_s}, {u"original"_s, u"Orvane"_s}}});
        answer(u"GET"_s, u"/api/dictionary/packs"_s, 200, QJsonArray{QJsonObject{{u"id"_s, u"p-1"_s}, {u"name"_s, u"Jus"_s}}});
    }

private:
    NodePeer m_peer{u"backend.mjs"_s};
};

// Rules are matched first to last, so a test that wants another answer
// starts from a fresh script.
struct AppViewModelLaunchTest : ::testing::Test {
    AppViewModelLaunchTest()
    {
        backend.account(QJsonArray{orgA, orgB},
                        QJsonArray{folderJson(u"f-1"_s, u"Styret"_s, 3), folderJson(u"f-2"_s, u"Kunder"_s, 1)});
        // Planted before any launch, since the model's restore reads the keyring. The token lasts
        // 24 hours by the rig's wall clock, so a test that moves that clock by 3601 and then 7200
        // seconds, about three hours, stays signed in.
        rig.plantCredentials();
        storeOrganisationID(OrvaneEnvironment::local, u"o-a"_s, rig.defaults);
    }

    // Declared before the rig because the rig's configuration asks for its url(). Members are
    // destroyed in reverse, so the rig and its models are gone before the back-end stops.
    ScriptedBackend backend;
    AppModelRig rig{peerConfiguration(backend.url(), QUrl(u"http://127.0.0.1:9"_s), u"client"_s, u"org"_s)};
};

// logind, played by python3-dbusmock's template on the test session's bus.
class Logind {
public:
    Logind()
    {
        // Errors of the mock go to the test's own output, where they explain a failed start; its
        // normal output is dropped.
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.setStandardOutputFile(QProcess::nullDevice());
        m_process.start(u"/usr/bin/python3"_s, {u"-m"_s, u"dbusmock"_s, u"--session"_s, u"--template"_s, u"logind"_s});
    }
    // Waits for the process to end, so that the next test does not meet a logind that is still
    // leaving the bus.
    ~Logind()
    {
        m_process.terminate();
        m_process.waitForFinished();
    }

    // A running process is not enough: the template takes its bus name some time later, so this
    // polls until the name is registered. Call it before launching a model that is to hear the
    // signals.
    bool started()
    {
        return m_process.waitForStarted() && waitUntil([] {
                   return QDBusConnection::sessionBus().interface()->isServiceRegistered(u"org.freedesktop.login1"_s).value();
               });
    }

    // Asks the mock to emit the signal that logind sends with true before a sleep and with false
    // after it. "b" is the D-Bus signature of the single boolean argument. The result says only
    // that the mock took the call; the model receives the signal later through the event loop, so
    // tests wait for its effect.
    bool prepareForSleep(bool start)
    {
        QDBusMessage call = QDBusMessage::createMethodCall(u"org.freedesktop.login1"_s, u"/org/freedesktop/login1"_s,
                                                           u"org.freedesktop.DBus.Mock"_s, u"EmitSignal"_s);
        call.setArguments({u"org.freedesktop.login1.Manager"_s, u"PrepareForSleep"_s, u"b"_s, QVariantList{start}});
        const QDBusMessage reply = QDBusConnection::sessionBus().call(call);
        return reply.type() == QDBusMessage::ReplyMessage;
    }

private:
    QProcess m_process;
};

// A launch whose feed reaches a scriptable realtime peer.
struct LiveLaunch {
    // The rig's configuration needs the address of the realtime peer, so `realtime` has to be
    // declared before `rig`: members are initialised in the order of declaration, whatever the
    // initialiser list says.
    explicit LiveLaunch(const QUrl& backendURL) : rig(configurationFor(backendURL, realtime.url()))
    {
        rig.plantCredentials();
        storeOrganisationID(OrvaneEnvironment::local, u"o-a"_s, rig.defaults);
    }

    // Static because it runs while the members are still being built. It starts from the usual
    // peer configuration, where the socket shares the back-end's address, and points only the
    // socket at the realtime peer.
    static Configuration configurationFor(const QUrl& backendURL, const QUrl& socketURL)
    {
        Configuration configuration = peerConfiguration(backendURL, QUrl(u"http://127.0.0.1:9"_s), u"client"_s, u"org"_s);
        configuration.socketURL = socketURL;
        return configuration;
    }

    RealtimePeer realtime;
    AppModelRig rig;
};

} // namespace

TEST_F(AppViewModelLaunchTest, TheLaunchRestoresTheSignInAndReadiesTheRememberedOrganisation)
{
    // Replaces the fixture's o-a. As o-b is second in the account's list, becoming ready with it
    // shows that the remembered id decides and not the order of the list.
    storeOrganisationID(OrvaneEnvironment::local, u"o-b"_s, rig.defaults);
    AppViewModel& model = rig.launch();
    // Nothing talks to the network before the constructor has returned.
    EXPECT_EQ(model.phaseKind(), SessionPhase::Kind::signedOut);
    EXPECT_FALSE(model.liveUpdates());
    EXPECT_FALSE(model.sessionsStore());
    EXPECT_FALSE(model.chunkQueueHandle()->activeQueue());

    // Connecting to organisationReady after the launch is early enough, because the restore goes
    // on only when the event loop runs. If events were processed between launch() and waitReady(),
    // the signal could pass unseen.
    ASSERT_TRUE(rig.waitReady()) << rig.logLines().join(u"\n"_s).toStdString();
    const auto* ready = model.session().phase().as<SessionPhase::Ready>();
    ASSERT_TRUE(ready);
    EXPECT_EQ(ready->org.id, u"o-b"_s);
    EXPECT_EQ(model.client().activeOrganisationID(), u"o-b"_s);
    ASSERT_TRUE(model.pinnedRoutinesStore());
    EXPECT_EQ(model.pinnedRoutinesStore()->key(), PinnedRoutinesStore::key(OrvaneEnvironment::local, u"o-b"_s));
    ASSERT_TRUE(model.sessionsStore());
    EXPECT_TRUE(model.sessionsStore()->database());
    EXPECT_EQ(model.folders().size(), 2);
    // Binding the organisation reloads the lists once. Other tests build on this number: a live
    // connection brings it to 2.
    EXPECT_EQ(model.sessionsRevision(), 1);
    ASSERT_TRUE(model.chunkQueueHandle()->activeQueue());
    EXPECT_TRUE(QFileInfo::exists(model.chunkQueueManager().queueFileURL(u"local"_s, u"o-b"_s)));
    EXPECT_TRUE(QFileInfo::exists(model.cacheManager().cacheFileURL(u"local"_s, u"o-b"_s)));
    EXPECT_EQ(backend.asked(u"GET"_s, u"/api/client-version-policy"_s), 1);

    // In order, each once.
    const QStringList expected{u"restore session for local"_s, u"org cache: open env=local"_s, u"org → Bergen"_s};
    // The search starts at at + 1, so -1 means the first line. A message found at index 4 makes
    // the next search start at 5, which is how the order is enforced.
    qsizetype at = -1;
    for (const QString& message : expected) {
        SCOPED_TRACE(message.toStdString());
        const auto found = std::find_if(rig.logLines().cbegin() + (at + 1), rig.logLines().cend(),
                                        [&](const QString& line) { return line.endsWith(u"] "_s + message); });
        ASSERT_NE(found, rig.logLines().cend()) << rig.logLines().join(u"\n"_s).toStdString();
        at = found - rig.logLines().cbegin();
    }
    // The feed starts once the restore has finished.
    EXPECT_TRUE(waitUntil([&] { return model.liveUpdates() != nullptr; }));
}

TEST_F(AppViewModelLaunchTest, ACacheThatDoesNotOpenLeavesTheOrganisationUncached)
{
    // A file where the environment's cache folder belongs: no cache opens.
    QDir().mkpath(rig.support());
    QFile blocker(QDir(rig.support()).filePath(u"cache"_s));
    // Opening for writing creates the file. Its name is what counts, so it stays empty.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    AppViewModel& model = rig.launchReady();
    // The store exists even when the cache does not open; only its database is null. Code that
    // uses the cache has to test database(), not just the store.
    ASSERT_TRUE(model.sessionsStore());
    EXPECT_FALSE(model.sessionsStore()->database());
    EXPECT_TRUE(rig.logged(u"org cache: OPEN FAILED — running uncached env=local"_s));
    EXPECT_TRUE(rig.logged(u"org → Fjordkontoret"_s));
    // Running uncached: the folders come from the network alone.
    EXPECT_EQ(model.folders().size(), 2);
}

TEST_F(AppViewModelLaunchTest, TheHourlyTimerAndEveryWakeRefreshAStalePolicy)
{
    // The mock is on the bus before the launch, so the service is there from the moment the model
    // starts to listen.
    Logind logind;
    ASSERT_TRUE(logind.started());
    const QJsonObject policy{{u"macos"_s, QJsonObject{{u"minimum"_s, u"0.0.1"_s}, {u"latest"_s, u"0.0.1"_s}}},
                             {u"ios"_s, QJsonObject{{u"minimum"_s, u"0.0.1"_s}, {u"latest"_s, u"0.0.1"_s}}}};
    backend.answer(u"GET"_s, u"/api/client-version-policy"_s, 200, policy);
    AppViewModel& model = rig.launchReady();
    const QString policyPath = u"/api/client-version-policy"_s;
    ASSERT_EQ(backend.asked(u"GET"_s, policyPath), 1);

    // An hour on: the timer fetches again.
    rig.wall.advance(3601s);
    // The clocks are moved one by one: the wall clock a second past the hour, the uptime clock
    // exactly an hour. The last step of this test moves the wall clock alone, so there the fetch
    // has to come from the wake and not from the timer.
    rig.uptime.advance(3600s);
    EXPECT_TRUE(waitUntil([&] { return backend.asked(u"GET"_s, policyPath) == 2; }));

    // Sleep and a wake within the hour: the lines, and no fetch.
    ASSERT_TRUE(logind.prepareForSleep(true));
    // The log line is the sign that the signal has arrived. Without this wait the wake could be
    // sent before the sleep had been handled.
    EXPECT_TRUE(waitUntil([&] { return rig.logged(u"system sleeping — recording active=false"_s); }));
    ASSERT_TRUE(logind.prepareForSleep(false));
    EXPECT_TRUE(waitUntil([&] { return rig.logged(u"system woke — recording active=false"_s); }));

    // A wake after a long sleep fetches the stale policy.
    rig.wall.advance(7200s);
    // No sleep signal goes before this one: a wake is acted on by itself, and the age of the
    // policy decides whether it fetches.
    ASSERT_TRUE(logind.prepareForSleep(false));
    EXPECT_TRUE(waitUntil([&] { return backend.asked(u"GET"_s, policyPath) == 3; }));
    EXPECT_EQ(backend.asked(u"GET"_s, policyPath), 3);
    EXPECT_EQ(model.recordingPhase(), RecordingStatus::idle);
}

TEST_F(AppViewModelLaunchTest, ABlockedVersionIsLoggedOnceHoweverOftenItIsPresented)
{
    // Only the "macos" entry blocks, while "ios" would let the version through. That the logged
    // minimum is 999.0.0 shows which of the two the gate reads.
    const QJsonObject policy{{u"macos"_s, QJsonObject{{u"minimum"_s, u"999.0.0"_s}, {u"latest"_s, u"999.0.0"_s}}},
                             {u"ios"_s, QJsonObject{{u"minimum"_s, u"0.0.1"_s}, {u"latest"_s, u"0.0.1"_s}}}};
    backend.answer(u"GET"_s, u"/api/client-version-policy"_s, 200, policy);
    AppViewModel& model = rig.launchReady();
    // The launch has already presented the blocked state once. These two calls present it again
    // with an unchanged policy, and the log must still hold a single line.
    model.versionGate().reevaluate();
    model.versionGate().reevaluate();
    const QString line = u"version gate blocked: installed="_s + AppVersion::shortVersion() + u" minimum=999.0.0"_s;
    EXPECT_EQ(rig.logLines().filter(line).size(), 1) << rig.logLines().join(u"\n"_s).toStdString();
}

TEST_F(AppViewModelLaunchTest, DroppingTheOrganisationResetsItsStateAndASwitchRebinds)
{
    AppViewModel& model = rig.launchReady();
    ASSERT_EQ(model.client().activeOrganisationID(), u"o-a"_s);
    // Each value set here differs from what a reset leaves behind, so both the switch and the
    // later reset show what they clear and what they keep.
    model.setSelectedFolder(FolderChoice::folder(u"f-1"_s, u"Styret"_s));
    model.setMainWindowSection(MainSidebarItem::trash);
    model.setComposerSessionID(u"s-1"_s);
    model.setPendingNotesSessionID(u"s-2"_s);
    model.setStartError(u"Feil"_s);
    model.setNeedsYouCount(4);

    // A switch keeps what a reset clears, clears the composer and selects
    // nothing in the new organisation's folders.
    const int revision = model.sessionsRevision();
    runTask(model.switchOrganization(Organisation::fromJson(orgB)));
    EXPECT_EQ(model.client().activeOrganisationID(), u"o-b"_s);
    EXPECT_EQ(storedOrganisationID(OrvaneEnvironment::local, rig.defaults), u"o-b"_s);
    EXPECT_EQ(model.composerSessionID(), std::nullopt);
    EXPECT_EQ(model.pendingNotesSessionID(), std::nullopt);
    EXPECT_EQ(model.selectedFolder(), std::nullopt);
    EXPECT_EQ(model.mainWindowSection(), MainSidebarItem::trash);
    EXPECT_EQ(model.startError(), u"Feil"_s);
    // Exactly one more: a switch that bumped the revision twice would make the lists load twice.
    EXPECT_EQ(model.sessionsRevision(), revision + 1);
    EXPECT_EQ(model.pinnedRoutinesStore()->key(), PinnedRoutinesStore::key(OrvaneEnvironment::local, u"o-b"_s));
    EXPECT_TRUE(QFileInfo::exists(model.chunkQueueManager().queueFileURL(u"local"_s, u"o-b"_s)));
    // The manager and the handle each refer to the active queue. They must agree after a switch,
    // or the handle would still lead to o-a's queue.
    EXPECT_EQ(model.chunkQueueManager().active(), model.chunkQueueHandle()->activeQueue());

    // The organisation already active, or one asked for outside the ready
    // phase: nothing changes.
    model.setComposerSessionID(u"s-3"_s);
    runTask(model.switchOrganization(Organisation::fromJson(orgB)));
    EXPECT_EQ(model.composerSessionID(), u"s-3"_s);

    // Dropping the organisation clears what belongs to it.
    model.setSelectedFolder(FolderChoice::unfiled());
    model.session().resetSignedInState();
    EXPECT_EQ(model.startError(), std::nullopt);
    EXPECT_FALSE(model.pinnedRoutinesStore());
    EXPECT_TRUE(model.pinnedRoutineIDs().isEmpty());
    EXPECT_FALSE(model.sessionsStore());
    EXPECT_FALSE(model.cacheManager().active());
    EXPECT_FALSE(model.chunkQueueHandle()->activeQueue());
    EXPECT_EQ(model.composerSessionID(), std::nullopt);
    EXPECT_EQ(model.mainWindowSection(), MainSidebarItem::newNote);
    EXPECT_TRUE(model.folders().isEmpty());
    EXPECT_EQ(model.selectedFolder(), std::nullopt);
    EXPECT_EQ(model.needsYouCount(), 0);
    EXPECT_EQ(model.libraryCount(), 0);

    // With the phase set to signed out, the switch must return without binding: the client stays
    // without an organisation instead of getting o-a.
    model.session().setPhase(SessionPhase::signedOut());
    runTask(model.switchOrganization(Organisation::fromJson(orgA)));
    EXPECT_EQ(model.client().activeOrganisationID(), std::nullopt);
}

TEST_F(AppViewModelLaunchTest, TheChunkQueueSeesTheClientsOrganisation)
{
    AppViewModel& model = rig.launchReady();
    ChunkQueueStoreHandle& handle = *model.chunkQueueHandle();
    ASSERT_TRUE(handle.activeQueue());
    // The reset takes the organisation from the client as well as the queue from the handle. The
    // reload that follows must find no organisation and leave the handle empty, and not open the
    // last queue again.
    model.session().resetSignedInState();
    runTask(handle.reload());
    EXPECT_FALSE(handle.activeQueue());
    EXPECT_TRUE(waitUntil([&] { return rig.logged(u"chunk queue: no active organisation — durability off"_s); }))
        << rig.logLines().join(u"\n"_s).toStdString();
    // The id is set on the client directly, without a switch. That is enough for reload() to open
    // o-b's queue, since it asks the client for the organisation each time.
    model.client().setActiveOrganisationID(u"o-b"_s);
    runTask(handle.reload());
    EXPECT_EQ(model.chunkQueueManager().active(), handle.activeQueue());
    EXPECT_TRUE(QFileInfo::exists(model.chunkQueueManager().queueFileURL(u"local"_s, u"o-b"_s)));
}

TEST_F(AppViewModelLaunchTest, FoldersShowTheCacheFirstAndKeepItWhenTheNetworkFails)
{
    AppViewModel& model = rig.launchReady();
    ASSERT_EQ(model.folders().size(), 2);

    // The account's unlimited 200 for the folders would otherwise match before the 500 added next.
    backend.reset();
    backend.answer(u"GET"_s, u"/api/folders"_s, 500, QJsonObject{{u"detail"_s, u"nede"_s}});
    // The count starts at zero here, after the launch's own assignments. One assignment is the
    // cached list; a second would mean that the failed request had also set the folders.
    SignalCount assignments(&model, &AppViewModel::foldersChanged);
    runTask(model.loadFolders());
    // The cached list, shown again; the failure is dropped.
    EXPECT_EQ(assignments.count(), 1);
    EXPECT_EQ(model.folders().size(), 2);
    EXPECT_FALSE(model.foldersLoadFailed());

    // Nothing shown and the network failing: the failure is recorded, and
    // the next good load clears it.
    model.session().resetSignedInState();
    runTask(model.loadFolders());
    EXPECT_TRUE(model.folders().isEmpty());
    EXPECT_TRUE(model.foldersLoadFailed());
    backend.reset();
    backend.answer(u"GET"_s, u"/api/folders"_s, 200, QJsonArray{folderJson(u"f-3"_s, u"Nytt"_s, 0)});
    runTask(model.loadFolders());
    ASSERT_EQ(model.folders().size(), 1);
    EXPECT_EQ(model.folders().first().id, u"f-3"_s);
    EXPECT_FALSE(model.foldersLoadFailed());
}

TEST_F(AppViewModelLaunchTest, FolderChangesReloadTheFoldersAndTheSessionLists)
{
    AppViewModel& model = rig.launchReady();
    backend.answer(u"POST"_s, u"/api/folders"_s, 200, folderJson(u"f-9"_s, u"Ny"_s, 0));
    // The first PATCH gets 500 and uses this rule up; those after it fall through to the 200 on
    // the next line.
    backend.answer(u"PATCH"_s, u"/api/sessions/s-1"_s, 500, QJsonObject{}, 1);
    backend.answer(u"PATCH"_s, u"/api/sessions/s-1"_s, 200, QJsonObject{});
    backend.answer(u"DELETE"_s, u"/api/folders/f-1"_s, 204, QJsonValue());
    backend.answer(u"DELETE"_s, u"/api/folders/f-2"_s, 204, QJsonValue());
    backend.answer(u"DELETE"_s, u"/api/folders/f-9"_s, 404, QJsonObject{});

    // Filing fails: the error reaches the caller, nothing reloads.
    const int revision = model.sessionsRevision();
    const int folderLoads = backend.asked(u"GET"_s, u"/api/folders"_s);
    // Creating a folder for a session takes two requests: the POST makes the folder and the PATCH
    // files the session in it. Only the second fails here, yet neither the folders nor the lists
    // are reloaded.
    EXPECT_THROW(runTask(model.createFolder(u"Ny"_s, u"s-1"_s)), DravikClient::APIError);
    EXPECT_EQ(model.sessionsRevision(), revision);
    EXPECT_EQ(backend.asked(u"GET"_s, u"/api/folders"_s), folderLoads);

    // The same call again now meets the second PATCH rule and succeeds, which gives one reload of
    // the lists and one of the folders.
    runTask(model.createFolder(u"Ny"_s, u"s-1"_s));
    EXPECT_EQ(model.sessionsRevision(), revision + 1);
    EXPECT_EQ(backend.asked(u"GET"_s, u"/api/folders"_s), folderLoads + 1);

    // One deletion: the selection before it, the folder deleted, the selection expected after it,
    // and whether the server refuses.
    struct Case {
        const char* name;
        std::optional<FolderChoice> selected;
        QString deleted;
        std::optional<FolderChoice> after;
        bool fails;
    };
    // Deleting f-1 while it is selected falls back to all folders; deleting f-2 leaves f-1
    // selected. The expected name "x" differs from "Styret" on purpose: choices compare equal by
    // folder id, so a renamed folder stays the same choice. The 404 for f-9 leaves the selection
    // alone.
    const std::array cases{
        Case{"the selected folder", FolderChoice::folder(u"f-1"_s, u"Styret"_s), u"f-1"_s, FolderChoice::allFolders(), false},
        Case{"another folder", FolderChoice::folder(u"f-1"_s, u"Styret"_s), u"f-2"_s, FolderChoice::folder(u"f-1"_s, u"x"_s),
             false},
        Case{"with the unfiled sessions shown", FolderChoice::unfiled(), u"f-2"_s, FolderChoice::unfiled(), false},
        Case{"refused by the server", FolderChoice::folder(u"f-9"_s, u"Ny"_s), u"f-9"_s, FolderChoice::folder(u"f-9"_s, u"Ny"_s),
             true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model.setSelectedFolder(c.selected);
        // Read after the selection is set, so that only the deletion's own effect is counted. A
        // refused deletion must add nothing.
        const int before = model.sessionsRevision();
        if (c.fails)
            EXPECT_THROW(runTask(model.deleteFolder(c.deleted)), DravikClient::APIError);
        else
            runTask(model.deleteFolder(c.deleted));
        EXPECT_EQ(model.selectedFolder(), c.after);
        EXPECT_EQ(model.sessionsRevision(), before + (c.fails ? 0 : 1));
    }
}

TEST_F(AppViewModelLaunchTest, TheFirstPageOfSessionsIsCachedAndLaterPagesAreNot)
{
    AppViewModel& model = rig.launchReady();
    // Scripted after the launch, because each of these rules answers only once and session
    // requests the launch had already made would have used them up.
    backend.answer(u"GET"_s, u"/api/sessions"_s, 200,
                   QJsonObject{{u"items"_s, QJsonArray{sessionJson(u"s-1"_s), sessionJson(u"s-2"_s)}},
                               {u"total"_s, 120},
                               {u"has_more"_s, true}},
                   1);
    backend.answer(u"GET"_s, u"/api/sessions"_s, 200,
                   QJsonObject{{u"items"_s, QJsonArray{sessionJson(u"s-101"_s)}}, {u"total"_s, 120}, {u"has_more"_s, false}}, 1);
    SessionScope inbox;
    inbox.surface = SessionSurface::inbox;
    SessionScope trash;
    trash.deleted = true;

    // The caller asks for 50 but the request goes out with a limit of 100, as the page list at the
    // end shows.
    const SessionListPage first = runTask(model.fetchSessions(inbox, 0, 50));
    EXPECT_EQ(first.items.size(), 2);
    EXPECT_EQ(first.total, 120);
    EXPECT_TRUE(first.hasMore);
    const auto cached = model.sessionsStore()->cachedSessions(inbox);
    ASSERT_TRUE(cached);
    EXPECT_EQ(cached->size(), 2);

    // The first rule is spent, so the second one answers. The scope differs from the first call's,
    // so an empty cache for the trash shows that a page at offset 100 is not stored.
    const SessionListPage later = runTask(model.fetchSessions(trash, 100, 100));
    EXPECT_EQ(later.items.size(), 1);
    EXPECT_FALSE(model.sessionsStore()->cachedSessions(trash));

    // The first page always asks for the cache's page of 100, later pages
    // for what the caller asked; the sidebar's counts ask for one session.
    QStringList pages = backend.sessionPages();
    // The sidebar's requests can fall anywhere among the others, so they are taken out before the
    // order is compared.
    pages.removeAll(u"0/1"_s);
    EXPECT_EQ(pages, (QStringList{u"0/100"_s, u"100/100"_s}));
}

TEST_F(AppViewModelLaunchTest, ANoteComesFromTheNetworkAndFromTheCacheOnlyWhenTheNetworkFails)
{
    AppViewModel& model = rig.launchReady();
    // Answers once; from the second request on, the 503 below takes over.
    backend.answer(u"GET"_s, u"/api/notes/n-1"_s, 200, noteJson(u"n-1"_s, u"# Fra nettet"_s), 1);
    backend.answer(u"GET"_s, u"/api/notes/n-1"_s, 503, QJsonObject{});
    backend.answer(u"GET"_s, u"/api/notes/n-2"_s, 503, QJsonObject{});

    EXPECT_EQ(runTask(model.fetchNote(u"n-1"_s)).markdown, u"# Fra nettet"_s);
    // The network fails now: the cached copy answers.
    EXPECT_EQ(runTask(model.fetchNote(u"n-1"_s)).markdown, u"# Fra nettet"_s);
    // Two requests for two calls: the second also tried the network before it turned to the cache.
    EXPECT_EQ(backend.asked(u"GET"_s, u"/api/notes/n-1"_s), 2);
    // Nothing cached: the network's error.
    EXPECT_THROW(runTask(model.fetchNote(u"n-2"_s)), DravikClient::APIError);
}

// What the desktop notifier is asked.
struct RecordedAnnouncer final : InterruptedRecordingAnnouncing {
    void announceInterrupted(const QString& title, const QString& text, std::function<void(Choice)> chosen) override
    {
        told << title + u": "_s + text;
        answer = std::move(chosen);
    }
    void withdrawInterrupted() override { ++withdrawn; }

    QStringList told;
    std::function<void(Choice)> answer;
    int withdrawn = 0;
};

TEST_F(AppViewModelLaunchTest, ARecordingTheLastRunDiedInIsToldOnceAndEndedFromTheNotification)
{
    // The back-end still has the input paused, so there is a recording left to end.
    backend.answer(u"GET"_s, u"/api/notes/inputs/i-9/state"_s, 200,
                   QJsonObject{{u"input_id"_s, u"i-9"_s}, {u"status"_s, u"paused"_s}});
    backend.answer(u"POST"_s, u"/api/notes/inputs/i-9/finalize"_s, 200, QJsonObject{});
    // The mark is what a run leaves in the preferences while it records. It must be there before
    // the launch, which reads it.
    rig.defaults.setValue(InterruptedRecording::markKey, QVariantMap{{u"sessionID"_s, u"s-9"_s}, {u"inputID"_s, u"i-9"_s}});
    RecordedAnnouncer announcer;
    // Platform is a plain value, so the announcer can be added to a copy; the second launch below
    // uses the same one.
    AppViewModel::Platform platform = rig.platform();
    platform.interruptedRecordingAnnouncer = &announcer;
    int recoveryRuns = 0;
    AppViewModel& model = rig.launch(platform);
    QObject context;
    QObject::connect(&model, &AppViewModel::recoveryRunFinished, &context, [&] { ++recoveryRuns; });
    ASSERT_TRUE(rig.waitReady());

    // Told after the launch's recovery run, in the panel and the notification.
    ASSERT_TRUE(waitUntil([&] { return model.interruptedRecording().shown(); })) << rig.logLines().join(u"\n"_s).toStdString();
    EXPECT_EQ(announcer.told, QStringList{u"Opptaket ble avbrutt: "_s + InterruptedRecording::text()});
    // Read by property name through the meta-object too, so the check also fails if a property is
    // renamed or its type no longer fits.
    EXPECT_EQ(model.property("interruptedRecording").value<QObject*>()->property("shown").toBool(), true);
    // The mark is gone as soon as the user has been told, not only once the recording is ended.
    // That is what keeps the next start quiet.
    EXPECT_FALSE(InterruptedRecording::storedMark(rig.defaults));
    // A reconnect's run tells nothing more.
    const int runs = recoveryRuns;
    runTask(model.chunkQueueHandle()->recoverAfterReconnect());
    ASSERT_TRUE(waitUntil([&] { return recoveryRuns > runs; }));
    // Lets anything queued by the finished run be delivered, so that a second announcement would
    // be counted.
    QCoreApplication::processEvents();
    EXPECT_EQ(announcer.told.size(), 1);

    // "Avslutt opptak" on the notification: the back-end finalizes the input.
    const int revision = model.sessionsRevision();
    // Calls the kept callback as the notifier would. Finalizing goes over the network, so the
    // panel closes later and has to be waited for.
    announcer.answer(InterruptedRecordingAnnouncing::Choice::finish);
    ASSERT_TRUE(waitUntil([&] { return !model.interruptedRecording().shown(); }));
    EXPECT_EQ(backend.asked(u"POST"_s, u"/api/notes/inputs/i-9/finalize"_s), 1);
    EXPECT_EQ(announcer.withdrawn, 1);
    EXPECT_GT(model.sessionsRevision(), revision);

    // The next start has nothing to tell.
    AppViewModel& next = rig.launch(platform);
    EXPECT_FALSE(next.interruptedRecording().pending());
    ASSERT_TRUE(rig.waitReady());
    EXPECT_EQ(announcer.told.size(), 1);
    // Still the one request from the first launch: without a mark, the second never asked for the
    // input's state.
    EXPECT_EQ(backend.asked(u"GET"_s, u"/api/notes/inputs/i-9/state"_s), 1);
}

TEST_F(AppViewModelLaunchTest, ASwitchResetsAndReloadsTheOrganisationsStoresOneAfterAnother)
{
    AppViewModel& model = rig.launchReady();
    // Each store starts with the one item from account(), so the drop to 0 and the return to 1 are
    // both visible in the list below.
    ASSERT_EQ(model.routinesStore().routines().size(), 1);
    ASSERT_EQ(model.templatesStore().userTemplates().size(), 1);
    ASSERT_EQ(model.dictionaryStore().entries().size(), 1);

    // What each store shows, written down at every change.
    QStringList seen;
    QObject context;
    // Writes down the size at the moment of the signal: "routines 0" is the reset and "routines 1"
    // the reload. One shared list gives the order across objects that know nothing of each other.
    const auto note = [&](const QString& what, qsizetype count) { seen << what + u" "_s + QString::number(count); };
    QObject::connect(&model, &AppViewModel::sessionsRevisionChanged, &context, [&] { seen << u"session lists"_s; });
    QObject::connect(&model.routinesStore(), &RoutinesStore::routinesChanged, &context,
                     [&] { note(u"routines"_s, model.routinesStore().routines().size()); });
    QObject::connect(&model.templatesStore(), &TemplatesStore::userTemplatesChanged, &context,
                     [&] { note(u"templates"_s, model.templatesStore().userTemplates().size()); });
    QObject::connect(&model.dictionaryStore(), &DictionaryStore::entriesChanged, &context,
                     [&] { note(u"entries"_s, model.dictionaryStore().entries().size()); });
    QObject::connect(&model.dictionaryStore(), &DictionaryStore::packsChanged, &context,
                     [&] { note(u"packs"_s, model.dictionaryStore().packs().size()); });
    QObject::connect(&model, &AppViewModel::recoveryRunFinished, &context, [&] { seen << u"queue recovered"_s; });

    runTask(model.switchOrganization(Organisation::fromJson(orgB)));
    // Each store is emptied right before its own reload, and the next one's
    // turn comes only when that reload has ended; the queue of the new
    // organisation opens last.
    EXPECT_EQ(seen, (QStringList{u"session lists"_s, u"routines 0"_s, u"routines 1"_s, u"templates 0"_s, u"templates 1"_s,
                                 u"entries 0"_s, u"packs 0"_s, u"entries 1"_s, u"packs 1"_s, u"queue recovered"_s}));
    EXPECT_EQ(model.chunkQueueManager().active(), model.chunkQueueHandle()->activeQueue());
    EXPECT_TRUE(QFileInfo::exists(model.chunkQueueManager().queueFileURL(u"local"_s, u"o-b"_s)));
}

TEST_F(AppViewModelLaunchTest, AFinishedRecordingRebindsTheOrganisationAndReevaluatesTheVersionGate)
{
    AppViewModel& model = rig.launchReady();
    SignalCount ready(&model, &AppViewModel::organisationReady);
    SignalCount presented(&model.versionGate(), &VersionGate::presentedStateChanged);
    // The completion hook is called directly, so no recording has to be made. It runs the
    // organisation's bootstrap again.
    runTask(model.recording().onCompleted());
    EXPECT_EQ(ready.count(), 1);
    EXPECT_GE(presented.count(), 1);
    // One line from the launch and one from the rebind, both for the same organisation.
    EXPECT_EQ(rig.logLines().filter(u"] org → Fjordkontoret"_s).size(), 2);
    EXPECT_EQ(model.client().activeOrganisationID(), u"o-a"_s);
}

// The stop awaits the completion before it lets the next recording start: a
// back-end that answers late must hold neither, nor keep the panel and the
// settings in finishing.
TEST_F(AppViewModelLaunchTest, AFinishedRecordingIsReadyAgainWithoutWaitingForTheBackEnd)
{
    AppViewModel& model = rig.launchReady();
    SignalCount ready(&model, &AppViewModel::organisationReady);
    // The phases are set by hand to reach finishing, where a real stop stands when it awaits the
    // completion.
    model.session().setPhase(SessionPhase::recording(u"s-1"_s, u"i-1"_s));
    model.session().beginFinishing();
    // Kept as a task instead of being passed to runTask(), which would run the event loop until it
    // ended. The task must be finished on return, before any network answer can have been handled.
    QCoro::Task<void> completing = model.recording().onCompleted();
    EXPECT_TRUE(completing.isReady());
    ASSERT_EQ(model.session().phase().kind(), SessionPhase::Kind::ready);
    EXPECT_EQ(model.session().phase().as<SessionPhase::Ready>()->org.id, u"o-a"_s);
    // The bootstrap still runs, in the background.
    EXPECT_TRUE(waitUntil([&] { return ready.count() == 1; }));
    // The bootstrap that ended in the background must not have moved the phase away from ready.
    EXPECT_EQ(model.session().phase().kind(), SessionPhase::Kind::ready);
}

TEST_F(AppViewModelLaunchTest, TheFeedReloadsTheSessionListsAndHandsFinishedNotesToLocalDelivery)
{
    // This launch has its own rig, keyring item and preferences; of the fixture only the back-end
    // is used.
    LiveLaunch launch(backend.url());
    RealtimePeer& realtime = launch.realtime;
    AppModelRig& live = launch.rig;
    QTemporaryDir downloads;
    // Chosen before the launch and stored in the preferences the model will use, so the delivered
    // note has somewhere to go.
    DownloadFolderStore{&live.defaults}.setFolder(downloads.path());
    int recoveryRuns = 0;
    AppViewModel& model = live.launch();
    QObject context;
    QObject::connect(&model, &AppViewModel::recoveryRunFinished, &context, [&] { ++recoveryRuns; });
    ASSERT_TRUE(live.waitReady());

    // The connection: one more reload of the lists, then the queue's
    // reconnect recovery (after the launch's own).
    ASSERT_TRUE(waitUntil([&] { return model.sessionsRevision() == 2 && recoveryRuns == 2; }))
        << live.logLines().join(u"\n"_s).toStdString();
    EXPECT_FALSE(live.logLines().filter(u"] live: socket"_s).isEmpty());

    // A change of folders and of a topic nobody knows: the lists reload once,
    // the folders are not fetched again.
    const int folderLoads = backend.asked(u"GET"_s, u"/api/folders"_s);
    realtime.emitToAll(u"user_data_changed"_s,
                       QJsonArray{QJsonObject{{u"version"_s, 1}, {u"topics"_s, QJsonArray{u"folders"_s, u"calendar"_s}}}});
    ASSERT_TRUE(waitUntil([&] { return model.sessionsRevision() == 3; }));
    EXPECT_TRUE(live.logged(u"live-updates socket: ignoring unknown topics [calendar]"_s));
    // Checked once the lists have reloaded for the same message, so a folder request belonging to
    // it had its chance to show.
    EXPECT_EQ(backend.asked(u"GET"_s, u"/api/folders"_s), folderLoads);

    // A finished note reaches local delivery once per report: fetched and
    // written into the download folder.
    backend.answer(u"GET"_s, u"/api/notes/n-1"_s, 200, noteJson(u"n-1"_s, u"# Vedtak"_s));
    realtime.emitToAll(u"job_update"_s, QJsonArray{QJsonObject{{u"note_id"_s, u"n-1"_s},
                                                               {u"session_id"_s, u"s-1"_s},
                                                               {u"status"_s, u"completed"_s},
                                                               {u"job_type"_s, u"generate_note"_s}}});
    ASSERT_TRUE(waitUntil([&] { return !QDir(downloads.path()).entryList(QDir::Files).isEmpty(); }))
        << live.logLines().join(u"\n"_s).toStdString();
    EXPECT_EQ(backend.asked(u"GET"_s, u"/api/notes/n-1"_s), 1);
    // The sum of the steps: 1 for the ready organisation, 2 for the connection, 3 for the folders
    // topic and 4 for the finished note.
    EXPECT_EQ(model.sessionsRevision(), 4);
}

TEST_F(AppViewModelLaunchTest, AModelGoneWhileItsFeedAsksTheKeyringIsNotWokenByTheAnswer)
{
    LiveLaunch launch(backend.url());
    RealtimePeer& realtime = launch.realtime;
    AppModelRig& live = launch.rig;
    AppViewModel& model = live.launch();
    ASSERT_TRUE(live.waitReady());
    // The connection reloads the lists once more.
    ASSERT_TRUE(waitUntil([&] { return model.sessionsRevision() == 2; })) << live.logLines().join(u"\n"_s).toStdString();

    // The dropped connection sends the feed to the keyring for a token at
    // once; the model goes right after it asked, before the keyring answers.
    // Freed memory is poisoned, so that a resumed task touching the model or
    // its services fails here rather than by chance.
    QObject context;
    bool gone = false;
    bool asking = false;
    // The log is the only outside sign that the feed has begun to reconnect, so the model's own
    // logger triggers its end. The search text stops before the attempt's number and so fits any
    // attempt.
    QObject::connect(&model.logger(), &AppLogger::linesChanged, &context, [&] {
        if (!live.model || !live.logLines().constLast().contains(u"live-updates socket: reconnecting (attempt"_s))
            return;
        // Queued, because the signal comes from the model's logger: destroying the model here
        // would delete the sender in the middle of its own emission. By the time the queued call
        // runs, the feed has gone on to ask the keyring.
        QMetaObject::invokeMethod(
            &context,
            [&] {
                // More than one matching line may have queued a call. The first one destroys the
                // model, and the others must do nothing.
                if (!live.model)
                    return;
                // Read just before the model goes, to prove that it went while the feed was
                // connecting. Without this the test could pass without reaching the case it is
                // for.
                asking = live.model->liveUpdates()->isConnecting();
                // With M_PERTURB set, glibc overwrites memory as it is freed. It has to be on
                // before the reset below, which does the freeing.
                mallopt(M_PERTURB, 0xa5);
                // The reference `model` above is dead from here on, which is why the lambdas go
                // through live.model and test it first.
                live.model.reset();
                gone = true;
            },
            Qt::QueuedConnection);
    });
    realtime.dropConnections();
    ASSERT_TRUE(waitUntil([&] { return gone; })) << live.logLines().join(u"\n"_s).toStdString();
    EXPECT_TRUE(asking);

    // The keyring answers in order: once a later read is answered, so is the
    // feed's, and whatever it resumed has run.
    const OAuthCredentials stored = runTask(live.tokenStore().load());
    QCoreApplication::processEvents();
    // processEvents() does not by itself carry out deletions requested with deleteLater(), so
    // these are sent explicitly, for all objects, while freed memory is still being overwritten.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The setting holds for the whole process, so it is switched off again for the tests that
    // follow.
    mallopt(M_PERTURB, 0);
    EXPECT_EQ(stored.accessToken, u"planted-access-token"_s);
}

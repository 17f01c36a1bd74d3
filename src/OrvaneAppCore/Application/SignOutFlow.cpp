/*
 * Runs a sign-out as a chain of coroutines: stop a live recording, deliver what the active queue
 * holds, count what is left across the environment's queue files, then either report it or wipe.
 * The confirmed path skips the delivery and the count and goes from the stop to the wipe. Both use
 * the recovery hold in AppServices, which ends a delivery at its limit and keeps recovery runs off
 * the queues during the wipe. This object may be destroyed while a step is suspended, so the
 * coroutines hold it through a QPointer and test that before they touch members again.
 */
#include "OrvaneAppCore/Application/SignOutFlow.h"

#include "OrvaneAppCore/Application/AppServices.h"
#include "OrvaneAppCore/Application/AppViewModel.h"
#include "OrvaneAppCore/Application/MainThread.h"
#include "OrvaneAppCore/LiveUpdates/SessionLiveUpdates.h"
#include "OrvaneAppCore/Session/SessionCoordinator.h"
#include "OrvaneClient/Api/DravikClient.h"
#include "OrvaneClient/Auth/AuthManager.h"
#include "OrvaneClient/Network/ConnectivityMonitor.h"
#include "OrvaneClient/Storage/CacheKeyStore.h"
#include "OrvaneClient/Storage/ChunkQueueDatabase.h"
#include "OrvaneClient/Storage/ChunkQueueManager.h"
#include "OrvaneClient/Storage/OrgCacheManager.h"
#include "OrvaneClient/Storage/StorageNames.h"
#include "OrvanePlatform/OrvaneError.h"
#include "OrvaneRecordingCore/Coordinator/ChunkQueueStoreHandle.h"
#include "OrvaneRecordingCore/Coordinator/RecordingCoordinator.h"

#include <QDir>

#include <algorithm>
#include <chrono>
#include <exception>
#include <utility>

namespace orvane {

using namespace Qt::StringLiterals;

namespace {

UnsentAudio unsentFrom(const ChunkQueueDatabase::HeldAudio& held)
{
    // Filled by position, and the members of UnsentAudio share one type: reordering them there
    // would mix up the counts without a compile error.
    return {held.recordings, held.chunks, held.durationMs};
}

} // namespace

SignOutFlow::SignOutFlow(AppViewModel& model, AppServices& services) : m_model(model), m_services(services) {}

// Not a coroutine itself: it counts the open queue and lists the other files synchronously, then
// hands copies to countUnsent, which can finish even if this object goes away meanwhile.
QCoro::Task<UnsentAudio> SignOutFlow::unsentAudio()
{
    const QString environment = rawValue(m_model.environment());
    UnsentAudio open;
    QStringList otherFiles;
    QStringList otherOrgs;
    const std::shared_ptr<ChunkQueueDatabase> active = m_services.chunkQueueHandle()->activeQueue();
    QString activeFile;
    if (active) {
        if (const auto& orgID = m_services.client().activeOrganisationID())
            activeFile = m_services.chunkQueueManager().queueFileURL(environment, *orgID);
        try {
            open = unsentFrom(active->heldAudio());
        } catch (const std::exception& error) {
            m_services.log(u"sign out: the open queue could not be counted: "_s + describeError(error));
        }
    }
    // The other organisations' queues keep their audio too, and are wiped
    // with this one.
    if (!m_services.chunkQueueManager().root().isEmpty()) {
        const QDir folder(QDir(m_services.chunkQueueManager().root()).filePath(environment));
        for (const QString& name : folder.entryList({u"*.db"_s}, QDir::Files)) {
            const QString path = folder.filePath(name);
            // The name without its ".db" ending, so "abc.db" is looked up as "abc".
            const std::optional<QString> orgID = StorageNames::orgID(name.chopped(3));
            // The open queue was already counted through its own handle and must not count twice.
            // A file whose name gives no organisation is passed over, since the key lookup needs
            // one.
            if ((active && path == activeFile) || !orgID)
                continue;
            // The two lists run in parallel: countUnsent pairs them by index, so they must grow
            // together.
            otherFiles << path;
            otherOrgs << *orgID;
        }
    }
    return countUnsent(QPointer<SignOutFlow>(this), open, environment, otherFiles, otherOrgs);
}

// Static and fed by value, because references to the caller's locals would dangle once the key
// lookup suspends. A queue that cannot be opened or read is logged, and the loop goes on with the
// next one.
QCoro::Task<UnsentAudio> SignOutFlow::countUnsent(QPointer<SignOutFlow> self, UnsentAudio total, QString environment,
                                                  QStringList files, QStringList orgIDs)
{
    CacheKeyStore keys(self ? self->m_services.keyringService() : QString(), u"queue_key."_s);
    for (qsizetype i = 0; i < files.size(); ++i) {
        QString problem;
        try {
            QCoro::Task<QByteArray> lookup = keys.key(environment, orgIDs.at(i));
            const QByteArray key = co_await std::move(lookup);
            ChunkQueueDatabase queue(files.at(i), key);
            total += unsentFrom(queue.heldAudio());
        } catch (const std::exception& error) {
            problem = describeError(error);
        }
        if (self && !problem.isEmpty())
            self->m_services.log(u"sign out: the queue of org="_s + orgIDs.at(i) + u" could not be counted: "_s + problem);
    }
    co_return total;
}

// Covers the active organisation's queue alone. Whatever it leaves behind, and the audio of the
// other organisations, shows up in the count that signOut makes afterwards.
QCoro::Task<void> SignOutFlow::drainBeforeSignOut()
{
    const std::shared_ptr<ChunkQueueDatabase> queue = m_services.chunkQueueHandle()->activeQueue();
    const std::optional<QString> orgID = m_services.client().activeOrganisationID();
    if (!queue || !orgID)
        return nothingToDo();
    ChunkQueueDatabase::HeldAudio held;
    try {
        held = queue->heldAudio();
    } catch (const std::exception&) {
    }
    if (held.chunks == 0)
        return nothingToDo();
    // Nothing can be delivered offline, so the user is not kept waiting for up to drainLimit.
    if (m_services.connectivity().isOffline()) {
        m_services.log(u"sign out: offline — %1 queued chunk(s) not delivered"_s.arg(QString::number(held.chunks)));
        return nothingToDo();
    }
    m_services.log(u"sign out: delivering %1 queued chunk(s) first"_s.arg(QString::number(held.chunks)));
    return drainQueue(QPointer<SignOutFlow>(this), queue, *orgID);
}

QCoro::Task<void> SignOutFlow::drainQueue(QPointer<SignOutFlow> self, std::shared_ptr<ChunkQueueDatabase> queue, QString orgID)
{
    // self is still set here: a QCoro task runs at once up to its first suspension, and the caller
    // passes itself.
    Clock& clock = self->m_services.uptimeClock();
    const Clock::duration deadline = clock.now() + drainLimit;
    // At the limit every recovery run stops at its next check.
    const std::unique_ptr<Clock::Alarm> limit = clock.arm(deadline, [self] {
        if (self)
            self->m_services.setRecoveryHeld(true);
    });
    // A run already under way (the launch's or a reconnect's) goes first.
    co_await self->m_services.waitForRecoveryRuns();
    // If the earlier run used up the whole limit, the alarm has set the hold and no further run
    // starts.
    if (self && !self->m_services.recoveryHeld()) {
        StrandedRecordingUploader& uploader = self->m_services.strandedRecordingUploader();
        // Kept as a flag and a value, so that an unset override is later put back as unset and not
        // as 0.
        const bool overridden = uploader.drainTimeoutOverride.has_value();
        const double usual = uploader.drainTimeoutOverride.value_or(0);
        // The run gets what is left of the limit: after 12 s of waiting for an earlier run, 18 of
        // the 30 s remain. The floor of 1 s keeps a deadline just reached from giving a zero or
        // negative timeout.
        uploader.drainTimeoutOverride = std::max(1.0, std::chrono::duration<double>(deadline - clock.now()).count());
        QCoro::Task<void> run = self->m_services.runRecovery(queue, self->m_services.recording().activeInputID(), [self, orgID] {
            return self && self->m_services.isClientOrgSettled(orgID);
        });
        co_await std::move(run);
        if (self) {
            if (overridden)
                uploader.drainTimeoutOverride = usual;
            else
                uploader.drainTimeoutOverride.reset();
        }
    }
    // Released whether or not the alarm set it: when the sign-out stops to ask for confirmation
    // the user stays signed in, and a hold left on would keep stopping recovery runs.
    if (self)
        self->m_services.setRecoveryHeld(false);
}

QCoro::Task<SignOutFlow::Outcome> SignOutFlow::signOut()
{
    const QPointer<SignOutFlow> self(this);
    m_services.log(u"sign out"_s);
    // Stopped before the delivery and the count, so that neither works on a queue the recording is
    // still adding to.
    if (m_services.session().phase().kind() == SessionPhase::Kind::recording && m_services.recording().hasActiveRecording())
        co_await m_services.recording().stop();
    if (self)
        co_await self->drainBeforeSignOut();
    Outcome outcome;
    if (self)
        outcome.unsent = co_await self->unsentAudio();
    // Decided by chunks, not duration: with 3 chunks left nothing is wiped and signedOut turns
    // false; with 0 the wipe follows at once.
    if (self && !outcome.unsent.isEmpty()) {
        self->m_services.log(u"sign out: %1 chunk(s) of %2 recording(s) not delivered — waiting for confirmation"_s.arg(
            QString::number(outcome.unsent.chunks), QString::number(outcome.unsent.recordings)));
        outcome.signedOut = false;
    } else if (self) {
        co_await self->wipeAndSignOut();
    }
    co_return outcome;
}

QCoro::Task<SignOutFlow::Outcome> SignOutFlow::confirmSignOut()
{
    const QPointer<SignOutFlow> self(this);
    m_services.log(u"sign out confirmed — unsent audio is deleted"_s);
    // Checked again, because a recording may have begun between the question and the answer.
    if (m_services.session().phase().kind() == SessionPhase::Kind::recording && m_services.recording().hasActiveRecording())
        co_await m_services.recording().stop();
    if (self)
        co_await self->wipeAndSignOut();
    co_return Outcome{};
}

QCoro::Task<void> SignOutFlow::wipeAndSignOut()
{
    const QPointer<SignOutFlow> self(this);
    // Stopped before the credentials go, so that no pending reconnect asks for a token in the
    // middle of the sign-out.
    if (SessionLiveUpdates* feed = m_model.liveUpdates())
        feed->stop();
    try {
        co_await m_services.authManager().signOut();
    } catch (const std::exception& error) {
        if (self)
            self->m_services.log(u"sign out: auth cleanup failed — "_s + describeError(error));
    }
    if (self)
        co_await self->wipeEnvironment();
}

QCoro::Task<void> SignOutFlow::wipeEnvironment()
{
    const QPointer<SignOutFlow> self(this);
    // Read once before the first suspension, so that both removals below get the same name.
    const QString environment = rawValue(m_model.environment());
    // No queue is closed or wiped under a recovery run: a run still going
    // stops at its next check, and the wipe waits for it to end. Then the
    // organisation goes before its files, so that no cache or queue stays
    // open on a deleted file.
    m_services.setRecoveryHeld(true);
    co_await m_services.waitForRecoveryRuns();
    if (self) {
        storeOrganisationID(self->m_model.environment(), std::nullopt, self->m_services.defaults());
        self->m_services.session().resetSignedInState();
        QCoro::Task<void> wipe = self->m_services.cacheManager().removeAll(environment);
        co_await std::move(wipe);
    }
    if (self) {
        QCoro::Task<void> wipe = self->m_services.chunkQueueManager().removeAll(environment);
        co_await std::move(wipe);
    }
    if (self) {
        // The hold is lifted before the phase changes, so that whatever reacts to the signed-out
        // phase does not find recovery blocked. The phase comes last, when both removals are done.
        self->m_services.setRecoveryHeld(false);
        self->m_services.session().setPhase(SessionPhase::signedOut());
    }
}

} // namespace orvane

/*
 * Keeps one open chunk queue matched to the current environment and organisation, and runs
 * recovery over it. reset closes the queue and reload opens the next one through the manager,
 * after which open records any loss and starts runRecovery. Two things hold a close or reload
 * back: a live recording, and a recovery run counted in m_recoveryRuns. tracked lowers that count,
 * performs a close that was put off and emits recoveryRunsEnded, the signal that
 * reopenAfterRecovery and deliverQueued wait for. Coroutines that outlive a wait hold the handle
 * through a QPointer and test it before touching members again.
 */
#include "OrvaneRecordingCore/Coordinator/ChunkQueueStoreHandle.h"

#include "OrvaneClient/Storage/ChunkQueueDatabase.h"
#include "OrvaneClient/Storage/ChunkQueueManager.h"
#include "OrvanePlatform/OrvaneError.h"
#include "OrvaneRecordingCore/Recovery/StrandedRecordingUploader.h"

#include <QFileInfo>
#include <QCoro/QCoroSignal>
#include <QPointer>

#include <exception>
#include <utility>

namespace orvane {

ChunkQueueStoreHandle::ChunkQueueStoreHandle(ChunkQueueManager& manager, Uploader uploader, Context context,
                                             ActiveRecordingID activeRecordingID, IsClientOrgSettled isClientOrgSettled, Log log,
                                             QObject* parent)
    : QObject(parent),
      m_manager(manager),
      m_uploader(std::move(uploader)),
      m_context(std::move(context)),
      m_activeRecordingID(std::move(activeRecordingID)),
      m_isClientOrgSettled(std::move(isClientOrgSettled)),
      m_log(std::move(log))
{
    // Queued: the damage is found inside a queue operation, which finishes
    // on the fresh file before anyone looks at what was lost.
    connect(
        &m_manager, &ChunkQueueManager::damagedInUse, this,
        [this](const ChunkQueueDegradation& degradation) {
            this->log(
                QStringLiteral("⚠ chunk queue: damaged in use and set aside as ") + degradation.fileName + QStringLiteral("; ") +
                (degradation.chunksLost ? QString::number(*degradation.chunksLost) : QStringLiteral("an unknown number of")) +
                QStringLiteral(" unsent chunk(s) lost"));
            // Only the degradation changes here; m_activeQueue keeps pointing to the same queue
            // object.
            setDegradation(degradation);
        },
        Qt::QueuedConnection);
}

void ChunkQueueStoreHandle::log(const QString& line) const
{
    if (m_log)
        m_log(line);
}

void ChunkQueueStoreHandle::setDegradation(std::optional<ChunkQueueDegradation> value)
{
    // An equal value emits nothing, so repeated opens with the same result do not wake observers.
    if (value == m_degradation)
        return;
    m_degradation = std::move(value);
    Q_EMIT degradationChanged();
}

void ChunkQueueStoreHandle::reset()
{
    // This path sets no flag. When a reload was held back as well, reloadIfDeferred calls reset
    // again once the recording has ended.
    if (m_activeRecordingID && m_activeRecordingID()) {
        log(QStringLiteral("chunk queue: reset deferred — a recording is still live"));
        return;
    }
    // Closed under a run, the queue would fail the replay half-way and leave
    // the recording it was settling for a later run.
    if (m_activeQueue && m_recoveryRuns > 0) {
        if (!m_closeAfterRecovery)
            log(QStringLiteral("chunk queue: close deferred — a recovery run still reads the queue"));
        m_closeAfterRecovery = true;
        return;
    }
    closeQueue();
}

// The degradation describes the queue being closed, so it goes together with the queue and its
// context. Clearing m_closeAfterRecovery marks a put-off close as done, which tracked relies on
// when it decides about another run.
void ChunkQueueStoreHandle::closeQueue()
{
    m_closeAfterRecovery = false;
    m_manager.close();
    m_activeQueue.reset();
    m_openContext.reset();
    setDegradation(std::nullopt);
}

namespace {
// A finished task, so that functions which are not coroutines can return early with a Task.
QCoro::Task<void> nothing()
{
    co_return;
}

// Turns the uploader's typed task into Task<void>. The task is taken by value, so this frame owns
// it until the run ends.
QCoro::Task<void> ignoringOutcome(QCoro::Task<StrandedRecordingUploader::Outcome> run)
{
    co_await std::move(run);
}
} // namespace

ChunkQueueStoreHandle::Uploader ChunkQueueStoreHandle::recoveryBy(StrandedRecordingUploader& uploader)
{
    const QPointer<StrandedRecordingUploader> target(&uploader);
    return [target](std::shared_ptr<ChunkQueueDatabase> queue, std::optional<QString> leaveAlone,
                    std::function<bool()> isValid) -> QCoro::Task<void> {
        // Tested on each call, not when the function is made: the QPointer turns null when the
        // uploader is destroyed.
        if (!target)
            return nothing();
        return ignoringOutcome(target->recover(std::move(queue), std::move(leaveAlone), std::move(isValid)));
    };
}

std::optional<std::pair<OrvaneEnvironment, QString>> ChunkQueueStoreHandle::currentContext() const
{
    if (!m_context)
        return std::nullopt;
    return m_context();
}

// The decisions run here, outside any coroutine frame: g++ 12 has destroyed
// optional values held across a coroutine's early returns twice.
QCoro::Task<void> ChunkQueueStoreHandle::reload()
{
    // Opening closes the queue the live recording's sender writes to; the
    // reload waits for the recording to end instead.
    if (m_activeQueue && m_activeRecordingID && m_activeRecordingID()) {
        m_reloadDeferred = true;
        log(QStringLiteral("chunk queue: reload deferred — a recording is still live"));
        return nothing();
    }
    m_reloadDeferred = false;
    const auto context = currentContext();
    // Trace: a reset during a run sets m_closeAfterRecovery. A reload for the same environment and
    // organisation clears it and the queue stays open; any other context leaves it set, and a new
    // organisation waits in reopenAfterRecovery.
    if (m_recoveryRuns > 0 && m_activeQueue) {
        // The run in flight goes on over the queue it reads; a second one
        // asked for now would only be a no-op.
        if (context && context == m_openContext) {
            m_closeAfterRecovery = false;
            log(QStringLiteral("chunk queue: org=") + context->second +
                QStringLiteral(" already open — the recovery run in flight goes on"));
            return nothing();
        }
        m_closeAfterRecovery = true;
        if (!context)
            return nothing();
        return reopenAfterRecovery(QPointer<ChunkQueueStoreHandle>(this), context->first, context->second);
    }
    if (!context) {
        m_activeQueue.reset();
        m_openContext.reset();
        setDegradation(std::nullopt);
        log(QStringLiteral("chunk queue: no active organisation — durability off"));
        return nothing();
    }
    return open(context->first, context->second);
}

// Another organisation's queue opens once the run over this one has
// stopped, which it does after its current recording.
QCoro::Task<void> ChunkQueueStoreHandle::reopenAfterRecovery(QPointer<ChunkQueueStoreHandle> self,
                                                             OrvaneEnvironment environment, QString orgID)
{
    // A loop, not a single wait: another listener of the same signal can start a new run before
    // this one resumes, and the count is then above zero again.
    while (self && self->m_recoveryRuns > 0)
        co_await qCoro(self.data(), &ChunkQueueStoreHandle::recoveryRunsEnded);
    if (!self)
        co_return;
    if (self->m_activeQueue)
        self->closeQueue();
    // The context is read again because it can change during the wait. If the user went from A to
    // B and then to C, the task waiting for B stops here and does not open B over C.
    const auto context = self->currentContext();
    if (!context || context->first != environment || context->second != orgID)
        co_return;
    co_await self->open(environment, orgID);
}

QCoro::Task<void> ChunkQueueStoreHandle::refreshForActiveOrg()
{
    return reload();
}

// Opens the queue through the manager, turns the outcome into a degradation and a log line, then
// starts recovery. The task ends only when that recovery does, so awaiting reload also waits for
// the replay.
QCoro::Task<void> ChunkQueueStoreHandle::open(OrvaneEnvironment environment, QString orgID)
{
    const QPointer<ChunkQueueStoreHandle> self(this);
    ChunkQueueManager::OpenOutcome outcome;
    bool opened = false;
    bool keyUnavailable = false;
    QString failureText;
    try {
        outcome = co_await m_manager.open(rawValue(environment), orgID);
        opened = true;
    } catch (const ChunkQueueManager::OpenError& error) {
        // Key failures are kept apart from storage failures because each gets its own degradation
        // and log text below.
        keyUnavailable = error.kind() == ChunkQueueManager::OpenError::Kind::keyUnavailable;
        if (keyUnavailable)
            failureText = error.underlyingDescription();
        else
            failureText = error.description();
    } catch (const std::exception& error) {
        failureText = describeError(error);
    }
    // Up to here only locals of the coroutine frame are written after the wait, so nothing has
    // touched a handle that may be gone.
    if (!self)
        co_return;
    if (!opened) {
        m_activeQueue.reset();
        if (keyUnavailable) {
            setDegradation(ChunkQueueDegradation::keychainUnavailable());
            log(QStringLiteral("chunk queue: keychain unavailable for org=") + orgID +
                QStringLiteral(" — durability off this org: ") + failureText);
        } else {
            setDegradation(ChunkQueueDegradation::storageUnavailable());
            log(QStringLiteral("chunk queue: open failed for org=") + orgID + QStringLiteral(" — durability off this org: ") +
                failureText);
        }
        co_return;
    }
    m_activeQueue = outcome.queue;
    m_openContext = std::pair(environment, orgID);
    // An empty count means the loss could not be determined, which differs from 0: empty logs "an
    // unknown number of", 0 logs "0".
    const QString lostText = outcome.chunksLost ? QString::number(*outcome.chunksLost) : QStringLiteral("an unknown number of");
    if (outcome.quarantinedFile) {
        const QString name = QFileInfo(*outcome.quarantinedFile).fileName();
        setDegradation(ChunkQueueDegradation::corruptFileQuarantined(name, outcome.chunksLost));
        log(QStringLiteral("⚠ chunk queue: unreadable file for org=") + orgID + QStringLiteral(" quarantined as ") + name +
            QStringLiteral(" — fresh queue started with what could be read; ") + lostText +
            QStringLiteral(" unsent chunk(s) lost"));
    } else if (outcome.chunksLost.value_or(0) > 0) {
        // chunksLost holds a value in this branch, since an empty one counts as 0 in the condition
        // and falls through to the branch below.
        setDegradation(ChunkQueueDegradation::pendingAudioLost(*outcome.chunksLost));
        log(QStringLiteral("⚠ chunk queue: org=") + orgID + QStringLiteral(" opened without ") + lostText +
            QStringLiteral(" unsent chunk(s) it held"));
    } else {
        // An open without loss also clears what an earlier open reported.
        setDegradation(std::nullopt);
    }
    co_await runRecovery(orgID);
}

// The flag is cleared before the reload, which may set it again if another recording has started.
// If a recovery run is in flight, reset only marks the queue for closing, and reload then decides
// whether it stays open.
QCoro::Task<void> ChunkQueueStoreHandle::reloadIfDeferred()
{
    if (!m_reloadDeferred)
        co_return;
    if (m_activeRecordingID && m_activeRecordingID())
        co_return;
    m_reloadDeferred = false;
    reset();
    co_await reload();
}

// Starts one run over the open queue, or returns a finished task when there is no uploader, no
// queue or no settled client. A missing m_isClientOrgSettled counts as not settled.
QCoro::Task<void> ChunkQueueStoreHandle::runRecovery(QString orgID)
{
    if (!m_uploader || !m_activeQueue)
        return nothing();
    if (!m_isClientOrgSettled || !m_isClientOrgSettled(orgID)) {
        log(QStringLiteral("chunk queue: recovery skipped — client not settled on org=") + orgID);
        return nothing();
    }
    // The live recording is still filling the queue, so its ID is passed on as the one to leave
    // alone.
    std::optional<QString> leaveAlone;
    if (m_activeRecordingID)
        leaveAlone = m_activeRecordingID();
    // The validity test gets its own copy of the callback and the ID, so it does not reach through
    // the handle while the run works.
    const IsClientOrgSettled settled = m_isClientOrgSettled;
    // Counted before the uploader is called, because a QCoro task starts at once and runs to its
    // first suspension; recovering() is thus already true during that stretch. tracked takes the
    // count back.
    ++m_recoveryRuns;
    return tracked(QPointer<ChunkQueueStoreHandle>(this),
                   m_uploader(m_activeQueue, leaveAlone, [settled, orgID] { return settled(orgID); }));
}

QCoro::Task<void> ChunkQueueStoreHandle::tracked(QPointer<ChunkQueueStoreHandle> self, QCoro::Task<void> run)
{
    // The failure is held until the count and the put-off work are settled. Leaving straight away
    // would keep m_recoveryRuns above zero, and the waiters would never go on.
    std::exception_ptr failure;
    try {
        co_await std::move(run);
    } catch (...) {
        failure = std::current_exception();
    }
    // Only the last run does this work: with two in flight, the first to end takes the count from
    // 2 to 1 and skips it.
    if (self && --self->m_recoveryRuns == 0) {
        const bool again = std::exchange(self->m_recoverAgain, false);
        // The close comes before the signal, so a waiter resumed by it finds the old queue already
        // closed. With a recording live, the queue stays open and the flag stays set.
        if (self->m_closeAfterRecovery && !(self->m_activeRecordingID && self->m_activeRecordingID()))
            self->closeQueue();
        Q_EMIT self->recoveryRunsEnded();
        // self is tested again because a slot run by the signal can delete the handle. A flag
        // still set means the close is waiting for a live recording, so no further run starts on
        // that queue.
        if (self && again && !self->m_closeAfterRecovery)
            self->recoverAfterReconnect();
    }
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<void> ChunkQueueStoreHandle::recoverAfterReconnect()
{
    if (!m_activeQueue)
        return nothing();
    if (m_recoveryRuns > 0) {
        // The run in flight may have found the server out of reach; another
        // goes once it has ended.
        if (!m_recoverAgain)
            log(QStringLiteral("chunk queue: reconnect recovery waits for the recovery run in flight"));
        // A flag, not a counter: several reconnects during one run lead to a single further run.
        m_recoverAgain = true;
        return nothing();
    }
    // Asks for the current context instead of using m_openContext, so the settled test applies to
    // the organisation that is active now.
    const auto context = currentContext();
    if (!context || !m_isClientOrgSettled || !m_isClientOrgSettled(context->second)) {
        log(QStringLiteral("chunk queue: reconnect recovery skipped — client not settled on an org"));
        return nothing();
    }
    return runRecovery(context->second);
}

bool ChunkQueueStoreHandle::holdsPending(const QString& recordingID) const
{
    if (!m_activeQueue)
        return false;
    try {
        return m_activeQueue->pendingChunkCount(recordingID) > 0;
    } catch (const std::exception& error) {
        log(QStringLiteral("chunk queue: could not count the queued audio of ") + recordingID + QStringLiteral(": ") +
            describeError(error));
        return false;
    }
}

// No open queue counts as nothing pending, so the answer is then true at once. At most one run is
// started here; audio that remains after it gives false.
QCoro::Task<bool> ChunkQueueStoreHandle::deliverQueued(QString recordingID)
{
    const QPointer<ChunkQueueStoreHandle> self(this);
    if (!holdsPending(recordingID))
        co_return true;
    log(QStringLiteral("chunk queue: rec=") + recordingID +
        QStringLiteral(" still has queued audio — waiting for the recovery to deliver it"));
    while (self && self->m_recoveryRuns > 0)
        co_await qCoro(self.data(), &ChunkQueueStoreHandle::recoveryRunsEnded);
    if (!self)
        co_return false;
    // Counted again after the wait, since the run that just ended may have delivered the audio.
    // Without an open context there is no organisation to run for.
    if (self->holdsPending(recordingID) && self->m_openContext)
        co_await self->runRecovery(self->m_openContext->second);
    if (!self)
        co_return false;
    co_return !self->holdsPending(recordingID);
}

} // namespace orvane

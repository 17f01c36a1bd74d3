/*
 * Settles what the server believes about an input by sending one request and then judging the
 * state it reports. A resume or a stop goes out over the recovery socket, while its outcome is
 * read by polling the client for the input's state, so both share one polling loop and differ in
 * how a status is judged. A pause is a plain client call whose own success or failure is the
 * answer. After each suspension the coroutines check that the finisher still exists before
 * touching its members.
 */
#include "OrvaneRecordingCore/Recovery/StrandedInputFinisher.h"

#include "OrvaneClient/Api/DravikClient.h"
#include "OrvaneClient/Storage/ChunkQueueDatabase.h"
#include "OrvaneClient/Wire/InputState.h"
#include "OrvanePlatform/OrvaneError.h"
#include "OrvaneRecordingCore/Recovery/RecoveryInputStatus.h"
#include "OrvaneRecordingCore/Recovery/RecoveryRun.h"
#include "OrvaneRecordingCore/Recovery/RecoverySocket.h"
#include "OrvaneRecordingCore/Recovery/StrandedChunkCounts.h"

#include <QPointer>

#include <chrono>
#include <exception>

namespace orvane {

namespace {
using namespace std::chrono_literals;

// What one poll of a confirmation wait concluded.
enum class Verdict { none, confirmed, refused };

// Paused means the resume has not taken effect yet, so polling goes on. Any status other than
// active or paused ends the wait at once as refused, since more polling for a resume would be
// pointless there.
Verdict judgeResumed(const QString& status)
{
    if (status == RecoveryInputStatus::paused)
        return Verdict::none;
    return status == RecoveryInputStatus::active ? Verdict::confirmed : Verdict::refused;
}

// Gives no refusal: while the status still takes or processes audio the wait goes on, and whatever
// else the server reports counts as finished.
Verdict judgeFinalized(const QString& status)
{
    return RecoveryInputStatus::takesOrProcessesAudio(status) ? Verdict::none : Verdict::confirmed;
}
} // namespace

StrandedInputFinisher::StrandedInputFinisher(DravikClient& client, RecoveryRun& run, const double& confirmationTimeout)
    : m_client(client),
      m_run(run),
      m_confirmationTimeout(confirmationTimeout)
{
}

QCoro::Task<bool> StrandedInputFinisher::pushResumeIfOwed(QueuedRecordingRow row, std::shared_ptr<ChunkQueueDatabase> queue,
                                                          std::shared_ptr<RecoverySocket> socket)
{
    // The coroutine's frame can outlive this object. The QPointer turns null when the object is
    // destroyed, so it is tested after each co_await and before any member is used.
    const QPointer<StrandedInputFinisher> self(this);
    const QString id = row.recordingID;
    if (!row.resumePending) {
        m_run.log(QStringLiteral("recovery: rec=") + id +
                  QStringLiteral(" server holds it paused and no resume is owed — replaying ") +
                  StrandedChunkCounts::summary(*queue, id) + QStringLiteral(" into the paused input"));
        co_return false;
    }
    m_run.log(QStringLiteral("recovery: rec=") + id + QStringLiteral(" pushing the undelivered resume before replaying"));
    // Nothing is read back from the socket here; whether the resume arrived is learnt from the
    // polled state below.
    socket->resume(id);
    const bool resumed = co_await awaitConfirmation(id, false);
    if (!self)
        co_return false;
    if (!resumed) {
        m_run.log(QStringLiteral("recovery: rec=") + id +
                  QStringLiteral(" still paused after the resume — replaying into the paused input; the marker stays set "
                                 "for the next launch"));
        co_return false;
    }
    try {
        // Cleared only after the server has confirmed, so an unconfirmed resume is still owed on a
        // later launch. A failed write is just logged and the result stays true, because the input
        // has in fact resumed.
        queue->setResumePending(id, false);
    } catch (const std::exception& error) {
        m_run.log(QStringLiteral("recovery: rec=") + id + QStringLiteral(" could not clear the resume marker: ") +
                  describeError(error));
    }
    co_return true;
}

// Not a coroutine itself: the references are used before it returns, and the wait gets its own
// copy of the id.
QCoro::Task<bool> StrandedInputFinisher::deliverStop(const QueuedRecordingRow& row, const std::shared_ptr<RecoverySocket>& socket)
{
    socket->stop(row.recordingID, row.userNotes);
    return awaitConfirmation(row.recordingID, true);
}

QCoro::Task<bool> StrandedInputFinisher::pauseIfLeftRecording(QueuedRecordingRow row, QString serverStatus)
{
    const QPointer<StrandedInputFinisher> self(this);
    const QString id = row.recordingID;
    // Both sides must say active for a pause to be sent. An active row whose input the server
    // already holds paused returns true without a request.
    if (row.status != QueuedRecordingStatus::active || serverStatus != RecoveryInputStatus::active)
        co_return true;
    if (!m_run.stillValid(id))
        co_return false;
    m_run.log(QStringLiteral("recovery: rec=") + id +
              QStringLiteral(" is still recording on the server but nothing records it here — pausing it so that it can "
                             "be finished or resumed"));
    bool failed = false;
    QString failure;
    try {
        co_await m_client.pauseInput(id);
    } catch (const DravikClient::APIError& error) {
        // An input the server no longer has needs no pause.
        failed = error.kind() != DravikClient::APIError::Kind::http || error.status() != 404;
        failure = error.description();
    } catch (const std::exception& error) {
        failed = true;
        failure = describeError(error);
    }
    if (!self)
        co_return false;
    if (failed) {
        m_run.log(QStringLiteral("recovery: rec=") + id +
                  QStringLiteral(" could not be paused — left in place for the next run: ") + failure);
        co_return false;
    }
    co_return true;
}

// The deadline is tested after each poll, so even a timeout of 0 asks the server once, and a slow
// request can carry the wait past it. With a timeout of 5 s and instant answers, polls come about
// 200 ms apart until 5 s have gone by.
QCoro::Task<bool> StrandedInputFinisher::awaitConfirmation(QString recordingID, bool finalize)
{
    const QPointer<StrandedInputFinisher> self(this);
    const Clock::duration deadline = m_run.now().now() + RecoveryRun::seconds(m_confirmationTimeout);
    for (;;) {
        if (!m_run.stillValid(recordingID))
            co_return false;
        Verdict verdict = Verdict::none;
        try {
            const InputState state = co_await m_client.fetchInputState(recordingID);
            verdict = finalize ? judgeFinalized(state.status) : judgeResumed(state.status);
            if (finalize && verdict == Verdict::confirmed && self) {
                m_run.log(QStringLiteral("recovery: rec=") + recordingID + QStringLiteral(" finalize confirmed (server status=") +
                          state.status + QLatin1Char(')'));
            }
        } catch (const DravikClient::APIError& error) {
            // A vanished input has nothing left to stop, so 404 confirms a stop. For a resume it
            // leaves the verdict at none, and polling runs on to the deadline.
            if (finalize && error.kind() == DravikClient::APIError::Kind::http && error.status() == 404) {
                verdict = Verdict::confirmed;
                if (self) {
                    m_run.log(QStringLiteral("recovery: rec=") + recordingID +
                              QStringLiteral(" disappeared while finalizing — treating it as done"));
                }
            }
        } catch (const std::exception&) {
        }
        // Covers both ways out of the request, answer or exception; a failed request with no
        // verdict is simply tried again until the deadline.
        if (!self)
            co_return false;
        if (verdict != Verdict::none)
            co_return verdict == Verdict::confirmed;
        if (m_run.now().now() >= deadline) {
            if (finalize) {
                m_run.log(QStringLiteral("recovery: rec=") + recordingID + QStringLiteral(" finalize not confirmed within ") +
                          RecoveryRun::wholeSeconds(m_confirmationTimeout) +
                          QStringLiteral(" s — keeping the row so the next launch retries the stop"));
            }
            co_return false;
        }
        co_await m_run.pause(200ms);
        if (!self)
            co_return false;
    }
}

} // namespace orvane

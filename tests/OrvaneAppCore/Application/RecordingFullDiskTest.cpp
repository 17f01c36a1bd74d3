// A recording's stop with the disk full, against the stateful back-end peer,
// with tone captures and a real encrypted chunk queue that can neither store
// nor delete: the chunks the server acknowledged are delivered whatever the
// disk says, so the stop finishes, the input ends at the server, nothing is
// sent twice, and the user hears about the disk.
#include "OrvaneAppCore/Application/RecordingRig.h"
#include "OrvaneClient/Realtime/DurableChunkSender.h"
#include "OrvaneRecordingCore/RecordingCoordinatorTestPeer.h"
#include "OrvaneRecordingCore/ToneCapture.h"
#include "support/FullDisk.h"

#include <QJsonArray>

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <algorithm>

namespace orvane {
namespace {

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using test::BackendPeer;
using test::FullDisk;
using test::RecordingRig;
using test::runTask;
using test::ToneCaptureProvider;
using test::waitUntil;

const QString kDiskWord = QStringLiteral("Disken er full");

class RecordingFullDiskOnPeer : public ::testing::Test {
protected:
    // Stands in front of the files before the rig opens its queue.
    FullDisk disk;
    BackendPeer peer;
    std::shared_ptr<ToneCaptureProvider> provider = std::make_shared<ToneCaptureProvider>();
    RecordingRig rig{peer, provider};

    void TearDown() override { disk.fill(false); }

    QString start()
    {
        const RecordingActionOutcome started = runTask(rig.commands->startRecording(std::nullopt), 60s);
        EXPECT_EQ(started.kind, RecordingActionOutcome::Kind::ok) << started.reason.toStdString();
        return started.details.value(u"inputID"_s);
    }
    void feed(double seconds) { runTask(provider->last->feed(seconds), 30s); }
    std::shared_ptr<DurableChunkSender> sender() const
    {
        return RecordingCoordinatorTestPeer::chunkSender(*rig.recording);
    }
    // The rows the queue file holds of a recording, delivered or not.
    qint64 rows(const QString& inputID) const
    {
        return rig.queue->connection()
            .query(u"SELECT COUNT(*) FROM queued_chunks WHERE recording_id = ?"_s,
                   {SQLCipherConnection::Binding::text(inputID)}, [](sqlite3_stmt* s) { return sqlite3_column_int64(s, 0); })
            .value(0);
    }
    void outage(bool on) { peer.server().controlPost(u"/__outage"_s, QJsonDocument(QJsonObject{{u"on"_s, on}})); }
    QJsonArray spans() { return peer.server().controlGet(u"/__spans"_s).array(); }
    std::string tail() const { return rig.logs.join(u'\n').toStdString(); }

    // Every chunk the capture made reached the server once, on one segment
    // at a time, and nothing was refused for its segment.
    void expectEveryChunkOnce(const QString& inputID, qint64 made)
    {
        const QJsonObject held = peer.recording(inputID);
        EXPECT_EQ(held.value(u"duplicates"_s).toInteger(), 0) << tail();
        EXPECT_EQ(held.value(u"mismatches"_s).toInteger(), 0) << tail();
        QList<qint64> numbers = peer.chunks(inputID);
        std::sort(numbers.begin(), numbers.end());
        QList<qint64> expected;
        for (qint64 n = 0; n < made; ++n)
            expected << n;
        EXPECT_EQ(numbers, expected);
    }
};

TEST_F(RecordingFullDiskOnPeer, AConnectedStopOnAFullDiskFinishesAtOnceAndNamesTheDisk)
{
    const QString input = start();
    // The acks come late and together, after the disk has filled up.
    peer.ackDelay(2000);
    feed(3.0);
    ASSERT_TRUE(waitUntil([&] { return sender()->queuedChunkCount() >= 2; }, 30s)) << tail();
    disk.fill();
    ASSERT_TRUE(waitUntil([&] { return sender()->owesDeletes(); }, 30s)) << tail();
    feed(2.0);

    runTask(rig.recording->stop(), 60s);
    EXPECT_FALSE(rig.recording->hasActiveRecording());
    EXPECT_EQ(peer.inputStatus(input), u"processing"_s) << tail();
    EXPECT_TRUE(rig.recording->lastStatus().startsWith(u"opptak ferdig — fortsett i webappen"_s))
        << rig.recording->lastStatus().toStdString();
    EXPECT_TRUE(rig.recording->lastStatus().contains(kDiskWord)) << rig.recording->lastStatus().toStdString();
    EXPECT_FALSE(rig.recording->lastStatus().contains(u"nettet"_s));
    EXPECT_TRUE(rig.logs.filter(u"stop deferred"_s).isEmpty()) << tail();
    const qint64 made = qint64(provider->last->mediaSegments().size());
    expectEveryChunkOnce(input, made);
    EXPECT_TRUE(spans().isEmpty());
    // The rows wait for the disk; no pending chunk is left of the recording.
    EXPECT_GT(rows(input), 0);
    EXPECT_EQ(rig.queue->pendingChunkCount(input), 0);

    // The next start, once there is space, leaves them behind and sends
    // none of them again.
    disk.fill(false);
    peer.ackDelay(0);
    rig.freshCase();
    const QString next = start();
    feed(2.0);
    ASSERT_TRUE(waitUntil([&] { return peer.chunks(next).size() >= 1; }, 30s)) << tail();
    EXPECT_EQ(rows(input), 0);
    runTask(rig.recording->stop(), 60s);
    EXPECT_EQ(rig.recording->lastStatus(), u"opptak ferdig — fortsett i webappen"_s) << tail();
    expectEveryChunkOnce(input, made);
    EXPECT_TRUE(spans().isEmpty());
}

// Offline with the disk full until the memory hold pauses the recording;
// space comes back and the held audio takes the last of it; the back-end
// comes back, the user continues and then stops.
TEST_F(RecordingFullDiskOnPeer, AStopAfterALongFullDiskEpisodeOfflineFinishesAndNamesTheDisk)
{
    const QString input = start();
    feed(2.0);
    ASSERT_TRUE(waitUntil([&] { return peer.chunks(input).size() >= 1 && sender()->queuedChunkCount() == 0; }, 30s))
        << tail();
    outage(true);
    ASSERT_TRUE(waitUntil([&] { return !rig.recording->socketConnected(); }, 30s)) << tail();
    disk.fill();
    feed(4.0);
    ASSERT_TRUE(waitUntil([&] { return sender()->heldChunkCount() >= 3; }, 30s)) << tail();
    rig.recording->handleMemoryHoldFull();
    ASSERT_TRUE(rig.recording->isPaused());

    disk.fill(false);
    ASSERT_TRUE(waitUntil([&] { return sender()->heldChunkCount() == 0; }, 30s)) << tail();
    disk.fill();
    outage(false);
    // The backlog goes in and is acknowledged; its rows stay for want of space.
    ASSERT_TRUE(waitUntil([&] { return rig.recording->socketConnected() && sender()->queuedChunkCount() == 0; }, 60s))
        << tail();
    ASSERT_TRUE(waitUntil([&] { return peer.inputStatus(input) == u"paused"_s; }, 30s)) << tail();
    EXPECT_TRUE(sender()->owesDeletes());

    ASSERT_EQ(rig.recording->setPaused(false).kind, RecordingActionOutcome::Kind::ok);
    ASSERT_TRUE(waitUntil([&] { return peer.inputStatus(input) == u"active"_s; }, 30s)) << tail();
    feed(2.0);
    runTask(rig.recording->stop(), 60s);

    EXPECT_FALSE(rig.recording->hasActiveRecording());
    EXPECT_EQ(peer.inputStatus(input), u"processing"_s) << tail();
    EXPECT_TRUE(rig.recording->lastStatus().contains(kDiskWord)) << rig.recording->lastStatus().toStdString();
    EXPECT_TRUE(rig.logs.filter(u"stop deferred"_s).isEmpty()) << tail();
    expectEveryChunkOnce(input, qint64(provider->last->mediaSegments().size()));
    // The one offline stretch there was, reported as replayed.
    for (const QJsonValue& span : spans())
        EXPECT_EQ(span.toObject().value(u"outcome"_s).toString(), u"replayed"_s);
    EXPECT_EQ(rig.queue->pendingChunkCount(input), 0);
}

} // namespace
} // namespace orvane

#pragma once

#include "OrvaneRecordingCore/Coordinator/RecordingCoordinator.h"

#include <memory>

namespace orvane {

class DurableChunkSender;
class SegmentPump;

// The parts of a live recording that only tests look at: the segment
// numbering and the durable queue between the capture and the socket.
class RecordingCoordinatorTestPeer {
public:
    static const std::shared_ptr<SegmentPump>& segmentPump(const RecordingCoordinator& coordinator)
    {
        return coordinator.segmentPump();
    }
    static const std::shared_ptr<DurableChunkSender>& chunkSender(const RecordingCoordinator& coordinator)
    {
        return coordinator.chunkSender();
    }
    // As a stop that found audio neither stored nor delivered leaves it.
    static void setLastLostAudioChunks(RecordingCoordinator& coordinator, qint64 chunks)
    {
        coordinator.assign(coordinator.m_lastLostAudioChunks, chunks, &RecordingCoordinator::lastLostAudioChunksChanged);
    }
};

} // namespace orvane

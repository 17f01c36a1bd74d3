#pragma once

#include "OrvaneClient/Realtime/AudioChunkEmitting.h"
#include "OrvaneClient/Realtime/AudioChunkTransport.h"

#include <QString>

#include <functional>
#include <memory>

namespace orvane {

class OrvaneSocket;

// Stands between a recording's chunks and its socket so that on every
// connection "join" goes out before any chunk: the server files chunks by the
// room that "join" opens, and a join emitted before the connection is up is
// dropped by the socket with an error. Until the connection has been joined
// the gate reports itself disconnected, so the durable sender stores chunks
// instead of sending them and replays them after the join.
class RecordingJoinGate final : public AudioChunkTransport, public AudioChunkEmitting {
public:
    using Join = std::function<void(const QString& recordingID)>;
    using IsConnected = std::function<bool()>;
    using Send = std::function<void(const QString&, std::int64_t, std::int64_t, std::int64_t, const QString&, const QByteArray&)>;

    RecordingJoinGate(QString recordingID, IsConnected isConnected, Join join, Send send);
    // Over a real socket.
    RecordingJoinGate(QString recordingID, std::shared_ptr<OrvaneSocket> socket);

    // Emits "join" when the socket is connected and this connection has not
    // been joined yet. Returns whether the connection is joined afterwards.
    bool joinIfConnected();
    // The connection is gone; the next one must be joined again.
    void connectionLost() { m_joined = false; }
    bool joined() const { return m_joined; }

    bool isConnected() const override;
    void emitChunk(const QString& recordingID, std::int64_t chunkNumber, std::int64_t segmentNumber, std::int64_t durationMs,
                   const QString& mimeType, const QByteArray& audio) override;
    void emitChunk(const QString& recordingID, std::int64_t chunkNumber, std::int64_t segmentNumber, std::int64_t durationMs,
                   const QByteArray& audio) override;

private:
    QString m_recordingID;
    IsConnected m_isConnected;
    Join m_join;
    Send m_emit;
    bool m_joined = false;
};

} // namespace orvane

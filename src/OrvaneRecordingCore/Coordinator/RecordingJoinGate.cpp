/*
 * Holds back a recording's traffic behind one flag, m_joined. joinIfConnected sends the join and
 * sets the flag, connectionLost clears it, and chunks pass only while the flag and the live
 * connection both hold. After each lost connection joinIfConnected has to run again before chunks
 * flow.
 */
#include "OrvaneRecordingCore/Coordinator/RecordingJoinGate.h"

#include "OrvaneClient/Realtime/OrvaneSocket.h"

namespace orvane {

RecordingJoinGate::RecordingJoinGate(QString recordingID, IsConnected isConnected, Join join, Send send)
    : m_recordingID(std::move(recordingID)),
      m_isConnected(std::move(isConnected)),
      m_join(std::move(join)),
      m_emit(std::move(send))
{
}

RecordingJoinGate::RecordingJoinGate(QString recordingID, std::shared_ptr<OrvaneSocket> socket)
    : RecordingJoinGate(
          std::move(recordingID),
          // Weak: the gate lives in the sender, which may outlive the socket.
          [weak = std::weak_ptr<OrvaneSocket>(socket)] {
              // An expired socket reads as disconnected, which closes the gate even while m_joined
              // is still set.
              const auto s = weak.lock();
              return s && s->isConnected();
          },
          [weak = std::weak_ptr<OrvaneSocket>(socket)](const QString& id) {
              if (const auto s = weak.lock())
                  s->join(id);
          },
          [weak = std::weak_ptr<OrvaneSocket>(socket)](const QString& id, std::int64_t chunk, std::int64_t segment,
                                                       std::int64_t durationMs, const QString& mime, const QByteArray& audio) {
              if (const auto s = weak.lock())
                  s->emitChunk(id, chunk, segment, durationMs, mime, audio);
          })
{
}

bool RecordingJoinGate::joinIfConnected()
{
    if (m_joined)
        return true;
    if (!m_isConnected())
        return false;
    // The flag is set after the join call, so a join that throws leaves the gate closed and the
    // next call tries again.
    m_join(m_recordingID);
    m_joined = true;
    return true;
}

bool RecordingJoinGate::isConnected() const
{
    return m_joined && m_isConnected();
}

void RecordingJoinGate::emitChunk(const QString& recordingID, std::int64_t chunkNumber, std::int64_t segmentNumber,
                                  std::int64_t durationMs, const QString& mimeType, const QByteArray& audio)
{
    // A chunk that meets a closed gate is dropped without a word to the caller, so whoever must
    // keep it asks isConnected first.
    if (isConnected())
        m_emit(recordingID, chunkNumber, segmentNumber, durationMs, mimeType, audio);
}

void RecordingJoinGate::emitChunk(const QString& recordingID, std::int64_t chunkNumber, std::int64_t segmentNumber,
                                  std::int64_t durationMs, const QByteArray& audio)
{
    emitChunk(recordingID, chunkNumber, segmentNumber, durationMs, QStringLiteral("audio/mp4"), audio);
}

} // namespace orvane

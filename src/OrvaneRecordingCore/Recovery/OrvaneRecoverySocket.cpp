/*
 * Adapts an OrvaneSocket to the recovery interface by passing each call on unchanged. The adapter
 * is the socket's sole owner and creates it at construction; the pointer is never reassigned, so
 * no call checks it for null.
 */
#include "OrvaneRecordingCore/Recovery/OrvaneRecoverySocket.h"

#include "OrvaneClient/Realtime/OrvaneSocket.h"

namespace orvane {

OrvaneRecoverySocket::OrvaneRecoverySocket(const Configuration& configuration, std::optional<QString> clientVersion,
                                           std::optional<QString> clientPlatform, OfflineSimulation& offlineSimulation)
    : m_socket(std::make_unique<OrvaneSocket>(configuration, /*verboseLogging=*/false, /*reconnects=*/false,
                                              std::move(clientVersion), std::move(clientPlatform), offlineSimulation))
{
}

// Defined here, where OrvaneSocket is a complete type; the header only forward-declares it, and
// the unique pointer could not delete it there.
OrvaneRecoverySocket::~OrvaneRecoverySocket() = default;

Channel<OrvaneSocketEvent> OrvaneRecoverySocket::events() const
{
    return m_socket->events();
}
void OrvaneRecoverySocket::connect(const QString& token)
{
    m_socket->connect(token);
}
void OrvaneRecoverySocket::join(const QString& recordingID)
{
    m_socket->join(recordingID);
}
void OrvaneRecoverySocket::resume(const QString& recordingID)
{
    m_socket->resume(recordingID);
}
void OrvaneRecoverySocket::stop(const QString& recordingID, const std::optional<QString>& userNotes)
{
    m_socket->stop(recordingID, userNotes);
}
void OrvaneRecoverySocket::disconnect()
{
    m_socket->disconnect();
}
bool OrvaneRecoverySocket::isConnected() const
{
    return m_socket->isConnected();
}

// Three neighbouring parameters share one integer type, so a swapped chunk and segment number
// would still compile: keep the order the same on both sides.
void OrvaneRecoverySocket::emitChunk(const QString& recordingID, std::int64_t chunkNumber, std::int64_t segmentNumber,
                                     std::int64_t durationMs, const QString& mimeType, const QByteArray& audio)
{
    m_socket->emitChunk(recordingID, chunkNumber, segmentNumber, durationMs, mimeType, audio);
}

} // namespace orvane

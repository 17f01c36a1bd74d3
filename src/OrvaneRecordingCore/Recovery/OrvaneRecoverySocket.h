#pragma once

#include "OrvaneClient/Config/Configuration.h"
#include "OrvaneRecordingCore/Recovery/RecoverySocket.h"

#include <memory>
#include <optional>

namespace orvane {

class OfflineSimulation;
class OrvaneSocket;

// The application's recovery socket: an OrvaneSocket with its own
// reconnection switched off, so a dropped connection stays down until the
// run connects again with a fresh token.
class OrvaneRecoverySocket final : public RecoverySocket {
public:
    OrvaneRecoverySocket(const Configuration& configuration, std::optional<QString> clientVersion,
                         std::optional<QString> clientPlatform, OfflineSimulation& offlineSimulation);
    ~OrvaneRecoverySocket() override;
    OrvaneRecoverySocket(const OrvaneRecoverySocket&) = delete;
    OrvaneRecoverySocket& operator=(const OrvaneRecoverySocket&) = delete;

    OrvaneSocket& socket() { return *m_socket; }

    Channel<OrvaneSocketEvent> events() const override;
    void connect(const QString& token) override;
    void join(const QString& recordingID) override;
    void resume(const QString& recordingID) override;
    void stop(const QString& recordingID, const std::optional<QString>& userNotes) override;
    void disconnect() override;

    bool isConnected() const override;
    void emitChunk(const QString& recordingID, std::int64_t chunkNumber, std::int64_t segmentNumber, std::int64_t durationMs,
                   const QString& mimeType, const QByteArray& audio) override;

private:
    std::unique_ptr<OrvaneSocket> m_socket;
};

} // namespace orvane

#pragma once

#include "OrvaneClient/Realtime/AudioChunkTransport.h"
#include "OrvaneClient/Realtime/OrvaneSocketEvent.h"
#include "OrvanePlatform/Channel.h"

#include <QString>

#include <optional>

namespace orvane {

// The realtime connection of one recovery run: the chunk transport of the
// replay plus the commands recovery sends. Nothing here fails or suspends;
// whether a connect succeeded is learnt only from the Connected event.
class RecoverySocket : public AudioChunkTransport {
public:
    // Every event of the connection, from the moment the socket exists, to
    // one reader.
    virtual Channel<OrvaneSocketEvent> events() const = 0;
    virtual void connect(const QString& token) = 0;
    virtual void join(const QString& recordingID) = 0;
    virtual void resume(const QString& recordingID) = 0;
    virtual void stop(const QString& recordingID, const std::optional<QString>& userNotes) = 0;
    virtual void disconnect() = 0;
};

} // namespace orvane

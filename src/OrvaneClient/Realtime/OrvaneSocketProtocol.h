#pragma once

#include "OrvaneClient/Realtime/OrvaneSocketEvent.h"
#include "OrvanePlatform/Channel.h"

#include <QString>

namespace orvane {

// The connection side of the realtime socket.
class OrvaneSocketProtocol {
public:
    virtual ~OrvaneSocketProtocol() = default;
    // One consumer reads it; it ends when the socket is released.
    virtual Channel<OrvaneSocketEvent> events() const = 0;
    virtual void connect(const QString& token) = 0;
    virtual void disconnect() = 0;
};

} // namespace orvane

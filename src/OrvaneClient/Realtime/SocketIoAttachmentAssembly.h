#pragma once

#include "OrvaneClient/Realtime/SocketIoPacket.h"

#include <QByteArray>
#include <QList>

#include <optional>

namespace orvane {

// A binary event waiting for its attachments, which arrive as the binary
// frames that follow its text frame.
class SocketIoAttachmentAssembly {
public:
    struct Complete {
        SocketIoPacket packet;
        QList<QByteArray> attachments;
    };

    void begin(const SocketIoPacket& packet);
    // The event once its last attachment has arrived; a frame with no event
    // waiting is dropped.
    std::optional<Complete> add(const QByteArray& bytes);
    void reset();

private:
    std::optional<SocketIoPacket> m_packet;
    QList<QByteArray> m_attachments;
};

} // namespace orvane

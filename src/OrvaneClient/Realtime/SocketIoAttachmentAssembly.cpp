/*
 * Gathers the binary frames that follow an event's text frame until the announced count is
 * reached, then hands out packet and attachments together.
 */
#include "OrvaneClient/Realtime/SocketIoAttachmentAssembly.h"

#include <utility>

namespace orvane {

void SocketIoAttachmentAssembly::begin(const SocketIoPacket& packet)
{
    m_packet = packet;
    m_attachments.clear();
}

std::optional<SocketIoAttachmentAssembly::Complete> SocketIoAttachmentAssembly::add(const QByteArray& bytes)
{
    if (!m_packet)
        return std::nullopt;
    m_attachments.append(bytes);
    if (m_attachments.size() < m_packet->attachments)
        return std::nullopt;
    // Both members are emptied here, so a further frame finds no event waiting.
    return Complete{*std::exchange(m_packet, std::nullopt), std::exchange(m_attachments, {})};
}

void SocketIoAttachmentAssembly::reset()
{
    m_packet.reset();
    m_attachments.clear();
}

} // namespace orvane

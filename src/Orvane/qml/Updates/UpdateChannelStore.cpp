/*
 * Converts the update channel between its enum value and its stored text, and writes a changed
 * choice to the user defaults.
 */
#include "Updates/UpdateChannelStore.h"

#include "OrvanePlatform/UserDefaults.h"

namespace orvane {

using namespace Qt::StringLiterals;

const QString UpdateChannelStore::key = u"orvane.update.channel"_s;

QString UpdateChannelStore::rawValue(Channel channel)
{
    return channel == Channel::beta ? u"beta"_s : u"stable"_s;
}

QString UpdateChannelStore::label(Channel channel)
{
    return channel == Channel::beta ? u"Beta"_s : u"Stable"_s;
}

UpdateChannelStore::Channel UpdateChannelStore::fromStored(const std::optional<QString>& stored)
{
    return stored == u"beta"_s ? Channel::beta : Channel::stable;
}

UpdateChannelStore::UpdateChannelStore(UserDefaults& defaults, QObject* parent)
    : QObject(parent),
      m_defaults(defaults),
      m_channel(fromStored(defaults.stringValue(key)))
{
}

void UpdateChannelStore::setChannel(Channel channel)
{
    if (channel == m_channel)
        return;
    // The member and the defaults are both updated before the signal, so a slot that reads either
    // of them already finds the new channel.
    m_channel = channel;
    m_defaults.setValue(key, rawValue(channel));
    Q_EMIT channelChanged();
}

} // namespace orvane

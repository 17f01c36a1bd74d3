#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

namespace orvane {

class UserDefaults;

// The update channel the user chose, stable or beta, kept under
// "orvane.update.channel". The value is read once, when the store is made:
// a value written behind its back reaches the updater's next check (which
// reads the defaults itself) but not the picker. Main thread only.
class UpdateChannelStore : public QObject {
    Q_OBJECT

public:
    enum class Channel { stable, beta };

    static const QString key;

    static QList<Channel> allCases() { return {Channel::stable, Channel::beta}; }
    static QString rawValue(Channel channel);
    static QString label(Channel channel);
    // Anything but exactly "beta", a missing value included, is stable.
    static Channel fromStored(const std::optional<QString>& stored);

    explicit UpdateChannelStore(UserDefaults& defaults, QObject* parent = nullptr);

    Channel channel() const { return m_channel; }
    // Stores and announces a different value; the same value does nothing.
    void setChannel(Channel channel);

Q_SIGNALS:
    void channelChanged();

private:
    UserDefaults& m_defaults;
    Channel m_channel;
};

} // namespace orvane

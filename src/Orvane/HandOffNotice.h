#pragma once

#include <QDBusConnection>
#include <QString>
#include <QUrl>

#include <optional>

namespace orvane {

// What a later start tells the user when the running Orvane never took what
// it brought (its event loop was stuck or the process stopped): a desktop
// notification, since that start has no window of its own and leaves right
// after. An "orvane:" address it carried is named, so that the user knows
// to sign in again or follow the link once more.
struct HandOffNotice {
    QString title;
    QString body;
    friend bool operator==(const HandOffNotice&, const HandOffNotice&) = default;

    static HandOffNotice about(const std::optional<QUrl>& url);

    // Posts it and waits for the notification server's answer; false when
    // no server took it.
    static bool post(const HandOffNotice& notice, QDBusConnection bus = QDBusConnection::sessionBus());
};

} // namespace orvane

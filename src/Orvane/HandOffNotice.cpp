/*
 * Turns the optional address into one of three Norwegian messages in about(), which touches no
 * bus, and leaves it to post() to send the result in one blocking D-Bus call.
 */
#include "HandOffNotice.h"

#include "SaveNotifier.h"

#include "OrvaneAppCore/Application/DeepLink.h"
#include "OrvaneClient/Config/OrvaneBrand.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QVariantMap>

namespace orvane {

using namespace Qt::StringLiterals;

HandOffNotice HandOffNotice::about(const std::optional<QUrl>& url)
{
    const QString name = OrvaneBrand::displayName();
    HandOffNotice notice;
    notice.title = QCoreApplication::translate("HandOffNotice", "%1 svarer ikke").arg(name);
    if (!url)
        notice.body = QCoreApplication::translate("HandOffNotice", "%1 kjører allerede, men svarer ikke. Prøv igjen om litt.")
                          .arg(name);
    else if (DeepLink::isSignInCallback(*url, OrvaneBrand::urlScheme()))
        notice.body = QCoreApplication::translate(
                          "HandOffNotice", "Innloggingen ble ikke fullført fordi %1 ikke svarer. Prøv å logge inn på nytt om litt.")
                          .arg(name);
    else
        notice.body = QCoreApplication::translate(
                          "HandOffNotice", "Lenken ble ikke åpnet fordi %1 ikke svarer. Prøv å åpne den på nytt om litt.")
                          .arg(name);
    return notice;
}

bool HandOffNotice::post(const HandOffNotice& notice, QDBusConnection bus)
{
    QVariantMap hints;
    hints.insert(u"desktop-entry"_s, u"orvane"_s);
    QDBusMessage notify =
        QDBusMessage::createMethodCall(SaveNotifier::service, SaveNotifier::path, SaveNotifier::interface, u"Notify"_s);
    // The order and types follow the Notify signature, hence the explicit uint and qint32: id 0
    // replaces no earlier notification, the empty string names no icon, the empty list offers no
    // actions, and -1 leaves the display time to the server.
    notify.setArguments({OrvaneBrand::displayName(), uint(0), QString(), notice.title, notice.body, QStringList(), hints, qint32(-1)});
    // An error reply, or no answer within 5000 ms, gives false.
    return bus.call(notify, QDBus::Block, 5000).type() == QDBusMessage::ReplyMessage;
}

} // namespace orvane

/*
 * Holds a logind delay lock as an open file descriptor: take() asks for one over the system bus,
 * and release() closes it so that the shutdown can proceed. The constructor only subscribes to
 * PrepareForShutdown and takes no lock. When that signal carries true it is passed on as
 * shutdownPending(); when it carries false, take() runs again and returns at once if the lock was
 * never released.
 */
#include "LogindShutdownInhibitor.h"

#include "AppLogging.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusUnixFileDescriptor>

#include <fcntl.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace orvane {

namespace {
const QString service = u"org.freedesktop.login1"_s;
const QString path = u"/org/freedesktop/login1"_s;
const QString manager = u"org.freedesktop.login1.Manager"_s;
} // namespace

LogindShutdownInhibitor::LogindShutdownInhibitor(QString who, QObject* parent) : QObject(parent), m_who(std::move(who))
{
    QDBusConnection bus = QDBusConnection::systemBus();
    if (bus.isConnected())
        bus.connect(service, path, manager, u"PrepareForShutdown"_s, this, SLOT(prepareForShutdown(bool)));
}

LogindShutdownInhibitor::~LogindShutdownInhibitor()
{
    release();
}

bool LogindShutdownInhibitor::take()
{
    if (isHeld())
        return true;
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, manager, u"Inhibit"_s);
    call << u"shutdown"_s << m_who << u"Pauses a live recording on the server before the computer shuts down"_s << u"delay"_s;
    // Blocks the calling thread for up to 5 seconds.
    const QDBusReply<QDBusUnixFileDescriptor> reply = bus.call(call, QDBus::Block, 5000);
    if (!reply.isValid() || !reply.value().isValid()) {
        qCInfo(lcApp).noquote() << "no shutdown delay lock:" << reply.error().message();
        return false;
    }
    // The reply's descriptor closes with the reply; the lock lives as long
    // as our own copy stays open.
    m_fd = ::fcntl(reply.value().fileDescriptor(), F_DUPFD_CLOEXEC, 3);
    // False when the duplication failed, since fcntl then returned -1.
    return isHeld();
}

void LogindShutdownInhibitor::release()
{
    if (m_fd >= 0)
        ::close(m_fd);
    // Reset so that a second release(), such as the destructor's, does not close a number that may
    // since belong to another file.
    m_fd = -1;
}

void LogindShutdownInhibitor::prepareForShutdown(bool starting)
{
    if (starting) {
        // The lock is still held here, so the shutdown waits until release() is called or logind's
        // time limit passes.
        Q_EMIT shutdownPending();
        return;
    }
    // The shutdown was called off: hold the lock again for the next one.
    take();
}

} // namespace orvane

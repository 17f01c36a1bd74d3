/*
 * Turns termination signals and logind's shutdown notice into the same delegate call, holding the
 * delay lock from construction until finished().
 */
#include "QuitRequests.h"

#include "OrvaneAppCore/Application/AppDelegate.h"
#include "OrvaneInfo.h"

#include <csignal>

namespace orvane {

QuitRequests::QuitRequests(AppDelegate& delegate, QObject* parent)
    : QObject(parent),
      m_delegate(delegate),
      m_signals({SIGTERM, SIGINT, SIGHUP}),
      m_inhibitor(QString::fromUtf8(info::displayName))
{
    // Taken up front because logind waits only for locks already held when a shutdown begins.
    m_inhibitor.take();
    connect(&m_signals, &UnixSignalWatcher::received, this, [this] { m_delegate.requestQuit(); });
    // Nothing here filters repeats: a signal followed by this notice calls requestQuit() twice.
    connect(&m_inhibitor, &LogindShutdownInhibitor::shutdownPending, this, [this] { m_delegate.requestQuit(); });
}

void QuitRequests::finished()
{
    m_inhibitor.release();
}

} // namespace orvane

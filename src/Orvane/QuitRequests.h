#pragma once

#include "LogindShutdownInhibitor.h"
#include "UnixSignalWatcher.h"

#include <QObject>

namespace orvane {

class AppDelegate;

// Every way the desktop ends the application takes the delegate's quit
// road: SIGTERM (which the session sends at logout), SIGINT and SIGHUP, and
// a shutdown announced by logind, which waits on our delay lock until the
// road is done.
class QuitRequests : public QObject {
    Q_OBJECT

public:
    QuitRequests(AppDelegate& delegate, QObject* parent = nullptr);

    // The road is done: the shutdown may go on.
    void finished();

private:
    AppDelegate& m_delegate;
    UnixSignalWatcher m_signals;
    LogindShutdownInhibitor m_inhibitor;
};

} // namespace orvane

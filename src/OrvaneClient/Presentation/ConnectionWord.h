#pragma once

#include <QString>

namespace orvane {

// The one word every live view uses for a recording whose audio cannot
// reach the service right now (the audio waits in the local queue): the
// tray panel, the floating pill, the main window's banner and the note
// views' live header say it alike.
struct ConnectionWord {
    // While the network is out, or while a live recording's realtime
    // connection is down although the network is there (the service is
    // unreachable). A recording that is starting or finishing has no
    // connection to lose.
    static bool offline(bool networkOffline, bool recordingLive, bool socketConnected);
    // "Frakoblet", the word the offline marker of the panel's header and
    // the sidebar already use.
    static QString offlineLabel();
};

} // namespace orvane

/*
 * Decides when a recording counts as offline, and supplies the word for it.
 */
#include "OrvaneClient/Presentation/ConnectionWord.h"

#include <QCoreApplication>

using namespace Qt::StringLiterals;

namespace orvane {

bool ConnectionWord::offline(bool networkOffline, bool recordingLive, bool socketConnected)
{
    // The socket matters only while recordingLive; a lost network is enough by itself.
    return networkOffline || (recordingLive && !socketConnected);
}

QString ConnectionWord::offlineLabel()
{
    return QCoreApplication::translate("ConnectionWord", "Frakoblet");
}

} // namespace orvane

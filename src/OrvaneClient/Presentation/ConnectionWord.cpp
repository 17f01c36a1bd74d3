#include "OrvaneClient/Presentation/ConnectionWord.h"

using namespace Qt::StringLiterals;

namespace orvane {

bool ConnectionWord::offline(bool networkOffline, bool recordingLive, bool socketConnected)
{
    return networkOffline || (recordingLive && !socketConnected);
}

QString ConnectionWord::offlineLabel()
{
    return u"Frakoblet"_s;
}

} // namespace orvane

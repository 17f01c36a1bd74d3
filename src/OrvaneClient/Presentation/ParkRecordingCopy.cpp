#include "OrvaneClient/Presentation/ParkRecordingCopy.h"

using namespace Qt::StringLiterals;

namespace orvane {

QString ParkRecordingCopy::label()
{
    return u"Fortsett senere"_s;
}

QString ParkRecordingCopy::pausedSentence()
{
    return u"Pauset. Fortsett nå, eller gå fra det \u2014 opptaket venter i Notater."_s;
}

} // namespace orvane

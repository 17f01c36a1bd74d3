/*
 * Holds the Norwegian texts for leaving a paused recording, looked up at each call, so they follow
 * the translator installed at that moment.
 */
#include "OrvaneClient/Presentation/ParkRecordingCopy.h"

#include <QCoreApplication>

using namespace Qt::StringLiterals;

namespace orvane {

QString ParkRecordingCopy::label()
{
    return QCoreApplication::translate("ParkRecordingCopy", "Fortsett senere");
}

QString ParkRecordingCopy::pausedSentence()
{
    return QCoreApplication::translate("ParkRecordingCopy",
                                       "Pauset. Fortsett nå, eller gå fra det \u2014 opptaket venter i Notater.");
}

} // namespace orvane

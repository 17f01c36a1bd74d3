/*
 * Holds the single definition of the logging category its header declares.
 */
#include "OrvaneDesktopAudioCore/DesktopAudioLogging.h"

namespace orvane {

Q_LOGGING_CATEGORY(lcDesktopAudio, "orvane.desktopaudio")

} // namespace orvane

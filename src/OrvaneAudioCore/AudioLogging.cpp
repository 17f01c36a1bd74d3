/*
 * Defines the logging category that the audio code writes to.
 */
#include "OrvaneAudioCore/AudioLogging.h"

namespace orvane {

Q_LOGGING_CATEGORY(lcAudio, "orvane.audio")

} // namespace orvane

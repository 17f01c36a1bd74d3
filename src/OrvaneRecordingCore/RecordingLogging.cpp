/*
 * Defines the logging category of the recording code, orvane.recording.
 */
#include "OrvaneRecordingCore/RecordingLogging.h"

namespace orvane {

Q_LOGGING_CATEGORY(lcRecording, "orvane.recording")

} // namespace orvane

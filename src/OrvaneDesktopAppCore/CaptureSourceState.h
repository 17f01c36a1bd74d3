#pragma once

#include <QString>

namespace orvane {

// What one audio source's level meter says.
enum class CaptureSourceState { disabled, waiting, quiet, active };

// First match wins: a source outside the capture mode is disabled whatever it
// delivers; one without a frame yet is waiting; a closed activity gate is quiet.
CaptureSourceState captureSourceStateFrom(bool enabled, bool hasFrames, bool isActive);
QString label(CaptureSourceState state);

} // namespace orvane

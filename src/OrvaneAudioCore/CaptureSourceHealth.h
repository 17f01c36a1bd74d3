#pragma once

namespace orvane {

// What of a running capture's sources is gone for now, each coming back by
// itself when it can: the sound server (nothing is captured until it
// returns) and the microphone (no input left but monitors; the system audio
// goes on).
struct CaptureSourceHealth {
    bool soundServerLost = false;
    bool microphoneMissing = false;

    friend bool operator==(const CaptureSourceHealth&, const CaptureSourceHealth&) = default;
};

} // namespace orvane

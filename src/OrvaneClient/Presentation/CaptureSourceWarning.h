#pragma once

#include <QString>

#include <optional>

namespace orvane {

// What every live view says while a source of the recording is gone: the
// sound server (nothing is captured until it returns) or the microphone (no
// input left but what the speakers play). The tray panel and the main
// window's banner show the sentence, the floating pill its short word.
struct CaptureSourceWarning {
    struct Sources {
        bool soundServerLost = false;
        bool microphoneMissing = false;
        // The recording's mode takes the system audio.
        bool systemAudioRecorded = true;

        friend bool operator==(const Sources&, const Sources&) = default;
    };

    // None while every source the recording takes is there.
    static std::optional<QString> message(const Sources& sources);
    // The pill's word for the same; none likewise.
    static std::optional<QString> shortLabel(const Sources& sources);
    // Nothing at all reaches the recording now: the views say so in place
    // of "Tar opp", and the time stands still.
    static bool recordsNothing(const Sources& sources);
};

} // namespace orvane

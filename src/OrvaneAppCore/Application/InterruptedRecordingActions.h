#pragma once

#include "OrvaneAppCore/Application/InterruptedRecording.h"

namespace orvane {

class AppServices;
class AppViewModel;

// What the application model does for the recording the last run's death
// interrupted: asks the back-end for its input's state, resumes it from the
// length the back-end holds, or finishes its input; each reloads the session
// lists when it went through.
struct InterruptedRecordingActions {
    // Every hook holds the model weakly and does nothing once it is gone.
    static InterruptedRecording::Hooks hooks(AppViewModel& model, AppServices& services);
};

} // namespace orvane

#include "OrvanePlatform/Clock.h"
#include "OrvaneRecordingCore/Coordinator/RecordingCoordinator.h"
#include <pulse/pulseaudio.h>

#pragma once

#include "OrvaneDesktopPermissions/PermissionManager.h"

#include <QString>

namespace orvane {

// What the introduction and the tray's warning tell the user about a
// missing microphone or system sound: the sound server grants nothing, so
// the words say what is missing and what to do, and the button looks again.
struct PermissionWording {
    // Empty when the status needs no action.
    static QString microphoneAction(PermissionManager::Status status);
    static QString screenAction(PermissionManager::Status status);
    // Empty when nothing is wrong with that part.
    static QString microphoneHelp(PermissionManager::Problem problem);
    static QString screenHelp(PermissionManager::Problem problem);
};

} // namespace orvane

#pragma once

#include "OrvanePlatform/UserDefaults.h"

namespace orvane {

// The two delivery switches, shared by every environment; both read as on
// until the user turns them off.
struct AutoSaveSettings {
    UserDefaults* defaults = nullptr;

    bool autoSaveEnabled() const;
    void setAutoSaveEnabled(bool enabled) const;
    bool notifyOnNoteReady() const;
    void setNotifyOnNoteReady(bool enabled) const;
};

} // namespace orvane

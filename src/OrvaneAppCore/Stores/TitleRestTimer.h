#pragma once

#include "OrvanePlatform/Clock.h"
#include "OrvanePlatform/KeyedTask.h"

#include <QString>

#include <chrono>
#include <functional>

namespace orvane {

// Saves a typed title once typing has rested. Both views that edit a
// session's title own one, so a title is saved on the same moments wherever
// it is typed: after the rest, on Return, when the field loses focus and
// when the view goes away (the owner calls save itself for the last three).
class TitleRestTimer {
public:
    static constexpr std::chrono::milliseconds rest{800};

    // Waits anew for this session and text; save runs once the rest has
    // passed on the clock with nothing typed. Keyed by both, so the same text typed again
    // after a save waits anew, and a new session's text never saves the old.
    void restart(Clock& clock, const QString& sessionID, const QString& text, std::function<void()> save);
    void cancel() { m_wait.cancel(); }

private:
    KeyedTask<QString> m_wait;
};

} // namespace orvane

#pragma once

#include "Tray/FlowWave.h"

#include <QQuickItem>
#include <QQuickWindow>

namespace orvane::test {

// Holds every wave of the window at one moment. A live wave draws a new
// picture each frame, so a screenshot that waits for two frames to agree
// would wait for nothing; held, the wave draws the same picture again.
inline void holdWaves(QQuickWindow& window, double at = 1000.0)
{
    const auto hold = [at](auto&& self, QQuickItem* item) -> void {
        if (auto* wave = qobject_cast<FlowWaveItem*>(item))
            wave->setTimeSource([at] { return at; });
        for (QQuickItem* child : item->childItems())
            self(self, child);
    };
    hold(hold, window.contentItem());
}

} // namespace orvane::test

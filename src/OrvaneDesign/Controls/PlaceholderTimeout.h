#pragma once

#include "OrvanePlatform/Clock.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <memory>

namespace orvane {

// The waiting time of a TimeoutablePlaceholder. While `active` (the
// placeholder is on screen) it waits 180 seconds on the continuous clock, then
// `expired` becomes true for good. Leaving the screen before that cancels the
// wait; showing it again starts the count afresh.
class PlaceholderTimeout : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)
    Q_PROPERTY(bool expired READ expired NOTIFY expiredChanged)

public:
    static constexpr std::chrono::seconds waitingTime{180};

    // Waits on the default clock.
    explicit PlaceholderTimeout(QObject* parent = nullptr);
    PlaceholderTimeout(Clock& clock, QObject* parent = nullptr);
    ~PlaceholderTimeout() override;

    // The clock of the placeholders that QML creates; none restores the
    // continuous system clock. Tests drive the waiting time with their own.
    static void setDefaultClock(Clock* clock);

    bool active() const { return m_active; }
    void setActive(bool active);
    bool expired() const { return m_expired; }

Q_SIGNALS:
    void activeChanged();
    void expiredChanged();

private:
    void expire();

    Clock& m_clock;
    bool m_active = false;
    bool m_expired = false;
    std::unique_ptr<Clock::Alarm> m_wait;
};

} // namespace orvane

#pragma once

#include "OrvanePlatform/CancellationToken.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <chrono>

namespace orvane {

class Clock;

// A spinner that stays hidden for its first 0.4 s on screen, so that a load
// that ends quickly never flashes it. The view starts it when it appears;
// destroying it (the view went away) cancels the wait.
class DelayedProgress : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool shown READ shown NOTIFY shownChanged)

public:
    static constexpr std::chrono::milliseconds delay{400};

    explicit DelayedProgress(QObject* parent = nullptr);
    ~DelayedProgress() override;

    // The clock every spinner waits on (the continuous one unless a test
    // gives its own, which must outlive the spinners).
    static void useClock(Clock* clock);

    bool shown() const { return m_shown; }
    Q_INVOKABLE void start();

Q_SIGNALS:
    void shownChanged();

private:
    QCoro::Task<void> wait();

    bool m_shown = false;
    bool m_started = false;
    CancellationToken m_token;
};

} // namespace orvane

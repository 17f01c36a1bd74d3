/*
 * Turns a spinner visible only after a delay: start() launches wait(), which sleeps on the shared
 * clock and then sets shown, while the destructor's cancel ends the sleep.
 */
#include "NoteDetail/DelayedProgress.h"

#include "OrvanePlatform/Sleep.h"
#include "OrvanePlatform/SystemClock.h"

#include <QPointer>

namespace orvane {
namespace {

Clock* spinnerClock = nullptr;

} // namespace

DelayedProgress::DelayedProgress(QObject* parent) : QObject(parent) {}

DelayedProgress::~DelayedProgress()
{
    m_token.cancel();
}

void DelayedProgress::useClock(Clock* clock)
{
    spinnerClock = clock;
}

void DelayedProgress::start()
{
    // m_started is never reset, so one object waits at most once.
    if (m_started)
        return;
    m_started = true;
    (void)wait();
}

QCoro::Task<void> DelayedProgress::wait()
{
    QPointer<DelayedProgress> self(this);
    Clock& clock = spinnerClock ? *spinnerClock : SystemClock::continuous();
    try {
        co_await sleep(clock, delay, m_token);
    } catch (const std::exception&) {
        // A cancelled sleep ends here, before any member is touched.
        co_return;
    }
    if (!self)
        co_return;
    m_shown = true;
    Q_EMIT shownChanged();
}

} // namespace orvane

/*
 * Turns sound server events and poll ticks into debounced scans of the record streams, and reports
 * the difference between one scan and the last. A trigger reaches scheduleScan, which arms an
 * alarm; the alarm runs scan, which reads the streams, matches them, swaps the result into the
 * shared state and then calls the event closure. The state is shared, and callbacks hold it
 * weakly, so late ones find nothing once it is gone. Each callback also carries the run number it
 * was created for, and stop raises that number to void them.
 */
#include "OrvaneDesktopAudioCore/MeetingDetection/MeetingDetector.h"

#include "OrvaneDesktopAudioCore/SoundServer/CoreAudioError.h"
#include "OrvaneDesktopAudioCore/SoundServer/SoundServerError.h"
#include "OrvaneDesktopAudioCore/SoundServer/SoundServerSubscription.h"
#include "OrvanePlatform/CancelledError.h"
#include "OrvanePlatform/Sleep.h"
#include "OrvanePlatform/SystemClock.h"
#include "OrvanePlatform/ThreadContext.h"

#include <QLoggingCategory>
#include <QMetaObject>
#include <QPointer>

#include <pulse/pulseaudio.h>

#include <atomic>
#include <cmath>
#include <map>
#include <mutex>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcMeetingDetector, "orvane.MeetingDetector", QtInfoMsg)

namespace orvane {

namespace {

// Passed along with reads from the server; the first also marks the error thrown when subscribing
// fails.
constexpr std::uint32_t processListSelector = fourCharCode("prs#");
constexpr std::uint32_t defaultInputSelector = fourCharCode("dIn ");

// A 64-bit float in its shortest round-trip form with at least one
// decimal: 2.0, 0.75.
QString floatText(double value)
{
    // Whole numbers get a forced decimal, since the general format below would print 2.0 as "2".
    // Infinities and NaN fall through to it.
    if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 1e15)
        return QString::number(value, 'f', 1);
    // Fifteen digits keep 0.1 as "0.1"; seventeen would show its binary rounding.
    return QString::number(value, 'g', 15);
}

Clock::duration toDuration(double seconds)
{
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

// Looks up the default source's name, then the source of that name. A CoreAudioError from either
// step gives nullopt, so callers treat an unreadable default as no default.
std::optional<SoundServerConnection::SourceDescription> defaultInput(const SoundServerConnection& connection)
{
    try {
        const auto defaults = connection.serverDefaults();
        return connection.sourceByName(defaults.defaultSourceName, defaultInputSelector);
    } catch (const CoreAudioError&) {
    }
    return std::nullopt;
}

} // namespace

struct MeetingDetector::State : std::enable_shared_from_this<State> {
    std::vector<KnownMeetingApp> allowlist;
    double debounceInterval = 1.0;
    // Keep this above debounceInterval: every tick re-arms the debounce alarm, so ticks 0.5 s
    // apart with a 1.0 s debounce would keep pushing the scan back.
    double pollInterval = 2.0;
    Dependencies dependencies;
    const std::int32_t ownPid = std::int32_t(::getpid());

    // Guards everything below; never held while the event closure runs or
    // while a scan logs.
    mutable std::mutex lock;
    // Non-null exactly while the detector counts as started.
    std::unique_ptr<SoundServerSubscription> listener;
    // Server index of the default input; when empty, source events trigger nothing.
    std::optional<std::uint32_t> deviceListener;
    CancellationToken pollTimer = CancellationToken::none();
    std::unique_ptr<Clock::Alarm> debounceWorkItem;
    std::function<void(const QString&)> verboseLogger;
    std::function<void(const MeetingDetectorEvent&)> onEvent;
    // Result of the latest completed scan, keyed by process id, so a process has at most one
    // detection.
    std::map<std::int32_t, MeetingDetection> active;
    // Rises on every stop, so that work queued for an earlier run is void.
    std::uint64_t run = 0;
    QPointer<QObject> queue;

    // Takes the lock itself, so callers must not hold it. The logger is copied out and called
    // unlocked, which lets it call back into the detector.
    void log(const QString& line)
    {
        qCInfo(lcMeetingDetector).noquote() << line;
        std::function<void(const QString&)> logger;
        {
            std::lock_guard guard(lock);
            logger = verboseLogger;
        }
        if (logger)
            logger(line);
    }

    // From the loop thread: hand the trigger to the detector's thread.
    void post(std::uint64_t forRun)
    {
        std::weak_ptr<State> weak = weak_from_this();
        QPointer<QObject> target;
        {
            std::lock_guard guard(lock);
            target = queue;
        }
        // The thread context has been destroyed, so there is nowhere to run the scan and the
        // trigger is dropped.
        if (!target)
            return;
        // The run number is fixed when the trigger is posted, so a stop before delivery makes
        // scheduleScan ignore it.
        QMetaObject::invokeMethod(
            target.data(),
            [weak, forRun] {
                if (const auto self = weak.lock())
                    self->scheduleScan(forRun);
            },
            Qt::QueuedConnection);
    }

    // Each trigger replaces the pending alarm, so a burst ends in one scan. With a 1.0 s debounce,
    // triggers at 0, 0.4 and 0.9 s lead to a scan at 1.9 s.
    void scheduleScan(std::uint64_t forRun)
    {
        std::weak_ptr<State> weak = weak_from_this();
        Clock& clock = *dependencies.clock;
        std::lock_guard guard(lock);
        if (forRun != run || !listener)
            return;
        debounceWorkItem.reset();
        debounceWorkItem = clock.arm(clock.now() + toDuration(debounceInterval), [weak, forRun] {
            if (const auto self = weak.lock())
                self->scan(forRun);
        });
    }

    // Parameters are taken by value because the coroutine outlives the call that starts it. It
    // sleeps before its first trigger; the first scan comes from start.
    static QCoro::Task<void> poll(std::weak_ptr<State> weak, Clock* clock, Clock::duration interval, CancellationToken token,
                                  std::uint64_t forRun)
    {
        for (;;) {
            try {
                co_await sleep(*clock, interval, token);
            } catch (const CancelledError&) {
                co_return;
            }
            // The strong reference lasts for one pass only, so a sleeping poll does not keep the
            // state alive. The token is checked again because a cancel can arrive after the sleep
            // has ended.
            const auto self = weak.lock();
            if (!self || token.isCancelled())
                co_return;
            self->scheduleScan(forRun);
        }
    }

    using Detections = std::map<std::int32_t, MeetingDetection>;

    // What one scan found, with a log entry for every input-using process.
    struct ScanResult {
        Detections found;
        QStringList entries;
    };

    // Holds the lock only to take what it needs and to store the result; reading the server,
    // matching, logging and announcing happen without it, as several of those steps lock it
    // themselves.
    void scan(std::uint64_t forRun)
    {
        SoundServerConnection* connection = nullptr;
        std::function<void(const MeetingDetectorEvent&)> handler;
        {
            std::lock_guard guard(lock);
            if (forRun != run || !listener)
                return;
            debounceWorkItem.reset();
            connection = &listener->connection();
            handler = onEvent;
        }
        const QDateTime now = dependencies.now();

        std::vector<SoundServerConnection::SourceOutputDescription> streams;
        // A failed read leaves the list empty, so the scan continues as if nothing were recording
        // and active detections are reported as stopped.
        try {
            streams = connection->sourceOutputs(processListSelector);
        } catch (const CoreAudioError&) {
        }
        const ScanResult result = match(streams, now);
        const auto input = defaultInput(*connection);
        logScan(input && input->running ? 1 : 0, result.entries);

        Detections previous;
        {
            std::lock_guard guard(lock);
            // Checked a second time because a stop during the read has cleared the active set;
            // storing this result would fill it again for a run that is over.
            if (forRun != run || !listener)
                return;
            // Swapping under the lock gives each scan the exact set its predecessor stored, so the
            // difference is announced once.
            previous = std::exchange(active, result.found);
        }
        announce(handler, previous, result.found);
    }

    ScanResult match(const std::vector<SoundServerConnection::SourceOutputDescription>& streams, const QDateTime& now) const
    {
        Detections previousCopy;
        {
            std::lock_guard guard(lock);
            previousCopy = active;
        }
        ScanResult result;
        for (const auto& stream : streams) {
            // A corked stream is not taking audio now.
            if (stream.corked)
                continue;
            const auto entry = describe(stream.properties, allowlist);
            // Streams without a usable process id, and this process's own, are left out of the log
            // as well as the result.
            if (!entry || entry->pid == ownPid)
                continue;
            result.entries << QStringLiteral("pid=") + QString::number(entry->pid) + QStringLiteral(" bundle=") +
                                  entry->bundleIdentifier.value_or(QStringLiteral("?")) + QStringLiteral(" name=") +
                                  entry->name.value_or(QStringLiteral("?"));
            // A process with no identity is still logged, with "?", but cannot be matched.
            if (!entry->bundleIdentifier)
                continue;
            const auto row = KnownMeetingApp::bestMatch(allowlist, *entry->bundleIdentifier);
            if (!row)
                continue;
            const auto earlier = previousCopy.find(entry->pid);
            // A process that was already active keeps its first detection time, so the time marks
            // when recording was noticed and not the latest scan.
            const QDateTime detectedAt = earlier != previousCopy.end() ? earlier->second.detectedAt : now;
            // Several matching streams of one process share this key; the last one in the list
            // wins.
            result.found[entry->pid] = MeetingDetection{entry->pid, *entry->bundleIdentifier, row->displayName, *row, detectedAt};
        }
        return result;
    }

    void logScan(int deviceRunning, const QStringList& entries)
    {
        if (entries.isEmpty())
            log(QStringLiteral("meeting-detector scan: device-running=") + QString::number(deviceRunning) +
                QStringLiteral(" — 0 input-using processes"));
        else
            log(QStringLiteral("meeting-detector scan: device-running=") + QString::number(deviceRunning) +
                QStringLiteral(" procs=[") + entries.join(QStringLiteral(" | ")) + QStringLiteral("]"));
    }

    // Compares process ids only. With 10 and 20 before and 20 and 30 now, it reports 30 as
    // started, then 10 as stopped; 20 gives no event even if its identity changed.
    static void announce(const std::function<void(const MeetingDetectorEvent&)>& handler, const Detections& previous,
                         const Detections& found)
    {
        for (const auto& [pid, detection] : found) {
            if (!previous.count(pid) && handler)
                handler(MeetingDetectorEvent::started(detection));
        }
        for (const auto& [pid, detection] : previous) {
            if (!found.count(pid) && handler)
                handler(MeetingDetectorEvent::stopped(pid, detection.bundleIdentifier));
        }
    }

    // Which source is the default input is read once at start; its state
    // changes (a stream starts or stops recording from it) trigger scans.
    static std::unique_ptr<SoundServerSubscription> subscribe(std::weak_ptr<State> weak, std::uint64_t forRun)
    {
        // Ignores whether something was added, changed or removed, because a scan reads the whole
        // stream list again. Source events count only for the default input's index.
        auto handler = [weak, forRun](pa_subscription_event_type_t facility, pa_subscription_event_type_t, std::uint32_t index) {
            const auto self = weak.lock();
            if (!self)
                return;
            if (facility == PA_SUBSCRIPTION_EVENT_SOURCE_OUTPUT) {
                self->post(forRun);
            } else if (facility == PA_SUBSCRIPTION_EVENT_SOURCE) {
                std::optional<std::uint32_t> device;
                {
                    std::lock_guard guard(self->lock);
                    device = self->deviceListener;
                }
                if (device && *device == index)
                    self->post(forRun);
            }
        };
        try {
            return std::make_unique<SoundServerSubscription>(
                pa_subscription_mask_t(PA_SUBSCRIPTION_MASK_SOURCE_OUTPUT | PA_SUBSCRIPTION_MASK_SOURCE), std::move(handler),
                QStringLiteral("Orvane meeting detector"));
        } catch (const SoundServerError& error) {
            // Translated so that a failed start surfaces as a CoreAudioError; the code is passed
            // on with its sign reversed.
            throw CoreAudioError::propertyRead(processListSelector, -error.code());
        }
    }
};

MeetingDetector::MeetingDetector(std::vector<KnownMeetingApp> allowlist, double debounceInterval, double pollInterval)
    : MeetingDetector(std::move(allowlist), debounceInterval, pollInterval, Dependencies{})
{
}

MeetingDetector::MeetingDetector(std::vector<KnownMeetingApp> allowlist, double debounceInterval, double pollInterval,
                                 Dependencies dependencies)
    : m_state(std::make_shared<State>())
{
    m_state->allowlist = std::move(allowlist);
    m_state->debounceInterval = debounceInterval;
    m_state->pollInterval = pollInterval;
    m_state->dependencies = std::move(dependencies);
    // Fills in whatever the caller left empty, so the rest of the code can use the clock and the
    // time function without checking them.
    if (!m_state->dependencies.clock)
        m_state->dependencies.clock = &SystemClock::uptime();
    if (!m_state->dependencies.now)
        m_state->dependencies.now = [] { return QDateTime::currentDateTimeUtc(); };
}

MeetingDetector::~MeetingDetector()
{
    stop();
}

std::optional<MeetingDetector::StreamEntry> MeetingDetector::describe(const QHash<QString, QString>& properties,
                                                                      std::span<const KnownMeetingApp> allowlist)
{
    bool ok = false;
    // A missing property reads as an empty string, which fails the conversion and is rejected
    // below like a zero or negative id.
    const std::int32_t pid = properties.value(QStringLiteral("application.process.id")).toInt(&ok);
    if (!ok || pid <= 0)
        return std::nullopt;
    StreamEntry entry;
    entry.pid = pid;
    // Ordered by preference. The first identity on the allowlist wins: an unknown application id
    // with the binary "zoom" yields "zoom".
    const QStringList keys{QStringLiteral("pipewire.access.portal.app_id"), QStringLiteral("application.id"),
                           QStringLiteral("application.process.binary")};
    std::optional<QString> firstSeen;
    for (const QString& key : keys) {
        const QString identity = properties.value(key);
        if (identity.isEmpty())
            continue;
        if (!firstSeen)
            firstSeen = identity;
        if (KnownMeetingApp::bestMatch(allowlist, identity)) {
            entry.bundleIdentifier = identity;
            break;
        }
    }
    // With no known identity, the first non-empty one is used, so the log can still name the
    // process. It stays unset when all three are missing.
    if (!entry.bundleIdentifier)
        entry.bundleIdentifier = firstSeen;
    const QString name = properties.value(QStringLiteral("application.name"));
    if (!name.isEmpty())
        entry.name = name;
    else
        entry.name = entry.bundleIdentifier;
    return entry;
}

std::optional<KnownMeetingApp> MeetingDetector::bestMatch(const QString& bundleIdentifier) const
{
    return KnownMeetingApp::bestMatch(m_state->allowlist, bundleIdentifier);
}

void MeetingDetector::start(std::function<void(const MeetingDetectorEvent&)> onEvent,
                            std::function<void(const QString&)> verboseLog)
{
    State& state = *m_state;
    std::uint64_t forRun = 0;
    {
        std::unique_lock guard(state.lock);
        // Set before the check for a running detector, so a repeated start can swap the logger
        // while the event closure stays as it was.
        state.verboseLogger = std::move(verboseLog);
        if (state.listener)
            return;
        state.queue = threadContext();
        state.onEvent = std::move(onEvent);
        forRun = state.run;
        // The subscription's callbacks take this lock, so it is released while subscribing and
        // reading the default input. If subscribing throws, no listener is stored and the detector
        // stays stopped.
        guard.unlock();

        std::unique_ptr<SoundServerSubscription> listener = State::subscribe(m_state, forRun);
        // A restarted sound server numbers its sources anew and forgets our
        // subscription: follow the new default input and look again, or a
        // meeting that starts after the restart would go unnoticed.
        listener->keepAlive([weak = std::weak_ptr<State>(m_state), forRun] {
            const auto self = weak.lock();
            if (!self)
                return;
            SoundServerConnection* connection = nullptr;
            {
                std::lock_guard guard(self->lock);
                if (forRun != self->run || !self->listener)
                    return;
                connection = &self->listener->connection();
            }
            // Read without the lock, then stored only if the run is still current.
            const auto source = defaultInput(*connection);
            {
                std::lock_guard guard(self->lock);
                if (forRun != self->run)
                    return;
                self->deviceListener = source ? std::optional<std::uint32_t>(source->index) : std::nullopt;
            }
            self->log(QStringLiteral("meeting-detector: sound server reached again"));
            self->scheduleScan(forRun);
        });
        std::optional<std::uint32_t> device;
        if (const auto source = defaultInput(listener->connection()))
            device = source->index;
        guard.lock();
        state.listener = std::move(listener);
        state.deviceListener = device;
        state.pollTimer = CancellationToken();
        // Copied under the lock because stop replaces the stored token; the poll needs the one
        // that stop cancels.
        const CancellationToken pollToken = state.pollTimer;
        guard.unlock();
        if (device)
            state.log(QStringLiteral("meeting-detector: registered listener on input device ") + QString::number(*device));
        State::poll(m_state, state.dependencies.clock, toDuration(state.pollInterval), pollToken, forRun);
    }
    state.log(QStringLiteral("meeting-detector: started (poll=") + floatText(state.pollInterval) +
              QStringLiteral("s, debounce=") + floatText(state.debounceInterval) + QStringLiteral("s)"));
    // Finds meetings already in progress: the active set is empty, so each match is reported as
    // started, one debounce interval from now.
    state.scheduleScan(forRun);
}

void MeetingDetector::stop()
{
    State& state = *m_state;
    std::unique_ptr<SoundServerSubscription> listener;
    std::unique_ptr<Clock::Alarm> pending;
    {
        std::lock_guard guard(state.lock);
        // Raised before anything is torn down, so callbacks already on their way see a stale run
        // and return.
        ++state.run;
        listener = std::move(state.listener);
        state.deviceListener.reset();
        state.pollTimer.cancel();
        state.pollTimer = CancellationToken::none();
        pending = std::move(state.debounceWorkItem);
        // Cleared without stopped events; after a new start, processes still recording are
        // reported as started again.
        state.active.clear();
    }
    // Both are destroyed after the lock is released, because their callbacks take it.
    pending.reset();
    listener.reset();
}

bool MeetingDetector::isStarted() const
{
    std::lock_guard guard(m_state->lock);
    return m_state->listener != nullptr;
}

} // namespace orvane

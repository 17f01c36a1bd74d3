#pragma once

#include "OrvaneDesktopAudioCore/MeetingDetection/KnownMeetingApp.h"
#include "OrvaneDesktopAudioCore/MeetingDetection/MeetingDetectorEvent.h"
#include "OrvanePlatform/Clock.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace orvane {

// Reports meeting applications and browsers that start or stop recording
// from an input: it watches the sound server's record streams (source
// outputs) and matches each stream's application identities against the
// allowlist. Scans are triggered by the server's stream and default-input
// events and by a poll, and run debounced; events arrive on the thread that
// called start(), which must run an event loop. This process's own streams
// are never detected.
class MeetingDetector {
public:
    struct Dependencies {
        // Paces the debounce and the poll; must outlive the detector.
        Clock* clock = nullptr;
        std::function<QDateTime()> now;
    };

    // What a scan reads of one record stream.
    struct StreamEntry {
        std::int32_t pid = 0;
        std::optional<QString> bundleIdentifier;
        std::optional<QString> name;
    };

    MeetingDetector(std::vector<KnownMeetingApp> allowlist, double debounceInterval, double pollInterval);
    MeetingDetector(std::vector<KnownMeetingApp> allowlist, double debounceInterval, double pollInterval,
                    Dependencies dependencies);
    ~MeetingDetector();
    MeetingDetector(const MeetingDetector&) = delete;
    MeetingDetector& operator=(const MeetingDetector&) = delete;

    // Throws CoreAudioError (propertyRead, "prs#") when the server cannot be
    // watched. A start while started only replaces the verbose logger.
    void start(std::function<void(const MeetingDetectorEvent&)> onEvent, std::function<void(const QString&)> verboseLog = {});
    void stop();
    bool isStarted() const;

    std::optional<KnownMeetingApp> bestMatch(const QString& bundleIdentifier) const;

    // The identity of a stream: its Flatpak or desktop application id when
    // one of them is a known application, else its process binary. A stream
    // without a positive process id gives none.
    static std::optional<StreamEntry> describe(const QHash<QString, QString>& properties,
                                               std::span<const KnownMeetingApp> allowlist);

    struct State;

private:
    std::shared_ptr<State> m_state;
};

} // namespace orvane

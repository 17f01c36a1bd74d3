#pragma once

#include <QString>

#include <functional>

namespace orvane {

// Whoever tells the user, outside the application's windows, of a recording
// that the process's death interrupted (the desktop notifier).
class InterruptedRecordingAnnouncing {
public:
    enum class Choice { resume, finish };

    virtual ~InterruptedRecordingAnnouncing() = default;

    // Returns at once; chosen runs when the user picks one of the two
    // actions, "Fortsett" or "Avslutt opptak".
    virtual void announceInterrupted(const QString& title, const QString& text, std::function<void(Choice)> chosen) = 0;
    // Answered elsewhere: the notification goes.
    virtual void withdrawInterrupted() = 0;

protected:
    InterruptedRecordingAnnouncing() = default;
    InterruptedRecordingAnnouncing(const InterruptedRecordingAnnouncing&) = default;
    InterruptedRecordingAnnouncing& operator=(const InterruptedRecordingAnnouncing&) = default;
};

} // namespace orvane

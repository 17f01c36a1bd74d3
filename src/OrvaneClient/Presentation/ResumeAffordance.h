#pragma once

#include <QString>

#include <optional>

namespace orvane {

// Where a paused recording can be continued.
struct ResumeAffordance {
    enum class Kind {
        // Only on another device, named when the recording's origin is known.
        elsewhere,
        performHere,
    };

    Kind kind = Kind::elsewhere;
    // "Web", "Mac" or "iPhone"; set only for elsewhere.
    std::optional<QString> deviceLabel;

    static ResumeAffordance elsewhere(std::optional<QString> deviceLabel) { return {Kind::elsewhere, std::move(deviceLabel)}; }
    static ResumeAffordance performHere() { return {Kind::performHere, std::nullopt}; }

    bool canPerformHere() const { return kind == Kind::performHere; }

    // The two apps continue each other's recordings, and the web continues
    // its own; everything else is continued where it was made.
    static ResumeAffordance forPaused(const std::optional<QString>& origin, const QString& viewingOrigin);

    friend bool operator==(const ResumeAffordance&, const ResumeAffordance&) = default;
};

} // namespace orvane

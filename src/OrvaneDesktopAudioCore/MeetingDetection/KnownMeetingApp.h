#pragma once

#include <QString>

#include <optional>
#include <span>
#include <vector>

namespace orvane {

// A meeting application, or a browser that may be running a web meeting,
// recognised by an identity its recording stream carries: a desktop or
// Flatpak application id ("us.zoom.Zoom"), a process binary name ("zoom"),
// or the macOS bundle identifier the row was first written for.
struct KnownMeetingApp {
    enum class Kind { dedicated, browser };

    QString bundleIdentifierPrefix;
    QString displayName;
    Kind kind = Kind::dedicated;

    // Equal ignoring case, or starting with the prefix followed by ".", so
    // that helper processes of an application match its row.
    bool matches(const QString& bundleIdentifier) const;

    static const std::vector<KnownMeetingApp>& defaults();
    // The matching row with the longest prefix; the earlier row on a tie.
    static std::optional<KnownMeetingApp> bestMatch(std::span<const KnownMeetingApp> allowlist, const QString& bundleIdentifier);

    friend bool operator==(const KnownMeetingApp&, const KnownMeetingApp&) = default;
};

} // namespace orvane

/*
 * Decides whether an application identity belongs to a known meeting program or browser. The
 * built-in table pairs identity prefixes with a display name and a kind; bestMatch runs every row
 * of a given list through matches and keeps the most specific hit. The list is a parameter, so
 * callers can pass the defaults or their own rows. Nothing here changes after the table is built.
 */
#include "OrvaneDesktopAudioCore/MeetingDetection/KnownMeetingApp.h"

namespace orvane {

// Both sides are lowercased first, so "com.hnc.discord" matches the row written as
// "com.hnc.Discord".
bool KnownMeetingApp::matches(const QString& bundleIdentifier) const
{
    const QString identifier = bundleIdentifier.toLower();
    const QString prefix = bundleIdentifierPrefix.toLower();
    // The dot keeps a prefix from matching in the middle of a word: "com.microsoft.teams2" does
    // not match "com.microsoft.teams", while "com.microsoft.teams.helper" does. A name that
    // continues with a hyphen, such as "firefox-esr", needs its own row for the same reason.
    return identifier == prefix || identifier.startsWith(prefix + QLatin1Char('.'));
}

// The table is built on the first call and lives until the program exits, so the returned
// reference stays valid.
const std::vector<KnownMeetingApp>& KnownMeetingApp::defaults()
{
    using K = KnownMeetingApp::Kind;
    // Row order only matters between equal prefixes, since bestMatch prefers length.
    static const std::vector<KnownMeetingApp> table{
        {QStringLiteral("us.zoom.xos"), QStringLiteral("Zoom"), K::dedicated},
        {QStringLiteral("com.zoom"), QStringLiteral("Zoom"), K::dedicated},
        {QStringLiteral("com.microsoft.teams2"), QStringLiteral("Microsoft Teams"), K::dedicated},
        {QStringLiteral("com.microsoft.teams"), QStringLiteral("Microsoft Teams"), K::dedicated},
        {QStringLiteral("com.tinyspeck.slackmacgap"), QStringLiteral("Slack"), K::dedicated},
        {QStringLiteral("com.hnc.Discord"), QStringLiteral("Discord"), K::dedicated},
        {QStringLiteral("com.cisco.webexmeetingsapp"), QStringLiteral("Webex"), K::dedicated},
        {QStringLiteral("Cisco-Systems.Spark"), QStringLiteral("Webex"), K::dedicated},
        {QStringLiteral("com.apple.FaceTime"), QStringLiteral("FaceTime"), K::dedicated},
        {QStringLiteral("com.google.Chrome"), QStringLiteral("Chrome"), K::browser},
        {QStringLiteral("com.google.Chrome.canary"), QStringLiteral("Chrome Canary"), K::browser},
        {QStringLiteral("company.thebrowser.Browser"), QStringLiteral("Arc"), K::browser},
        {QStringLiteral("com.apple.Safari"), QStringLiteral("Safari"), K::browser},
        {QStringLiteral("com.apple.WebKit"), QStringLiteral("Safari (WebKit)"), K::browser},
        {QStringLiteral("org.mozilla.firefox"), QStringLiteral("Firefox"), K::browser},
        {QStringLiteral("com.brave.Browser"), QStringLiteral("Brave"), K::browser},
        {QStringLiteral("com.microsoft.edgemac"), QStringLiteral("Edge"), K::browser},
        // The same applications on Linux: Flatpak and desktop ids, then the
        // binaries of their native packages.
        {QStringLiteral("us.zoom.Zoom"), QStringLiteral("Zoom"), K::dedicated},
        {QStringLiteral("zoom"), QStringLiteral("Zoom"), K::dedicated},
        {QStringLiteral("com.github.IsmaelMartinez.teams_for_linux"), QStringLiteral("Microsoft Teams"), K::dedicated},
        {QStringLiteral("teams-for-linux"), QStringLiteral("Microsoft Teams"), K::dedicated},
        {QStringLiteral("teams"), QStringLiteral("Microsoft Teams"), K::dedicated},
        {QStringLiteral("com.slack.Slack"), QStringLiteral("Slack"), K::dedicated},
        {QStringLiteral("slack"), QStringLiteral("Slack"), K::dedicated},
        {QStringLiteral("com.discordapp.Discord"), QStringLiteral("Discord"), K::dedicated},
        {QStringLiteral("discord"), QStringLiteral("Discord"), K::dedicated},
        {QStringLiteral("webex"), QStringLiteral("Webex"), K::dedicated},
        {QStringLiteral("CiscoCollabHost"), QStringLiteral("Webex"), K::dedicated},
        {QStringLiteral("google-chrome"), QStringLiteral("Chrome"), K::browser},
        {QStringLiteral("chrome"), QStringLiteral("Chrome"), K::browser},
        {QStringLiteral("firefox"), QStringLiteral("Firefox"), K::browser},
        {QStringLiteral("firefox-esr"), QStringLiteral("Firefox"), K::browser},
        {QStringLiteral("brave-browser"), QStringLiteral("Brave"), K::browser},
        {QStringLiteral("brave"), QStringLiteral("Brave"), K::browser},
        {QStringLiteral("com.microsoft.Edge"), QStringLiteral("Edge"), K::browser},
        {QStringLiteral("microsoft-edge"), QStringLiteral("Edge"), K::browser},
        {QStringLiteral("msedge"), QStringLiteral("Edge"), K::browser},
    };
    return table;
}

std::optional<KnownMeetingApp> KnownMeetingApp::bestMatch(std::span<const KnownMeetingApp> allowlist,
                                                          const QString& bundleIdentifier)
{
    // Points into the allowlist during the search; the caller gets a copy, so the result does not
    // depend on the list staying alive.
    const KnownMeetingApp* best = nullptr;
    for (const auto& row : allowlist) {
        if (!row.matches(bundleIdentifier))
            continue;
        // "com.google.Chrome.canary" matches both the Chrome row and the Canary row; the longer
        // prefix wins and gives Chrome Canary. The strict comparison keeps the earlier row on a
        // tie.
        if (!best || row.bundleIdentifierPrefix.size() > best->bundleIdentifierPrefix.size())
            best = &row;
    }
    // An empty allowlist ends here too.
    if (!best)
        return std::nullopt;
    return *best;
}

} // namespace orvane

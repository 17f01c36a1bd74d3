#pragma once

#include "OrvaneClient/Sharing/NoteShare.h"
#include "OrvaneClient/Sharing/ShareTarget.h"
#include "OrvaneClient/Sharing/SharingPolicy.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace orvane {

// What the share panel of a note shows, derived from the note's shares and
// the organisation's sharing policy. The current time is always passed in.
struct SharesPresentation {
    enum class SharePermission { viewNote, viewSources, fullAccess };
    // The permission menu's entries, in order.
    static QList<SharePermission> allPermissions();
    static QString rawValue(SharePermission permission);
    // "Se notat", "Se kilder", "Full tilgang".
    static QString label(SharePermission permission);
    // Exactly the three wire texts.
    static std::optional<SharePermission> permissionFromRawValue(const QString& text);
    // A share's permission as shown: anything but "view_sources" and
    // "full_access" (another letter case or no text included) is view-only.
    static SharePermission sharePermission(const std::optional<QString>& raw);

    enum class ShareExpiry { never, sevenDays, thirtyDays };
    // The picker's choices, in order: never, sevenDays, thirtyDays.
    static QList<ShareExpiry> expiryChoices();
    static QString rawValue(ShareExpiry expiry);
    // "Aldri", "7 dager", "30 dager".
    static QString label(ShareExpiry expiry);

    // One person or group the note is shared with; each row can have its
    // access changed or removed.
    struct PersonRow {
        QString shareID;
        // "Ukjent" when the share has no usable name.
        QString name;
        // "?" when there is no name.
        QString initials;
        bool isGroup = false;
        SharePermission permission = SharePermission::viewNote;

        friend bool operator==(const PersonRow&, const PersonRow&) = default;
    };

    struct PanelState {
        // The first public-link share.
        std::optional<QString> publicShareID;
        // Absent without a public share or when it has no token.
        std::optional<QUrl> publicLink;
        // As received.
        std::optional<QString> publicExpiresAt;
        std::optional<QString> orgShareID;
        // Present exactly when orgShareID is.
        std::optional<SharePermission> orgSharePermission;
        // User and group shares, in the order of the share list; e-mail
        // shares and shares of an unknown type are shown nowhere.
        QList<PersonRow> people;
        // The policy's; both allowed without a policy, the service refusing
        // what its policy forbids.
        bool canCreatePublicLink = true;
        bool canShareInternally = true;

        bool hasOrgShare() const { return orgShareID.has_value(); }

        friend bool operator==(const PanelState&, const PanelState&) = default;
    };

    // `policy` is none while it is unknown (not loaded, or the load failed).
    static PanelState panelState(const QList<NoteShare>& shares, const std::optional<SharingPolicy>& policy,
                                 const QUrl& frontendURL);
    static PersonRow personRow(const NoteShare& share);
    // The first letters of the first and last space-separated words, upper-cased.
    static QString initials(const QString& name);
    // <front-end address>/s/<token>, the token as one path segment.
    static QUrl publicLinkURL(const QUrl& frontendURL, const QString& token);

    // The expiry the picker shows for an existing link: rounded whole days
    // left, up to 8 (a past expiry included) as sevenDays and up to 31 as
    // thirtyDays, else never.
    static ShareExpiry expiry(const std::optional<QString>& expiresAt, const QDateTime& now);
    // What to send for a chosen expiry: none for never; otherwise 7 or 30
    // calendar days after now in the local time zone (the same clock time
    // across a daylight-saving change), as yyyy-MM-ddTHH:mm:ssZ.
    static std::optional<QString> expiresAtString(ShareExpiry expiry, const QDateTime& now);
    // An ISO 8601 internet date-time, with or without fractional seconds.
    static std::optional<QDateTime> parseDate(const QString& text);

    // The search results to offer, in their order: no organisation target
    // (it has its own switch) and no target the note is already shared with.
    static QList<ShareTarget> pickableTargets(const QList<ShareTarget>& targets, const QList<NoteShare>& shares);
};

} // namespace orvane

/*
 * Derives a note's share panel from its shares, the sharing policy and the front-end address, and
 * turns picker choices into wire texts. panelState walks the shares once and sends users and
 * groups through personRow, which relies on initials and sharePermission. expiry and
 * expiresAtString convert between an expiry text and a picker choice, both relative to the time
 * passed in. The functions are static and share no state, so each result depends on the arguments
 * and, for labels and local dates, on the translation and time zone in force.
 */
#include "OrvaneClient/Sharing/SharesPresentation.h"

#include "OrvaneClient/Wire/InternetDateTime.h"
#include "OrvaneClient/Wire/WireText.h"

#include <QCoreApplication>
#include <QSet>

#include <unicode/ubrk.h>

#include <cmath>
#include <memory>

namespace orvane {

// permissionFromRawValue searches this list too, so a permission left out here would be missing
// from the menu and would also be read from the wire as view-only.
QList<SharesPresentation::SharePermission> SharesPresentation::allPermissions()
{
    return {SharePermission::viewNote, SharePermission::viewSources, SharePermission::fullAccess};
}

QString SharesPresentation::rawValue(SharePermission permission)
{
    switch (permission) {
    case SharePermission::viewNote:
        break;
    case SharePermission::viewSources:
        return QStringLiteral("view_sources");
    case SharePermission::fullAccess:
        return QStringLiteral("full_access");
    }
    // Kept outside the switch so that a value outside the enum also gets a defined result, the
    // view-only text.
    return QStringLiteral("view_note");
}

QString SharesPresentation::label(SharePermission permission)
{
    switch (permission) {
    case SharePermission::viewNote:
        break;
    case SharePermission::viewSources:
        return QCoreApplication::translate("SharesPresentation", "Se kilder");
    case SharePermission::fullAccess:
        return QCoreApplication::translate("SharesPresentation", "Full tilgang");
    }
    return QCoreApplication::translate("SharesPresentation", "Se notat");
}

std::optional<SharesPresentation::SharePermission> SharesPresentation::permissionFromRawValue(const QString& text)
{
    for (const SharePermission permission : allPermissions()) {
        if (rawValue(permission) == text)
            return permission;
    }
    return std::nullopt;
}

SharesPresentation::SharePermission SharesPresentation::sharePermission(const std::optional<QString>& raw)
{
    return raw ? permissionFromRawValue(*raw).value_or(SharePermission::viewNote) : SharePermission::viewNote;
}

QList<SharesPresentation::ShareExpiry> SharesPresentation::expiryChoices()
{
    return {ShareExpiry::never, ShareExpiry::sevenDays, ShareExpiry::thirtyDays};
}

QString SharesPresentation::rawValue(ShareExpiry expiry)
{
    switch (expiry) {
    case ShareExpiry::never:
        break;
    case ShareExpiry::sevenDays:
        return QStringLiteral("sevenDays");
    case ShareExpiry::thirtyDays:
        return QStringLiteral("thirtyDays");
    }
    return QStringLiteral("never");
}

QString SharesPresentation::label(ShareExpiry expiry)
{
    switch (expiry) {
    case ShareExpiry::never:
        break;
    case ShareExpiry::sevenDays:
        return QCoreApplication::translate("SharesPresentation", "7 dager");
    case ShareExpiry::thirtyDays:
        return QCoreApplication::translate("SharesPresentation", "30 dager");
    }
    return QCoreApplication::translate("SharesPresentation", "Aldri");
}

SharesPresentation::PanelState SharesPresentation::panelState(const QList<NoteShare>& shares,
                                                              const std::optional<SharingPolicy>& policy, const QUrl& frontendURL)
{
    PanelState state;
    for (const NoteShare& share : shares) {
        switch (share.targetType.kind()) {
        case ShareTargetType::publicLink:
            // The first public share wins. The id, expiry and link are taken under one test so
            // that they describe the same share; a later public share cannot fill in a link that
            // the first one lacks.
            if (!state.publicShareID) {
                state.publicShareID = share.id;
                state.publicExpiresAt = share.expiresAt;
                if (share.token)
                    state.publicLink = publicLinkURL(frontendURL, *share.token);
            }
            break;
        case ShareTargetType::organisation:
            if (!state.orgShareID) {
                state.orgShareID = share.id;
                state.orgSharePermission = sharePermission(share.permission);
            }
            break;
        case ShareTargetType::group:
        case ShareTargetType::user:
            state.people.append(personRow(share));
            break;
        case ShareTargetType::email:
        case ShareTargetType::unknown:
            break;
        }
    }
    if (policy) {
        state.canCreatePublicLink = policy->allowPublicLinks;
        state.canShareInternally = policy->allowInternalSharing;
    }
    return state;
}

SharesPresentation::PersonRow SharesPresentation::personRow(const NoteShare& share)
{
    PersonRow row;
    row.shareID = share.id;
    // Trimmed before the test, so a missing name and one made of blanks both end as the
    // placeholder, and initials gets a name with no blanks at its ends.
    const QString name = WireText::trimmedWhitespace(share.targetName.value_or(QString()));
    if (name.isEmpty()) {
        row.name = QCoreApplication::translate("SharesPresentation", "Ukjent");
        row.initials = QStringLiteral("?");
    } else {
        row.name = name;
        row.initials = initials(name);
    }
    row.isGroup = share.targetType.kind() == ShareTargetType::group;
    row.permission = sharePermission(share.permission);
    return row;
}

namespace {

// Lets unique_ptr release the ICU iterator with ubrk_close instead of delete. unique_ptr skips the
// call for a null pointer, as after a failed open.
struct CloseBreakIterator {
    void operator()(UBreakIterator* iterator) const { ubrk_close(iterator); }
};

// The first user-perceived character of a word (a letter with its accents,
// a flag), upper-cased as text, so "ß" gives "SS".
QString firstCharacterUpperCased(const QString& word)
{
    UErrorCode status = U_ZERO_ERROR;
    // ICU counts UTF-16 code units as QString does, so its boundary can be passed to left()
    // unchanged. The iterator keeps a pointer to the word's text rather than a copy, so the word
    // must outlive it.
    std::unique_ptr<UBreakIterator, CloseBreakIterator> characters(
        ubrk_open(UBRK_CHARACTER, "", reinterpret_cast<const UChar*>(word.utf16()), static_cast<int32_t>(word.size()), &status));
    // One code unit is the fallback when ICU gives no iterator or no boundary. Otherwise end
    // covers the whole character: 2 for an "e" followed by a combining accent.
    qsizetype end = 1;
    if (U_SUCCESS(status)) {
        const int32_t next = ubrk_following(characters.get(), 0);
        if (next != UBRK_DONE)
            end = next;
    }
    return word.left(end).toUpper();
}

} // namespace

// Skipping empty parts means that repeated spaces never yield an empty word. "Nord Vest Team"
// gives "NT", "Team" gives "T" and a name of spaces only gives "?".
QString SharesPresentation::initials(const QString& name)
{
    const QStringList words = name.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.isEmpty())
        return QStringLiteral("?");
    if (words.size() == 1)
        return firstCharacterUpperCased(words.first());
    return firstCharacterUpperCased(words.first()) + firstCharacterUpperCased(words.last());
}

QUrl SharesPresentation::publicLinkURL(const QUrl& frontendURL, const QString& token)
{
    QUrl link = frontendURL;
    // Read and set again in encoded form, so that escapes already in the address are kept and the
    // token's are not encoded twice. Path "/app" with token "a/b" becomes "/app/s/a%2Fb", and an
    // empty path gives "/s/a%2Fb".
    QString path = frontendURL.path(QUrl::FullyEncoded);
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    // Encoded as one segment: a "/", "?" or "#" in a token cannot change
    // where the link leads.
    path += QStringLiteral("s/") + QString::fromLatin1(QUrl::toPercentEncoding(token));
    link.setPath(path, QUrl::StrictMode);
    return link;
}

SharesPresentation::ShareExpiry SharesPresentation::expiry(const std::optional<QString>& expiresAt, const QDateTime& now)
{
    if (!expiresAt)
        return ShareExpiry::never;
    const auto date = parseDate(*expiresAt);
    // A text that cannot be parsed is shown like an absent one.
    if (!date)
        return ShareExpiry::never;
    const qint64 left = now.msecsTo(*date);
    // std::round rounds halves away from zero.
    const double days = std::round(static_cast<double>(left) / 86'400'000.0);
    // The limits are tested upwards, so a negative count stops here. 8 days 11 hours rounds to 8
    // and is sevenDays, 8 days 12 hours rounds to 9 and is thirtyDays, and 31 days 12 hours rounds
    // to 32 and is never.
    if (days <= 8)
        return ShareExpiry::sevenDays;
    if (days <= 31)
        return ShareExpiry::thirtyDays;
    return ShareExpiry::never;
}

std::optional<QString> SharesPresentation::expiresAtString(ShareExpiry expiry, const QDateTime& now)
{
    QDateTime at = now;
    switch (expiry) {
    case ShareExpiry::never:
        return std::nullopt;
    case ShareExpiry::sevenDays:
        // The days are added in local time, before the conversion to UTC. Across a one-hour change
        // to summer time, seven days come to 167 hours rather than 168.
        at = now.toLocalTime().addDays(7);
        break;
    case ShareExpiry::thirtyDays:
        at = now.toLocalTime().addDays(30);
        break;
    }
    if (!at.isValid())
        at = now;
    // toUTC must come before the formatting: the "Z" is appended as plain text and declares
    // whatever was formatted to be UTC. Fractions of a second are dropped.
    return at.toUTC().toString(u"yyyy-MM-ddTHH:mm:ss") + QLatin1Char('Z');
}

std::optional<QDateTime> SharesPresentation::parseDate(const QString& text)
{
    return InternetDateTime::parse(text);
}

QList<ShareTarget> SharesPresentation::pickableTargets(const QList<ShareTarget>& targets, const QList<NoteShare>& shares)
{
    // The ids are gathered first, so that each target needs a single lookup. Matching is by id
    // alone, without the type, and a share without a target id excludes nothing.
    QSet<QString> sharedWith;
    for (const NoteShare& share : shares) {
        if (share.targetID)
            sharedWith.insert(*share.targetID);
    }
    QList<ShareTarget> offered;
    for (const ShareTarget& target : targets) {
        if (target.type.kind() == ShareTargetType::organisation || sharedWith.contains(target.id))
            continue;
        offered.append(target);
    }
    return offered;
}

} // namespace orvane

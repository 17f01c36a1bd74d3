/*
 * Parses version text leniently and orders the results. Parsing narrows the text step by step:
 * first word, then the part before the build metadata, then core and prerelease. Prerelease
 * identifiers stay as text and are read as numbers only when two versions are compared.
 */
#include "OrvaneClient/Config/SemanticVersion.h"

namespace orvane {

namespace {
// Decimal digits only, all of them, within the signed 64-bit range.
std::optional<qint64> wholeNumber(const QString& text, bool allowSign)
{
    if (text.isEmpty())
        return std::nullopt;
    qsizetype start = 0;
    if (allowSign && (text.front() == QLatin1Char('+') || text.front() == QLatin1Char('-')))
        start = 1;
    if (start == text.size())
        return std::nullopt;
    // Checked by hand because toLongLong alone would also accept a sign or surrounding whitespace.
    for (qsizetype i = start; i < text.size(); ++i) {
        if (text[i] < QLatin1Char('0') || text[i] > QLatin1Char('9'))
            return std::nullopt;
    }
    bool ok = false;
    // Fails beyond the 64-bit range: 9223372036854775808 gives nothing, so a core number that
    // large rejects the version and a prerelease identifier is compared as text.
    const qint64 value = text.toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}
} // namespace

std::optional<SemanticVersion> SemanticVersion::parse(const QString& text)
{
    // "1.4.0-beta.2+77 x" becomes "1.4.0-beta.2+77", then "1.4.0-beta.2", and ends as core 1.4.0
    // with the identifiers "beta" and "2".
    const QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.isEmpty())
        return std::nullopt;
    QString piece = words.front();

    const QStringList withoutBuild = piece.split(QLatin1Char('+'), Qt::SkipEmptyParts);
    if (!withoutBuild.isEmpty())
        piece = withoutBuild.front();

    // Only the first hyphen that has text before it splits core from prerelease.
    QString core;
    std::optional<QString> prereleaseText;
    qsizetype at = 0;
    // Leading hyphens are skipped, so "-1.2.3-rc-1" has core "1.2.3" and prerelease "rc-1".
    while (at < piece.size() && piece[at] == QLatin1Char('-'))
        ++at;
    if (at == piece.size())
        return std::nullopt;
    const qsizetype hyphen = piece.indexOf(QLatin1Char('-'), at);
    if (hyphen < 0) {
        core = piece.mid(at);
    } else {
        core = piece.mid(at, hyphen - at);
        const QString rest = piece.mid(hyphen + 1);
        if (!rest.isEmpty())
            prereleaseText = rest;
    }

    // Empty parts are dropped before counting, so "1..2.3" passes while "1.2" does not.
    const QStringList numbers = core.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    if (numbers.size() != 3)
        return std::nullopt;
    SemanticVersion version;
    qint64* const fields[] = {&version.major, &version.minor, &version.patch};
    for (int i = 0; i < 3; ++i) {
        const auto value = wholeNumber(numbers[i], false);
        if (!value)
            return std::nullopt;
        *fields[i] = *value;
    }
    if (prereleaseText)
        version.prerelease = prereleaseText->split(QLatin1Char('.'), Qt::SkipEmptyParts);
    return version;
}

bool operator<(const SemanticVersion& a, const SemanticVersion& b)
{
    if (a.major != b.major)
        return a.major < b.major;
    if (a.minor != b.minor)
        return a.minor < b.minor;
    if (a.patch != b.patch)
        return a.patch < b.patch;
    // A release ranks above its own prereleases: 1.2.0-beta < 1.2.0.
    if (a.prerelease.isEmpty())
        return false;
    if (b.prerelease.isEmpty())
        return true;
    const qsizetype shared = std::min(a.prerelease.size(), b.prerelease.size());
    for (qsizetype i = 0; i < shared; ++i) {
        const QString& x = a.prerelease[i];
        const QString& y = b.prerelease[i];
        if (x == y)
            continue;
        // Numbers compare by value, so beta.2 comes before beta.10, which text order would
        // reverse.
        const auto xn = wholeNumber(x, true);
        const auto yn = wholeNumber(y, true);
        if (xn && yn)
            return *xn < *yn;
        // A numeric identifier ranks below a textual one: 1.0.0-1 < 1.0.0-alpha.
        if (xn)
            return true;
        if (yn)
            return false;
        return x < y;
    }
    // With all shared identifiers equal, the shorter list is less: beta < beta.1.
    return a.prerelease.size() < b.prerelease.size();
}

} // namespace orvane

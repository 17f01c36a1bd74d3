#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace orvane {

// A parsed version: major.minor.patch with optional prerelease identifiers;
// build metadata is dropped. Ordered like semantic versions, except that
// identifiers equal in number but different in text (01 and 1) are neither
// less nor equal.
struct SemanticVersion {
    qint64 major = 0;
    qint64 minor = 0;
    qint64 patch = 0;
    QStringList prerelease;

    static std::optional<SemanticVersion> parse(const QString& text);

    friend bool operator==(const SemanticVersion&, const SemanticVersion&) = default;
    friend bool operator<(const SemanticVersion& a, const SemanticVersion& b);
    friend bool operator>(const SemanticVersion& a, const SemanticVersion& b) { return b < a; }
    friend bool operator<=(const SemanticVersion& a, const SemanticVersion& b) { return !(b < a); }
    friend bool operator>=(const SemanticVersion& a, const SemanticVersion& b) { return !(a < b); }
};

} // namespace orvane

#pragma once

#include <QByteArray>
#include <QString>

namespace orvane {

// Database keys: 32 random bytes each, never derived from anything.
struct CacheKey {
    static constexpr qsizetype length = 32;

    // From the kernel's secure generator only; its failure is thrown.
    static QByteArray generate();
    // Lower-case, two digits per byte, no separator.
    static QString hexString(const QByteArray& bytes);
};

} // namespace orvane

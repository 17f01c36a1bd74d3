/*
 * Creates the random values of one sign-in attempt: a 64-character verifier, the challenge hashed
 * from it and a separate state.
 */
#include "OrvaneClient/Auth/PKCE.h"

#include "OrvanePlatform/SecureRandom.h"

#include <QCryptographicHash>
#include <QUuid>

#include <cstdint>
#include <cstring>
#include <limits>

namespace orvane {

namespace {
// A uniform index below the bound: 64-bit draws, rejecting the top range that
// a plain remainder would favour.
std::uint64_t uniformIndex(std::uint64_t bound)
{
    // The limit is a multiple of the bound, so each remainder is equally likely. For the
    // alphabet's 66 characters the maximum leaves a remainder of 15, so the top 16 draws are
    // rejected. The bound must not be zero.
    const std::uint64_t limit = std::numeric_limits<std::uint64_t>::max() - (std::numeric_limits<std::uint64_t>::max() % bound);
    for (;;) {
        std::uint64_t draw = 0;
        SecureRandom::fill(&draw, sizeof draw);
        if (draw < limit)
            return draw % bound;
    }
}
} // namespace

QString PKCE::randomString(int length)
{
    const std::size_t size = std::strlen(alphabet);
    QString result;
    result.reserve(length);
    for (int i = 0; i < length; ++i)
        result += QLatin1Char(alphabet[uniformIndex(size)]);
    return result;
}

QString PKCE::challengeOf(const QString& verifier)
{
    // The 32-byte digest gives 43 characters once the trailing = is dropped.
    const QByteArray digest = QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256);
    return QString::fromLatin1(digest.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

PKCE PKCE::generate()
{
    PKCE pkce;
    pkce.verifier = randomString(64);
    pkce.challenge = challengeOf(pkce.verifier);
    pkce.state = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    return pkce;
}

} // namespace orvane

/*
 * Makes random database keys of one fixed length and spells bytes as hex text.
 */
#include "OrvaneClient/Storage/CacheKey.h"

#include "OrvanePlatform/SecureRandom.h"

namespace orvane {

QByteArray CacheKey::generate()
{
    return SecureRandom::bytes(length);
}

QString CacheKey::hexString(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toHex());
}

} // namespace orvane

#include "OrvanePlatform/SecureRandom.h"

#include <cerrno>
#include <cstring>
#include <sys/random.h>

namespace orvane {

QString SecureRandom::Error::description() const
{
    return QStringLiteral("Could not get secure random bytes: %1").arg(QString::fromLocal8Bit(std::strerror(m_errorNumber)));
}

QByteArray SecureRandom::bytes(qsizetype count)
{
    if (count <= 0)
        return {};
    QByteArray result(count, Qt::Uninitialized);
    fill(result.data(), std::size_t(count));
    return result;
}

void SecureRandom::fill(void* buffer, std::size_t size)
{
    auto* out = static_cast<unsigned char*>(buffer);
    // getrandom may return fewer bytes than asked for large requests or when
    // a signal interrupts it.
    while (size > 0) {
        const ssize_t got = ::getrandom(out, size, 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw Error(errno);
        }
        out += got;
        size -= std::size_t(got);
    }
}

} // namespace orvane

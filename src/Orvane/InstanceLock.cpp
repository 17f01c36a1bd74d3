/*
 * Creates the folder and the lock file, then tries without waiting for an exclusive flock that
 * lasts as long as the descriptor stays open.
 */
#include "InstanceLock.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace orvane {

InstanceLock::InstanceLock(const QString& folder)
{
    if (!QDir().mkpath(folder)) {
        m_error = QStringLiteral("cannot make %1").arg(folder);
        return;
    }
    const QByteArray path = QFile::encodeName(QDir(folder).filePath(fileName()));
    m_fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (m_fd < 0) {
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        return;
    }
    int result = 0;
    // LOCK_NB fails at once with EWOULDBLOCK while another holder exists; only an interrupting
    // signal repeats the attempt.
    do {
        result = ::flock(m_fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result == 0) {
        m_state = State::held;
        return;
    }
    // Kept before close(), which may overwrite errno.
    const int cause = errno;
    ::close(m_fd);
    m_fd = -1;
    if (cause == EWOULDBLOCK) {
        m_state = State::heldElsewhere;
        return;
    }
    m_error = QString::fromLocal8Bit(std::strerror(cause));
}

InstanceLock::~InstanceLock()
{
    // Closing drops the lock; the file itself stays on disk.
    if (m_fd >= 0)
        ::close(m_fd);
}

} // namespace orvane

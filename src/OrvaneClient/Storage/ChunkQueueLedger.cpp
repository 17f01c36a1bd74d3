#include "OrvaneClient/Storage/ChunkQueueLedger.h"

#include "OrvaneClient/Storage/QueuedChunk.h"

#include <QSaveFile>
#include <QStringList>
#include <QUrl>

#include <openssl/evp.h>

#include <algorithm>
#include <memory>

namespace orvane {

namespace {
// The record is written whole again once it has grown past this many lines
// and four times what it holds.
constexpr std::int64_t rewriteAfterLines = 4096;
// Half of a SHA-256: enough that no damage passes for a stored chunk.
constexpr qsizetype digestBytes = 16;

QByteArray encoded(const QString& recordingID)
{
    return QUrl::toPercentEncoding(recordingID);
}

QByteArray storedLine(const QByteArray& encodedID, std::int64_t chunk, const QByteArray& digest)
{
    QByteArray line = "+ " + encodedID + ' ' + QByteArray::number(chunk);
    if (!digest.isEmpty())
        line += ' ' + digest.toHex();
    return line + '\n';
}

QString ranges(QList<std::int64_t> numbers)
{
    std::sort(numbers.begin(), numbers.end());
    QStringList parts;
    for (qsizetype i = 0; i < numbers.size();) {
        qsizetype end = i;
        while (end + 1 < numbers.size() && numbers[end + 1] == numbers[end] + 1)
            ++end;
        parts.append(end == i ? QString::number(numbers[i])
                              : QString::number(numbers[i]) + QStringLiteral("–") + QString::number(numbers[end]));
        i = end + 1;
    }
    return parts.join(QStringLiteral(", "));
}
} // namespace

ChunkQueueLedger::ChunkQueueLedger(QString path) : m_path(std::move(path)), m_file(m_path)
{
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    m_known = true;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() < 2)
            continue;
        const QString recordingID = QUrl::fromPercentEncoding(fields[1]);
        if (fields[0] == "x") {
            m_pending.remove(recordingID);
            m_digests.remove(recordingID);
            continue;
        }
        bool ok = false;
        const std::int64_t chunk = fields.value(2).toLongLong(&ok);
        if (!ok)
            continue;
        if (fields[0] == "+") {
            m_pending[recordingID].insert(chunk);
            const QByteArray digest = QByteArray::fromHex(fields.value(3));
            if (digest.size() == digestBytes)
                m_digests[recordingID].insert(chunk, digest);
            else
                m_digests[recordingID].remove(chunk);
        } else if (fields[0] == "-") {
            auto found = m_pending.find(recordingID);
            if (found != m_pending.end()) {
                found->remove(chunk);
                if (found->isEmpty())
                    m_pending.erase(found);
            }
            m_digests[recordingID].remove(chunk);
        }
    }
}

ChunkQueueLedger::Chunks ChunkQueueLedger::pending() const
{
    QMutexLocker lock(&m_mutex);
    return m_pending;
}

void ChunkQueueLedger::appendLocked(const QByteArray& line)
{
    if (!m_file.isOpen()) {
        // The record only counts losses; the queue works on without it.
        // Unbuffered: each line is handed to the system at once anyway.
        if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
            return;
        m_file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    m_file.write(line);
    ++m_appended;
    if (m_appended > rewriteAfterLines && m_appended > 4 * count(m_pending))
        rewriteLocked();
}

void ChunkQueueLedger::rewriteLocked()
{
    m_file.close();
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    for (auto recording = m_pending.cbegin(); recording != m_pending.cend(); ++recording) {
        const QByteArray id = encoded(recording.key());
        const auto digests = m_digests.value(recording.key());
        for (const std::int64_t chunk : recording.value())
            file.write(storedLine(id, chunk, digests.value(chunk)));
    }
    if (file.commit())
        m_appended = 0;
}

QByteArray ChunkQueueLedger::encodedLocked(const QString& recordingID)
{
    if (recordingID != m_lastRecordingID || m_lastEncodedID.isEmpty()) {
        m_lastRecordingID = recordingID;
        m_lastEncodedID = encoded(recordingID);
    }
    return m_lastEncodedID;
}

void ChunkQueueLedger::stored(const QueuedChunk& chunk)
{
    const QByteArray sum = digest(chunk.recordingID, chunk.chunkNumber, chunk.durationMs, chunk.mimeType, chunk.audio);
    QMutexLocker lock(&m_mutex);
    m_pending[chunk.recordingID].insert(chunk.chunkNumber);
    m_digests[chunk.recordingID].insert(chunk.chunkNumber, sum);
    appendLocked(storedLine(encodedLocked(chunk.recordingID), chunk.chunkNumber, sum));
}

std::optional<QByteArray> ChunkQueueLedger::digest(const QString& recordingID, std::int64_t chunkNumber) const
{
    QMutexLocker lock(&m_mutex);
    const auto recording = m_digests.constFind(recordingID);
    if (recording == m_digests.cend())
        return std::nullopt;
    const auto found = recording->constFind(chunkNumber);
    if (found == recording->cend())
        return std::nullopt;
    return *found;
}

QByteArray ChunkQueueLedger::digest(const QString& recordingID, std::int64_t chunkNumber, std::int64_t durationMs,
                                    const QString& mimeType, const QByteArray& audio)
{
    // libcrypto's SHA-256, not Qt's: every stored chunk is hashed, and Qt's
    // portable code took about as long as the encrypted store itself. The
    // algorithm is fetched once: EVP_sha256() makes OpenSSL 3 fetch it again,
    // under its locks, at every chunk.
    static const std::unique_ptr<EVP_MD, decltype(&EVP_MD_free)> sha256(EVP_MD_fetch(nullptr, "SHA256", nullptr), &EVP_MD_free);
    // Each storing thread keeps its context: a new one is allocated and
    // wiped again at every chunk otherwise.
    thread_local const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> hash(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    bool hashed = sha256 && hash && EVP_DigestInit_ex2(hash.get(), sha256.get(), nullptr) == 1;
    // Each field with its length, so that no two chunks hash the same text.
    const auto field = [&](const QByteArray& bytes) {
        const QByteArray length = QByteArray::number(bytes.size()) + ':';
        hashed = hashed && EVP_DigestUpdate(hash.get(), length.constData(), std::size_t(length.size())) == 1 &&
                 EVP_DigestUpdate(hash.get(), bytes.constData(), std::size_t(bytes.size())) == 1;
    };
    field(recordingID.toUtf8());
    field(QByteArray::number(chunkNumber));
    field(QByteArray::number(durationMs));
    field(mimeType.toUtf8());
    field(audio);
    unsigned char sum[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    hashed = hashed && EVP_DigestFinal_ex(hash.get(), sum, &length) == 1;
    // Only an allocation failure inside libcrypto lands here. The chunk is
    // then recorded without a digest, and a repaired copy's version of it is
    // never taken for it.
    if (!hashed)
        return {};
    return QByteArray(reinterpret_cast<const char*>(sum), int(std::min<unsigned int>(length, digestBytes)));
}

void ChunkQueueLedger::removing(const QString& recordingID, const QList<std::int64_t>& chunkNumbers)
{
    QMutexLocker lock(&m_mutex);
    QByteArray lines;
    const QByteArray id = encodedLocked(recordingID);
    auto found = m_pending.find(recordingID);
    auto digests = m_digests.find(recordingID);
    for (const std::int64_t chunk : chunkNumbers) {
        if (found != m_pending.end())
            found->remove(chunk);
        if (digests != m_digests.end())
            digests->remove(chunk);
        lines += "- " + id + ' ' + QByteArray::number(chunk) + '\n';
    }
    if (found != m_pending.end() && found->isEmpty())
        m_pending.erase(found);
    appendLocked(lines);
}

void ChunkQueueLedger::removingRecording(const QString& recordingID)
{
    QMutexLocker lock(&m_mutex);
    m_pending.remove(recordingID);
    m_digests.remove(recordingID);
    appendLocked("x " + encoded(recordingID) + '\n');
}

void ChunkQueueLedger::reset(const Chunks& holds)
{
    QMutexLocker lock(&m_mutex);
    m_pending = holds;
    QHash<QString, QHash<std::int64_t, QByteArray>> kept;
    for (auto recording = holds.cbegin(); recording != holds.cend(); ++recording) {
        const auto digests = m_digests.value(recording.key());
        for (const std::int64_t chunk : recording.value()) {
            if (const auto found = digests.constFind(chunk); found != digests.cend())
                kept[recording.key()].insert(chunk, *found);
        }
    }
    m_digests = std::move(kept);
    m_known = true;
    rewriteLocked();
}

std::int64_t ChunkQueueLedger::count(const Chunks& chunks)
{
    std::int64_t total = 0;
    for (const auto& numbers : chunks)
        total += numbers.size();
    return total;
}

ChunkQueueLedger::Chunks ChunkQueueLedger::missing(const Chunks& expected, const Chunks& present)
{
    Chunks out;
    for (auto recording = expected.cbegin(); recording != expected.cend(); ++recording) {
        QSet<std::int64_t> lacking = recording.value();
        if (const auto found = present.constFind(recording.key()); found != present.cend())
            lacking.subtract(*found);
        if (!lacking.isEmpty())
            out.insert(recording.key(), lacking);
    }
    return out;
}

QString ChunkQueueLedger::describe(const Chunks& chunks)
{
    QStringList ids = chunks.keys();
    std::sort(ids.begin(), ids.end());
    QStringList parts;
    for (const QString& id : ids) {
        const QSet<std::int64_t>& numbers = chunks[id];
        parts.append(id + (numbers.size() == 1 ? QStringLiteral(" chunk ") : QStringLiteral(" chunks ")) +
                     ranges(QList<std::int64_t>(numbers.cbegin(), numbers.cend())));
    }
    return parts.join(QStringLiteral("; "));
}

} // namespace orvane

/*
 * Keeps a table of pending chunks in memory and a text file of lines that, read from top to
 * bottom, build the same table again. The constructor replays the file; after that the writers
 * change the table and append the matching line under one mutex, and now and then the file is
 * written whole to shed lines that no longer matter. A store calls storing() first and notStored()
 * if it fails, while a deletion is announced before it happens. Methods ending in Locked expect
 * the mutex to be held, except in the constructor, where no other thread has the object yet.
 */
#include "OrvaneClient/Storage/ChunkQueueLedger.h"

#include "OrvaneClient/Storage/QueuedChunk.h"

#include <QSaveFile>
#include <QStringList>
#include <QUrl>

#include <openssl/evp.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <iterator>
#include <memory>

namespace orvane {

namespace {
// The record is written whole again once it has grown past this many lines
// and four times what it holds.
constexpr std::int64_t rewriteAfterLines = 4096;

// Percent-encoding leaves no space or line break in the ID, and the constructor splits on exactly
// these: "rec 1" is written as "rec%201".
QByteArray encoded(const QString& recordingID)
{
    return QUrl::toPercentEncoding(recordingID);
}

void appendNumber(QByteArray& out, std::int64_t number)
{
    // The longest 64-bit number takes 20 characters with its sign. to_chars writes no terminator,
    // so the length comes from the end pointer.
    char digits[24];
    const auto end = std::to_chars(std::begin(digits), std::end(digits), number).ptr;
    out.append(digits, end - digits);
}

// digest: the digest's bytes, or null for a chunk stored without one.
void appendStoredLine(QByteArray& out, const QByteArray& encodedID, std::int64_t chunk, const char* digest, qsizetype digestBytes)
{
    out += "+ ";
    out += encodedID;
    out += ' ';
    appendNumber(out, chunk);
    // Without a digest the line ends after the number. The constructor then finds an empty fourth
    // field and keeps the chunk with its digest unknown.
    if (digest) {
        static constexpr char hexDigits[] = "0123456789abcdef";
        out += ' ';
        for (qsizetype i = 0; i < digestBytes; ++i) {
            // A plain char may be signed, and a negative value would index outside hexDigits. Byte
            // 0xa7 gives 'a' from its high half and '7' from its low half.
            const auto byte = static_cast<unsigned char>(digest[i]);
            out += hexDigits[byte >> 4];
            out += hexDigits[byte & 0xf];
        }
    }
    out += '\n';
}

// Takes its own copy to sort. 7, 3, 1, 2 becomes 1, 2, 3, 7 and is written as "1–3, 7". A repeated
// number would start a part of its own, but describe() passes the members of a set.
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

// m_file is built from m_path, so m_path has to stay declared before it. The file is read through
// a separate handle; m_file is opened by the first append.
ChunkQueueLedger::ChunkQueueLedger(QString path) : m_path(std::move(path)), m_file(m_path)
{
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    // An empty file counts as known too: it says that nothing was pending.
    m_known = true;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        // Also passes over the empty piece that split() leaves after the last line break.
        if (fields.size() < 2)
            continue;
        const QString recordingID = QUrl::fromPercentEncoding(fields[1]);
        if (fields[0] == "x") {
            if (const auto found = m_chunks.constFind(recordingID); found != m_chunks.cend()) {
                m_pendingCount -= found->size();
                m_chunks.erase(found);
            }
            continue;
        }
        bool ok = false;
        const std::int64_t chunk = fields.value(2).toLongLong(&ok);
        if (!ok)
            continue;
        if (fields[0] == "+") {
            Digest digest;
            // A digest is taken at its full 16 bytes, which is 32 hex digits; with another length
            // the chunk is still pending, but its digest is unknown.
            const QByteArray bytes = QByteArray::fromHex(fields.value(3));
            if (bytes.size() == digestBytes) {
                std::copy(bytes.cbegin(), bytes.cend(), digest.bytes.begin());
                digest.known = true;
            }
            insertLocked(recordingID, chunk, digest);
        } else if (fields[0] == "-") {
            // A number that is not in the table changes neither the table nor the count.
            if (const auto found = m_chunks.find(recordingID); found != m_chunks.end())
                m_pendingCount -= found->remove(chunk) ? 1 : 0;
        }
    }
    // Emptied tables are dropped at the end rather than during the replay, since a later line may
    // fill them again.
    m_chunks.removeIf([](const Table::iterator& recording) { return recording->isEmpty(); });
}

ChunkQueueLedger::Chunks ChunkQueueLedger::pending() const
{
    QMutexLocker lock(&m_mutex);
    Chunks out;
    for (auto recording = m_chunks.cbegin(); recording != m_chunks.cend(); ++recording) {
        // The recording being stored may keep an empty table, which must not show up as a
        // recording with something pending.
        if (recording->isEmpty())
            continue;
        QSet<std::int64_t>& numbers = out[recording.key()];
        numbers.reserve(recording->size());
        for (auto chunk = recording->keyBegin(); chunk != recording->keyEnd(); ++chunk)
            numbers.insert(*chunk);
    }
    return out;
}

void ChunkQueueLedger::insertLocked(const QString& recordingID, std::int64_t chunkNumber, const Digest& digest)
{
    QHash<std::int64_t, Digest>& chunks = m_chunks[recordingID];
    // The count grows by the change in size, so storing a pending number again replaces its digest
    // and adds nothing.
    const qsizetype before = chunks.size();
    chunks.insert(chunkNumber, digest);
    m_pendingCount += chunks.size() - before;
}

void ChunkQueueLedger::appendLocked(const QByteArray& line)
{
    // Closed before the first append and after each rewrite. Opening by path again matters after a
    // rewrite, because the new file has taken the old one's place under that name.
    if (!m_file.isOpen()) {
        // The record only counts losses; the queue works on without it.
        // Unbuffered: each line is handed to the system at once anyway.
        if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
            return;
        m_file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    m_file.write(line);
    ++m_appended;
    // A rewrite costs as much as there is pending, so the limit rises with it: with 100 chunks
    // pending it comes at the 4097th append, with 2000 at the 8001st. A rewrite that fails leaves
    // m_appended as it was, and the next append tries again.
    if (m_appended > rewriteAfterLines && m_appended > 4 * m_pendingCount)
        rewriteLocked();
}

void ChunkQueueLedger::rewriteLocked()
{
    m_file.close();
    // QSaveFile writes beside the old record and replaces it at commit(). Until then, and after a
    // failure, the old lines stay in place and later appends continue them.
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QByteArray lines;
    for (auto recording = m_chunks.cbegin(); recording != m_chunks.cend(); ++recording) {
        if (recording->isEmpty())
            continue;
        const QByteArray id = encoded(recording.key());
        for (auto chunk = recording->cbegin(); chunk != recording->cend(); ++chunk)
            appendStoredLine(lines, id, chunk.key(), chunk->known ? chunk->bytes.data() : nullptr, digestBytes);
    }
    file.write(lines);
    // commit() also returns false when an earlier write failed.
    if (file.commit())
        m_appended = 0;
}

QByteArray ChunkQueueLedger::encodedLocked(const QString& recordingID)
{
    // A cache of one entry: it serves a run of stores and acks for the same recording, while two
    // recordings taking turns are encoded afresh each time.
    if (recordingID != m_lastRecordingID || m_lastEncodedID.isEmpty()) {
        m_lastRecordingID = recordingID;
        m_lastEncodedID = encoded(recordingID);
    }
    return m_lastEncodedID;
}

ChunkQueueLedger::Claim ChunkQueueLedger::storing(const QueuedChunk& chunk)
{
    // Hashed before the lock is taken, so that other threads need not wait while the audio is read
    // through.
    const Digest digest = sum(chunk.recordingID, chunk.chunkNumber, chunk.durationMs, chunk.mimeType, chunk.audio);
    QMutexLocker lock(&m_mutex);
    if (chunk.recordingID != m_storingRecordingID) {
        // The recording stored until now loses its right to keep an empty table; without this step
        // the table would stay behind.
        if (const auto before = m_chunks.constFind(m_storingRecordingID); before != m_chunks.cend() && before->isEmpty())
            m_chunks.erase(before);
        m_storingRecordingID = chunk.recordingID;
    }
    Claim claim;
    // Looked up before insertLocked(), which overwrites the digest the claim has to remember. A
    // chunk pending without a digest gives a claim that is not fresh and has no previous digest.
    if (const auto recording = m_chunks.constFind(chunk.recordingID); recording != m_chunks.cend()) {
        if (const auto held = recording->constFind(chunk.chunkNumber); held != recording->cend()) {
            claim.fresh = false;
            if (held->known)
                claim.previousDigest = QByteArray(held->bytes.data(), digestBytes);
        }
    }
    insertLocked(chunk.recordingID, chunk.chunkNumber, digest);
    appendStoredLocked(encodedLocked(chunk.recordingID), chunk.chunkNumber, digest);
    return claim;
}

void ChunkQueueLedger::appendStoredLocked(const QByteArray& encodedID, std::int64_t chunkNumber, const Digest& digest)
{
    m_line.resize(0);
    appendStoredLine(m_line, encodedID, chunkNumber, digest.known ? digest.bytes.data() : nullptr, digestBytes);
    appendLocked(m_line);
}

void ChunkQueueLedger::notStored(const QueuedChunk& chunk, const Claim& claim)
{
    // removing() takes the mutex itself, so this branch runs before the lock below; QMutex does
    // not let a thread lock it twice.
    if (claim.fresh) {
        removing(chunk.recordingID, {chunk.chunkNumber});
        return;
    }
    Digest previous;
    if (claim.previousDigest && claim.previousDigest->size() == digestBytes) {
        std::copy(claim.previousDigest->cbegin(), claim.previousDigest->cend(), previous.bytes.begin());
        previous.known = true;
    }
    QMutexLocker lock(&m_mutex);
    // The chunk was pending before the failed store and still is. A further "+" line with the old
    // digest, or with none, overrides the failed store's line in a replay, where the last one
    // counts.
    insertLocked(chunk.recordingID, chunk.chunkNumber, previous);
    appendStoredLocked(encodedLocked(chunk.recordingID), chunk.chunkNumber, previous);
}

namespace {
// One setting for all ledgers in the process, atomic because one thread may sync while another
// changes it.
std::atomic<ChunkQueueLedger::DiskSync> diskSync{&::fdatasync};
} // namespace

void ChunkQueueLedger::setDiskSync(DiskSync sync)
{
    diskSync = sync ? sync : &::fdatasync;
}

void ChunkQueueLedger::sync()
{
    // A copy of the handle, synced outside the lock: the writers append on
    // while the disk works, and a rewrite may close the file meanwhile.
    int handle = -1;
    {
        QMutexLocker lock(&m_mutex);
        // The duplicate refers to the same open file and stays valid when rewriteLocked() closes
        // m_file, whose own number could by then belong to another file.
        if (m_file.isOpen())
            handle = ::dup(m_file.handle());
    }
    if (handle < 0)
        return;
    diskSync.load()(handle);
    ::close(handle);
}

std::optional<QByteArray> ChunkQueueLedger::digest(const QString& recordingID, std::int64_t chunkNumber) const
{
    QMutexLocker lock(&m_mutex);
    const auto recording = m_chunks.constFind(recordingID);
    if (recording == m_chunks.cend())
        return std::nullopt;
    const auto found = recording->constFind(chunkNumber);
    // A chunk that is not pending and one whose digest is unknown give the same answer.
    if (found == recording->cend() || !found->known)
        return std::nullopt;
    return QByteArray(found->bytes.data(), digestBytes);
}

QByteArray ChunkQueueLedger::digest(const QString& recordingID, std::int64_t chunkNumber, std::int64_t durationMs,
                                    const QString& mimeType, const QByteArray& audio)
{
    const Digest digest = sum(recordingID, chunkNumber, durationMs, mimeType, audio);
    // The empty array marks a failed hash. It cannot equal a kept digest, which has 16 bytes.
    return digest.known ? QByteArray(digest.bytes.data(), digestBytes) : QByteArray();
}

ChunkQueueLedger::Digest ChunkQueueLedger::sum(const QString& recordingID, std::int64_t chunkNumber, std::int64_t durationMs,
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
    // The init also clears what the previous chunk left in the reused context. From here on hashed
    // stays false after the first failure, and the remaining steps are skipped.
    bool hashed = sha256 && hash && EVP_DigestInit_ex2(hash.get(), sha256.get(), nullptr) == 1;
    // Each field with its length, so that no two chunks hash the same text.
    const auto field = [&](const char* bytes, qsizetype size) {
        char length[24];
        // Leaves one byte free for the colon. Chunk 12 of "rec-1" goes in as "5:rec-1" and "2:12",
        // chunk 2 of "rec-11" as "6:rec-11" and "1:2"; without the lengths both would begin
        // "rec-112".
        char* end = std::to_chars(std::begin(length), std::end(length) - 1, std::int64_t(size)).ptr;
        *end++ = ':';
        hashed = hashed && EVP_DigestUpdate(hash.get(), length, std::size_t(end - length)) == 1 &&
                 EVP_DigestUpdate(hash.get(), bytes, std::size_t(size)) == 1;
    };
    const auto text = [&](const QString& value) {
        const QByteArray utf8 = value.toUtf8();
        field(utf8.constData(), utf8.size());
    };
    const auto number = [&](std::int64_t value) {
        char digits[24];
        field(digits, std::to_chars(std::begin(digits), std::end(digits), value).ptr - digits);
    };
    // The order and form of these fields are part of the record's format: after a change, digests
    // already written would no longer match the same chunks.
    text(recordingID);
    number(chunkNumber);
    number(durationMs);
    text(mimeType);
    field(audio.constData(), audio.size());
    unsigned char full[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    hashed = hashed && EVP_DigestFinal_ex(hash.get(), full, &length) == 1 && length >= digestBytes;
    // Only an allocation failure inside libcrypto lands here. The chunk is
    // then recorded without a digest, and a repaired copy's version of it is
    // never taken for it.
    Digest digest;
    if (hashed) {
        // Half of a SHA-256: enough that no damage passes for a stored chunk.
        std::copy_n(reinterpret_cast<const char*>(full), digestBytes, digest.bytes.begin());
        digest.known = true;
    }
    return digest;
}

void ChunkQueueLedger::removing(const QString& recordingID, const QList<std::int64_t>& chunkNumbers)
{
    QMutexLocker lock(&m_mutex);
    const QByteArray id = encodedLocked(recordingID);
    // Stays valid through the loop, which removes chunks from the inner table but adds nothing to
    // m_chunks.
    const auto found = m_chunks.find(recordingID);
    m_line.resize(0);
    for (const std::int64_t chunk : chunkNumbers) {
        if (found != m_chunks.end())
            m_pendingCount -= found->remove(chunk) ? 1 : 0;
        // Written for numbers that are not pending as well; a replay passes over them. The batch
        // is gathered in m_line and appended in one write.
        m_line += "- ";
        m_line += id;
        m_line += ' ';
        appendNumber(m_line, chunk);
        m_line += '\n';
    }
    if (found != m_chunks.end() && found->isEmpty() && found.key() != m_storingRecordingID)
        m_chunks.erase(found);
    appendLocked(m_line);
}

void ChunkQueueLedger::removingRecording(const QString& recordingID)
{
    QMutexLocker lock(&m_mutex);
    // Erases the table even for the recording being stored; its next chunk builds a new one. The
    // size is taken off the count first, as erasing ends the iterator.
    if (const auto found = m_chunks.constFind(recordingID); found != m_chunks.cend()) {
        m_pendingCount -= found->size();
        m_chunks.erase(found);
    }
    appendLocked("x " + encoded(recordingID) + '\n');
}

void ChunkQueueLedger::reset(const Chunks& holds)
{
    QMutexLocker lock(&m_mutex);
    Table kept;
    for (auto recording = holds.cbegin(); recording != holds.cend(); ++recording) {
        const auto before = m_chunks.constFind(recording.key());
        QHash<std::int64_t, Digest>& chunks = kept[recording.key()];
        // Digests are carried over from the old table, so it must stay in place until the loop is
        // done. With 1 and 2 known before and 2 and 3 held now, 2 keeps its digest, 3 gets an
        // unknown one and 1 is dropped.
        for (const std::int64_t chunk : recording.value())
            chunks.insert(chunk, before == m_chunks.cend() ? Digest{} : before->value(chunk));
    }
    m_chunks = std::move(kept);
    m_pendingCount = count(holds);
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
        // Works on a copy, so expected stays whole. Chunks that only present holds are not
        // reported: 1, 2, 3 against 2, 4 leaves 1 and 3.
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
    // A QHash has no fixed order, so sorting makes the same loss read the same each time. The
    // order is by text: "rec-10" comes before "rec-2".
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

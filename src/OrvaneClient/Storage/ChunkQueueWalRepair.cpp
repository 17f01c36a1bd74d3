#include "OrvaneClient/Storage/ChunkQueueWalRepair.h"

#include <QtEndian>

namespace orvane {

namespace {

constexpr qsizetype logHeaderSize = 32;
constexpr qsizetype frameHeaderSize = 24;
constexpr quint32 logMagic = 0x377f0682;
constexpr quint32 logVersion = 3007000;

struct Checksum {
    quint32 first = 0;
    quint32 second = 0;

    friend bool operator==(const Checksum&, const Checksum&) = default;
};

quint32 bigEndianAt(const char* at)
{
    return qFromBigEndian<quint32>(at);
}

// The engine's running checksum over pairs of 32-bit words, read in the
// byte order the log's magic number names.
Checksum checksum(Checksum seed, const char* data, qsizetype length, bool bigEndianWords)
{
    quint32 first = seed.first;
    quint32 second = seed.second;
    for (qsizetype i = 0; i + 8 <= length; i += 8) {
        const quint32 a = bigEndianWords ? qFromBigEndian<quint32>(data + i) : qFromLittleEndian<quint32>(data + i);
        const quint32 b = bigEndianWords ? qFromBigEndian<quint32>(data + i + 4) : qFromLittleEndian<quint32>(data + i + 4);
        first += a + second;
        second += b + first;
    }
    return {first, second};
}

class Log {
public:
    explicit Log(const QByteArray& bytes) : m_bytes(bytes) {}

    bool readHeader()
    {
        if (m_bytes.size() < logHeaderSize)
            return false;
        const char* header = m_bytes.constData();
        const quint32 magic = bigEndianAt(header);
        if ((magic & ~1u) != logMagic || bigEndianAt(header + 4) != logVersion)
            return false;
        m_bigEndianWords = (magic & 1u) != 0;
        m_pageSize = bigEndianAt(header + 8);
        if (m_pageSize < 512 || m_pageSize > 65536 || (m_pageSize & (m_pageSize - 1)) != 0)
            return false;
        m_salts = {bigEndianAt(header + 16), bigEndianAt(header + 20)};
        m_headerSum = checksum({}, header, 24, m_bigEndianWords);
        if (m_headerSum != Checksum{bigEndianAt(header + 24), bigEndianAt(header + 28)})
            return false;
        m_frameSize = frameHeaderSize + qsizetype(m_pageSize);
        m_frames = (m_bytes.size() - logHeaderSize) / m_frameSize;
        return true;
    }

    qsizetype frames() const { return m_frames; }
    Checksum headerSum() const { return m_headerSum; }
    qsizetype frameSize() const { return m_frameSize; }
    const char* frame(qsizetype index) const { return m_bytes.constData() + logHeaderSize + index * m_frameSize; }

    Checksum sum(Checksum seed, const char* frame) const
    {
        return checksum(checksum(seed, frame, 8, m_bigEndianWords), frame + frameHeaderSize, m_pageSize, m_bigEndianWords);
    }
    static Checksum stored(const char* frame) { return {bigEndianAt(frame + 16), bigEndianAt(frame + 20)}; }
    static bool commits(const char* frame) { return bigEndianAt(frame + 4) != 0; }
    // Whether a frame belongs to this log and its checksum follows from the
    // seed: for the first damage, the chain so far; past it, the checksum
    // the frame before claims, which tells an intact frame from a damaged
    // one without the broken chain.
    bool intact(Checksum seed, const char* frame) const
    {
        return Checksum{bigEndianAt(frame + 8), bigEndianAt(frame + 12)} == m_salts && sum(seed, frame) == stored(frame);
    }

private:
    const QByteArray& m_bytes;
    bool m_bigEndianWords = false;
    quint32 m_pageSize = 0;
    Checksum m_salts;
    Checksum m_headerSum;
    qsizetype m_frameSize = 0;
    qsizetype m_frames = 0;
};

// How far a chain of intact frames reaches from a start frame and seed.
struct IntactRun {
    qsizetype lastCommit = -1;
    std::int64_t commits = 0;
    // The first frame that is not intact; -1 when the chain reaches the end.
    qsizetype brokenAt = -1;
};

IntactRun followChain(const Log& log, qsizetype from, Checksum seed)
{
    IntactRun run;
    for (qsizetype i = from; i < log.frames(); ++i) {
        const char* frame = log.frame(i);
        if (!log.intact(seed, frame)) {
            run.brokenAt = i;
            break;
        }
        seed = Log::stored(frame);
        if (Log::commits(frame)) {
            run.lastCommit = i;
            ++run.commits;
        }
    }
    return run;
}

// The damaged transaction ends at the first intact commit after the damage;
// the frame after it, or -1 when there is none.
qsizetype resumeAfter(const Log& log, qsizetype damaged)
{
    for (qsizetype i = damaged + 1; i < log.frames(); ++i) {
        const char* frame = log.frame(i);
        if (log.intact(Log::stored(log.frame(i - 1)), frame) && Log::commits(frame))
            return i + 1;
    }
    return -1;
}

// Copies frames `from` to `to` with their checksums written afresh, so that
// they continue the chain of the frames copied before them.
void appendRechained(const Log& log, qsizetype from, qsizetype to, Checksum& chain, QByteArray& out)
{
    for (qsizetype i = from; i <= to; ++i) {
        QByteArray frame(log.frame(i), log.frameSize());
        chain = log.sum(chain, frame.constData());
        qToBigEndian(chain.first, frame.data() + 16);
        qToBigEndian(chain.second, frame.data() + 20);
        out += frame;
    }
}

} // namespace

std::optional<ChunkQueueWalRepair::Rebuilt> ChunkQueueWalRepair::rebuild(const QByteArray& bytes)
{
    Log log(bytes);
    if (!log.readHeader())
        return std::nullopt;

    const IntactRun before = followChain(log, 0, log.headerSum());
    if (before.brokenAt < 0)
        return std::nullopt;
    const qsizetype lastCommit = before.lastCommit;

    const qsizetype resume = resumeAfter(log, before.brokenAt);
    if (resume < 0 || resume >= log.frames())
        return std::nullopt;

    // From there on the chain must hold unbroken; it ends at the last commit.
    const IntactRun after = followChain(log, resume, Log::stored(log.frame(resume - 1)));
    const qsizetype lastAfter = after.lastCommit;
    if (lastAfter < 0)
        return std::nullopt;

    Rebuilt rebuilt;
    rebuilt.log = bytes.left(logHeaderSize);
    Checksum chain = log.headerSum();
    appendRechained(log, 0, lastCommit, chain, rebuilt.log);
    appendRechained(log, resume, lastAfter, chain, rebuilt.log);
    rebuilt.report.framesBefore = lastCommit + 1;
    rebuilt.report.framesLeftOut = resume - (lastCommit + 1);
    rebuilt.report.framesAfter = lastAfter - resume + 1;
    rebuilt.report.transactionsAfter = after.commits;
    return rebuilt;
}

} // namespace orvane

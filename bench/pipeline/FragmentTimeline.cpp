/*
 * Works out which stretch of presentation time a fragmented MP4 segment covers, by walking its
 * boxes without decoding audio. The initialization segment must be read first: it supplies the
 * timescale, the default sample duration and the priming that media segments are then measured
 * against. For media, each track fragment's decode time plus the sum of its sample durations gives
 * its end, and the priming is subtracted from both ends of the result. Times are in ticks of the
 * track's timescale.
 */
#include "FragmentTimeline.h"

#include <algorithm>
#include <functional>
#include <string_view>

namespace orvane::bench {

namespace {

struct Reader {
    const unsigned char* data;
    std::size_t size;

    // Compares by subtraction, since at + n could wrap around for a huge n.
    bool has(std::size_t at, std::size_t n) const { return at <= size && n <= size - at; }
    // Reads big-endian, as MP4 stores its numbers, without a bounds check; callers check the range
    // first.
    std::uint32_t u32(std::size_t at) const
    {
        return std::uint32_t(data[at]) << 24 | std::uint32_t(data[at + 1]) << 16 | std::uint32_t(data[at + 2]) << 8 |
               std::uint32_t(data[at + 3]);
    }
    std::uint64_t u64(std::size_t at) const { return std::uint64_t(u32(at)) << 32 | u32(at + 4); }
};

// Calls visit(type, payloadStart, payloadSize) for each box in [begin, end).
void forEachBox(const Reader& r, std::size_t begin, std::size_t end,
                const std::function<void(std::string_view, std::size_t, std::size_t)>& visit)
{
    std::size_t at = begin;
    while (at + 8 <= end && r.has(at, 8)) {
        std::uint64_t size = r.u32(at);
        std::size_t header = 8;
        // A size of 1 means that a 64-bit size follows the type; 0 means that the box runs to the
        // end of its container.
        if (size == 1) {
            if (!r.has(at, 16))
                return;
            size = r.u64(at + 8);
            header = 16;
        } else if (size == 0) {
            size = end - at;
        }
        // A size smaller than its own header might never advance the loop, and one beyond the
        // container would read past it. The walk stops here, keeping what earlier boxes gave.
        if (size < header || size > end - at)
            return;
        const std::string_view type(reinterpret_cast<const char*>(r.data + at + 4), 4);
        visit(type, at + header, std::size_t(size) - header);
        at += std::size_t(size);
    }
}

Reader reader(const QByteArray& bytes)
{
    return Reader{reinterpret_cast<const unsigned char*>(bytes.constData()), std::size_t(bytes.size())};
}

} // namespace

bool FragmentTimeline::readInitialization(const QByteArray& segment)
{
    const Reader r = reader(segment);
    std::function<void(std::string_view, std::size_t, std::size_t)> walk;
    // Container boxes recurse through the same function, so the fields are found at whatever depth
    // they sit.
    walk = [&](std::string_view type, std::size_t at, std::size_t size) {
        if (type == "moov" || type == "trak" || type == "mdia" || type == "mvex" || type == "edts") {
            forEachBox(r, at, at + size, walk);
        } else if (type == "mdhd" && size >= 24) {
            // After 4 bytes of version and flags come two dates, 4 bytes each or 8 in version 1,
            // which puts the timescale at 12 or 20.
            const bool wide = r.data[at] == 1;
            m_timescale = r.u32(at + (wide ? 20 : 12));
        } else if (type == "trex" && size >= 24) {
            m_defaultDuration = r.u32(at + 12);
        } else if (type == "elst" && size >= 8 && r.u32(at + 4) >= 1) {
            // The first edit's media time: where presentation starts, i.e.
            // how many primed samples come before the first input sample.
            const bool wide = r.data[at] == 1;
            if (size >= (wide ? 28u : 20u)) {
                // The 32-bit value is read as signed before widening: an empty edit's 0xffffffff
                // becomes -1, which the next line turns into no priming.
                const std::int64_t mediaTime = wide ? std::int64_t(r.u64(at + 16)) : std::int64_t(std::int32_t(r.u32(at + 12)));
                m_priming = std::max<std::int64_t>(0, mediaTime);
            }
        }
    };
    forEachBox(r, 0, r.size, walk);
    return m_timescale != 0;
}

std::optional<FragmentTimeline::Span> FragmentTimeline::readMedia(const QByteArray& segment) const
{
    const Reader r = reader(segment);
    std::optional<std::int64_t> first;
    std::int64_t end = 0;
    forEachBox(r, 0, r.size, [&](std::string_view type, std::size_t at, std::size_t size) {
        if (type != "moof")
            return;
        forEachBox(r, at, at + size, [&](std::string_view trafType, std::size_t trafAt, std::size_t trafSize) {
            if (trafType != "traf")
                return;
            // Starts from the initialization segment's default for each track fragment; a tfhd may
            // replace it for that fragment alone, and has to come before the trun that uses it.
            std::uint32_t defaultDuration = m_defaultDuration;
            std::optional<std::int64_t> decodeTime;
            std::int64_t duration = 0;
            forEachBox(r, trafAt, trafAt + trafSize, [&](std::string_view box, std::size_t p, std::size_t n) {
                if (n < 8)
                    return;
                const std::uint32_t flags = r.u32(p) & 0xffffff;
                if (box == "tfhd") {
                    // Skips version, flags and track id; the optional fields follow in fixed
                    // order, so each one present shifts the default duration further.
                    std::size_t field = p + 8;
                    field += (flags & 0x01) ? 8 : 0; // base data offset
                    field += (flags & 0x02) ? 4 : 0; // sample description index
                    if ((flags & 0x08) && field + 4 <= p + n)
                        defaultDuration = r.u32(field);
                } else if (box == "tfdt") {
                    const bool wide = r.data[p] == 1;
                    if (n >= (wide ? 12u : 8u))
                        decodeTime = wide ? std::int64_t(r.u64(p + 4)) : std::int64_t(r.u32(p + 4));
                } else if (box == "trun") {
                    const std::uint32_t count = r.u32(p + 4);
                    std::size_t field = p + 8;
                    field += (flags & 0x001) ? 4 : 0; // data offset
                    field += (flags & 0x004) ? 4 : 0; // first sample flags
                    // Each per-sample field present takes 4 bytes, with the duration first. Flags
                    // 0x301 mean a data offset to skip, then 8 bytes per sample: duration and
                    // size.
                    std::size_t stride = 0;
                    for (const std::uint32_t bit : {0x100u, 0x200u, 0x400u, 0x800u})
                        stride += (flags & bit) ? 4 : 0;
                    // Without per-sample durations, the default counts for every sample: 47
                    // samples of 1024 ticks add 48128.
                    if (!(flags & 0x100)) {
                        duration += std::int64_t(count) * defaultDuration;
                        return;
                    }
                    // The bound on field keeps an overstated sample count from reading beyond the
                    // box.
                    for (std::uint32_t i = 0; i < count && field + 4 <= p + n; ++i, field += stride)
                        duration += r.u32(field);
                }
            });
            // A fragment without a decode time cannot be placed and is left out.
            if (!decodeTime)
                return;
            if (!first)
                first = *decodeTime;
            end = std::max(end, *decodeTime + duration);
        });
    });
    if (!first)
        return std::nullopt;
    // With a priming of 1024, a segment from 0 to 48128 becomes 0 to 47104; the start would be
    // -1024 and is held at zero.
    return Span{std::max<std::int64_t>(0, *first - m_priming), std::max<std::int64_t>(0, end - m_priming)};
}

} // namespace orvane::bench

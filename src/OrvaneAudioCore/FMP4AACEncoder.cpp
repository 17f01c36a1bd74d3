#include "OrvaneAudioCore/FMP4AACEncoder.h"

#include "OrvaneAudioCore/AudioLogging.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
}

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <mutex>
#include <utility>

namespace orvane {

namespace {

QString avErrorText(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    if (av_strerror(code, text, sizeof text) < 0)
        return QStringLiteral("error %1").arg(code);
    return QString::fromUtf8(text);
}

// Fragments are cut by us (frag_custom) so that each one is a separately
// deliverable media segment; empty_moov makes the header bytes a complete
// initialization segment; default_base_moof and cmaf make every fragment
// decodable on its own behind that header; skip_trailer keeps the random
// access index, which belongs to no segment, out of the stream.
constexpr const char* movFlags = "+frag_custom+empty_moov+default_base_moof+cmaf+skip_trailer";
constexpr int ioBufferSize = 64 * 1024;

// FFmpeg writes its own lines to stderr, the AAC encoder its statistics at
// every close. Warnings and errors go to the audio log instead, the rest
// nowhere.
void logFFmpeg(void* context, int level, const char* format, va_list arguments)
{
    if (level > av_log_get_level())
        return;
    char line[1024];
    int prefix = 1;
    av_log_format_line2(context, level, format, arguments, line, sizeof line, &prefix);
    const QString text = QString::fromUtf8(line).trimmed();
    if (text.isEmpty())
        return;
    qCWarning(lcAudio).noquote() << "ffmpeg:" << text;
}

void routeFFmpegLog()
{
    static std::once_flag routed;
    std::call_once(routed, [] {
        av_log_set_level(AV_LOG_WARNING);
        av_log_set_callback(&logFFmpeg);
    });
}

} // namespace

QString FMP4AACEncoder::EncoderError::description() const
{
    switch (m_kind) {
    case Kind::writerSetup:
        return QStringLiteral("AVAssetWriter setup: ") + m_text;
    case Kind::writerAppend:
        return QStringLiteral("AVAssetWriter append: ") + m_text;
    case Kind::writerFinish:
        return QStringLiteral("AVAssetWriter finish: ") + m_text;
    case Kind::sampleBufferCreate:
        return QStringLiteral("CMSampleBuffer create failed: ") + QString::number(m_status);
    case Kind::notStarted:
        return QStringLiteral("Encoder.start() must be called before append/finish");
    case Kind::alreadyStarted:
        return QStringLiteral("Encoder.start() called twice");
    }
    return {};
}

// The FFmpeg side: one AAC encoder and one MP4 muxer writing into memory.
// Used by one thread at a time.
class FMP4AACEncoder::Writer {
public:
    // The raw values of AVAssetWriterStatus, which the finish error reports.
    enum class Status { unknown = 0, writing = 1, completed = 2, failed = 3 };

    explicit Writer(Channel<Segment> output) : m_output(std::move(output)) {}

    ~Writer()
    {
        av_packet_free(&m_packet);
        av_frame_free(&m_frame);
        if (m_format)
            avformat_free_context(m_format);
        if (m_io) {
            av_freep(&m_io->buffer);
            avio_context_free(&m_io);
        }
        avcodec_free_context(&m_codec);
    }

    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    Status status() const { return m_status; }
    const QString& error() const { return m_error; }

    // Throws writerSetup; the caller discards the writer on failure.
    void open(double sampleRate, int channels, int bitrate, std::chrono::nanoseconds segmentDuration)
    {
        // Presentation times run in a timescale of one tick per frame.
        if (!(sampleRate >= 1 && sampleRate <= double(INT_MAX)) || std::floor(sampleRate) != sampleRate)
            throw EncoderError::writerSetup(QStringLiteral("sample rate %1 does not fit a 32-bit timescale").arg(sampleRate));
        const int rate = int(sampleRate);
        m_segmentTicks = std::llround(std::chrono::duration<double>(segmentDuration).count() * rate);

        openCodec(rate, channels, bitrate);
        openMuxer();
        allocateFrame(rate);

        avio_flush(m_io);
        if (m_io->error < 0)
            throw EncoderError::writerSetup(QStringLiteral("startWriting: ") + avErrorText(m_io->error));
        m_status = Status::writing;
        deliver(Segment::Kind::initialization);
    }

    // Throws sampleBufferCreate for a buffer in another format, writerAppend
    // when the writer has failed (now or before).
    void append(const PCMBuffer& buffer)
    {
        const PCMFormat& format = buffer.format();
        if (format.sampleType != PCMFormat::SampleType::float32 || format.sampleRate != m_codec->sample_rate ||
            int(format.channelCount) != m_codec->ch_layout.nb_channels || buffer.bufferCount() == 0)
            throw EncoderError::sampleBufferCreate(AVERROR(EINVAL));
        if (m_status != Status::writing)
            throw EncoderError::writerAppend(m_error.isEmpty() ? QStringLiteral("unknown") : m_error);

        const int channels = m_codec->ch_layout.nb_channels;
        const std::uint32_t total = buffer.frameLength();
        std::uint32_t offset = 0;
        // The encoder takes fixed frames of m_frameSize; input buffers of any
        // length are cut and joined into them without losing a sample.
        while (offset < total) {
            if (m_fill == 0) {
                if (const int r = av_frame_make_writable(m_frame); r < 0)
                    fail("av_frame_make_writable", r);
            }
            const int n = int(std::min<std::uint32_t>(std::uint32_t(m_frameSize - m_fill), total - offset));
            for (int ch = 0; ch < channels; ++ch) {
                float* target = reinterpret_cast<float*>(m_frame->extended_data[ch]) + m_fill;
                if (!format.interleaved) {
                    std::memcpy(target, buffer.floatChannelData(std::uint32_t(ch)) + offset, std::size_t(n) * sizeof(float));
                } else {
                    const float* source =
                        reinterpret_cast<const float*>(buffer.bufferData(0)) + std::size_t(offset) * channels + ch;
                    for (int i = 0; i < n; ++i)
                        target[i] = source[std::size_t(i) * channels];
                }
            }
            m_fill += n;
            offset += std::uint32_t(n);
            if (m_fill == m_frameSize)
                encodeFrame();
        }
    }

    // Never throws; the outcome is status() and error().
    void finish()
    {
        if (m_status != Status::writing)
            return;
        try {
            if (m_fill > 0)
                encodeFrame();
            if (const int r = avcodec_send_frame(m_codec, nullptr); r < 0)
                fail("avcodec_send_frame", r);
            drain();
            if (m_fragmentHasPackets)
                cutFragment();
            if (const int r = av_write_trailer(m_format); r < 0)
                fail("av_write_trailer", r);
            deliver(Segment::Kind::media);
            m_status = Status::completed;
        } catch (const EncoderError&) {
            // fail() has recorded the failure in the status.
        }
    }

private:
    void openCodec(int rate, int channels, int bitrate)
    {
        const AVCodec* codec = avcodec_find_encoder_by_name("aac");
        if (!codec)
            throw EncoderError::writerSetup(QStringLiteral("no AAC encoder"));
        m_codec = avcodec_alloc_context3(codec);
        if (!m_codec)
            throw EncoderError::writerSetup(avErrorText(AVERROR(ENOMEM)));
        m_codec->sample_fmt = AV_SAMPLE_FMT_FLTP;
        m_codec->sample_rate = rate;
        av_channel_layout_default(&m_codec->ch_layout, channels);
        m_codec->bit_rate = bitrate;
        m_codec->time_base = AVRational{1, rate};
        // MP4 carries the decoder configuration in the sample description.
        m_codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (const int r = avcodec_open2(m_codec, codec, nullptr); r < 0)
            throw EncoderError::writerSetup(QStringLiteral("avcodec_open2: ") + avErrorText(r));
        m_frameSize = m_codec->frame_size > 0 ? m_codec->frame_size : 1024;
        m_priming = m_codec->initial_padding;
    }

    // The MP4 muxer writes its header into memory through collect().
    void openMuxer()
    {
        if (const int r = avformat_alloc_output_context2(&m_format, nullptr, "mp4", nullptr); r < 0)
            throw EncoderError::writerSetup(QStringLiteral("avformat_alloc_output_context2: ") + avErrorText(r));
        m_stream = avformat_new_stream(m_format, nullptr);
        if (!m_stream)
            throw EncoderError::writerSetup(QStringLiteral("canAdd returned false"));
        if (const int r = avcodec_parameters_from_context(m_stream->codecpar, m_codec); r < 0)
            throw EncoderError::writerSetup(QStringLiteral("avcodec_parameters_from_context: ") + avErrorText(r));
        m_stream->time_base = m_codec->time_base;

        auto* ioBuffer = static_cast<unsigned char*>(av_malloc(ioBufferSize));
        if (!ioBuffer)
            throw EncoderError::writerSetup(avErrorText(AVERROR(ENOMEM)));
        m_io = avio_alloc_context(ioBuffer, ioBufferSize, 1, this, nullptr, &Writer::collect, nullptr);
        if (!m_io) {
            av_free(ioBuffer);
            throw EncoderError::writerSetup(avErrorText(AVERROR(ENOMEM)));
        }
        m_io->seekable = 0;
        m_format->pb = m_io;
        m_format->flags |= AVFMT_FLAG_CUSTOM_IO;

        AVDictionary* options = nullptr;
        av_dict_set(&options, "movflags", movFlags, 0);
        const int written = avformat_write_header(m_format, &options);
        av_dict_free(&options);
        if (written < 0)
            throw EncoderError::writerSetup(QStringLiteral("startWriting: ") + avErrorText(written));
    }

    // The frame the input is gathered into and the packet the encoder fills.
    void allocateFrame(int rate)
    {
        m_frame = av_frame_alloc();
        m_packet = av_packet_alloc();
        if (!m_frame || !m_packet)
            throw EncoderError::writerSetup(avErrorText(AVERROR(ENOMEM)));
        m_frame->format = AV_SAMPLE_FMT_FLTP;
        m_frame->sample_rate = rate;
        m_frame->nb_samples = m_frameSize;
        if (const int r = av_channel_layout_copy(&m_frame->ch_layout, &m_codec->ch_layout); r < 0)
            throw EncoderError::writerSetup(avErrorText(r));
        if (const int r = av_frame_get_buffer(m_frame, 0); r < 0)
            throw EncoderError::writerSetup(avErrorText(r));
    }

#if LIBAVFORMAT_VERSION_MAJOR >= 61
    static int collect(void* opaque, const std::uint8_t* bytes, int size)
#else
    static int collect(void* opaque, std::uint8_t* bytes, int size)
#endif
    {
        auto* self = static_cast<Writer*>(opaque);
        self->m_pending.append(reinterpret_cast<const char*>(bytes), size);
        return size;
    }

    [[noreturn]] void fail(const char* what, int code)
    {
        m_status = Status::failed;
        m_error = QString::fromLatin1(what) + QStringLiteral(": ") + avErrorText(code);
        throw EncoderError::writerAppend(m_error);
    }

    void encodeFrame()
    {
        m_frame->nb_samples = m_fill;
        m_frame->pts = m_framesEncoded;
        m_framesEncoded += m_fill;
        m_fill = 0;
        if (const int r = avcodec_send_frame(m_codec, m_frame); r < 0)
            fail("avcodec_send_frame", r);
        drain();
    }

    void drain()
    {
        for (;;) {
            const int r = avcodec_receive_packet(m_codec, m_packet);
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
                return;
            if (r < 0)
                fail("avcodec_receive_packet", r);
            write(m_packet);
        }
    }

    void write(AVPacket* packet)
    {
        // The encoder dates its priming frame before zero; the container's
        // timeline starts with it instead, so every fragment time is >= 0.
        packet->pts += m_priming;
        packet->dts += m_priming;
        if (!m_fragmentHasPackets) {
            m_fragmentStart = packet->dts;
            m_fragmentHasPackets = true;
        }
        // The fragment is cut as soon as the packet that reaches its length
        // is in, not when the next one arrives: the next packet waits for
        // the next frame of input, and the segment would wait with it. The
        // cut falls where the next packet would have made it, because every
        // packet runs until the next one starts.
        const std::int64_t end = packet->dts + (packet->duration > 0 ? packet->duration : m_frameSize);
        av_packet_rescale_ts(packet, m_codec->time_base, m_stream->time_base);
        packet->stream_index = m_stream->index;
        const int r = av_write_frame(m_format, packet);
        av_packet_unref(packet);
        if (r < 0)
            fail("av_write_frame", r);
        if (end - m_fragmentStart >= m_segmentTicks)
            cutFragment();
    }

    void cutFragment()
    {
        if (const int r = av_write_frame(m_format, nullptr); r < 0)
            fail("av_write_frame", r);
        m_fragmentHasPackets = false;
        deliver(Segment::Kind::media);
    }

    void deliver(Segment::Kind kind)
    {
        avio_flush(m_io);
        if (m_io->error < 0)
            fail("avio_flush", m_io->error);
        if (m_pending.isEmpty())
            return;
        m_output.send(Segment{kind, std::exchange(m_pending, QByteArray())});
    }

    Channel<Segment> m_output;
    Status m_status = Status::unknown;
    QString m_error;

    AVCodecContext* m_codec = nullptr;
    AVFormatContext* m_format = nullptr;
    AVStream* m_stream = nullptr;
    AVIOContext* m_io = nullptr;
    AVFrame* m_frame = nullptr;
    AVPacket* m_packet = nullptr;

    int m_frameSize = 1024;
    int m_priming = 0;
    int m_fill = 0;
    std::int64_t m_framesEncoded = 0;
    std::int64_t m_segmentTicks = 0;
    std::int64_t m_fragmentStart = 0;
    bool m_fragmentHasPackets = false;
    QByteArray m_pending;
};

FMP4AACEncoder::FMP4AACEncoder(double sampleRate, int channels, int bitrate, std::chrono::nanoseconds segmentDuration)
    : m_sampleRate(sampleRate),
      m_channels(channels),
      m_bitrate(bitrate),
      m_segmentDuration(segmentDuration),
      m_segmentStream(ChannelPolicy::unbounded())
{
}

FMP4AACEncoder::~FMP4AACEncoder() = default;

void FMP4AACEncoder::start()
{
    if (m_writer)
        throw EncoderError::alreadyStarted();
    routeFFmpegLog();
    auto writer = std::make_unique<Writer>(m_segmentStream);
    writer->open(m_sampleRate, m_channels, m_bitrate, m_segmentDuration);
    m_writer = std::move(writer);
}

QCoro::Task<void> FMP4AACEncoder::append(PCMBuffer buffer)
{
    if (!m_writer)
        throw EncoderError::notStarted();
    m_writer->append(buffer);
    m_framePTS += buffer.frameLength();
    co_return;
}

QCoro::Task<void> FMP4AACEncoder::finish()
{
    if (!m_writer)
        throw EncoderError::notStarted();
    Writer* const writer = m_writer.get();
    writer->finish();
    m_segmentStream.finish();
    if (writer->status() != Writer::Status::completed) {
        const QString error = writer->error().isEmpty() ? QStringLiteral("nil") : writer->error();
        throw EncoderError::writerFinish(QStringLiteral("status=") + QString::number(int(writer->status())) +
                                         QStringLiteral(" error=") + error);
    }
    m_writer.reset();
    co_return;
}

} // namespace orvane

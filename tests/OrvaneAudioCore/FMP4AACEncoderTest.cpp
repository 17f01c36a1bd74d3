/*
 * Encodes sine tones into fragmented MP4 and checks the result from outside with ffprobe, ffmpeg
 * and a Node script, besides checking call order and errors. An encoder is started once, takes
 * buffers in turn, is finished and then drained; meanwhile segments queue in its stream, an
 * initialization segment first and media segments after it. Tones are computed from absolute frame
 * numbers, so a decoded file can be compared with its input by frequency or sample by sample. The
 * tools must be on the search path, or the tests that use them fail.
 */
#include "OrvaneAudioCore/FMP4AACEncoder.h"

#include "support/RunTask.h"
#include "support/TestPaths.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numbers>
#include <vector>

namespace orvane {
namespace {

using Segment = FMP4AACEncoder::Segment;
using EncoderError = FMP4AACEncoder::EncoderError;

constexpr double rate = 48000.0;
constexpr int aacFrame = 1024;
constexpr float toneAmplitude = 0.5f;

// The phase follows from the absolute frame number, so buffers cut at any point join without a
// jump.
float toneSample(std::int64_t frame, double frequency = 440.0)
{
    return toneAmplitude * float(std::sin(2.0 * std::numbers::pi * frequency * double(frame) / rate));
}

PCMBuffer toneBuffer(std::int64_t firstFrame, std::uint32_t frames, double frequency = 440.0)
{
    std::vector<float> samples(frames);
    for (std::uint32_t i = 0; i < frames; ++i)
        samples[i] = toneSample(firstFrame + i, frequency);
    return PCMBuffer::monoFloat(rate, samples);
}

FMP4AACEncoder makeEncoder()
{
    return FMP4AACEncoder(rate, 1, 64000, std::chrono::seconds(1));
}

// Takes segments until the stream reports its end. Call it after finish, or after a failure that
// ended the stream; on an open stream the loop has no end to reach.
std::vector<Segment> drain(const Channel<Segment>& stream)
{
    std::vector<Segment> segments;
    while (auto segment = test::runTask(stream.next()))
        segments.push_back(std::move(*segment));
    return segments;
}

// Feeds the tone in buffers of the given sizes, repeated until `frames` have
// gone in, and returns every segment the encoder delivered.
std::vector<Segment> encodeTone(std::int64_t frames, std::vector<std::uint32_t> bufferSizes = {960}, double frequency = 440.0)
{
    auto encoder = makeEncoder();
    encoder.start();
    std::int64_t done = 0;
    for (std::size_t i = 0; done < frames; ++i) {
        // The last buffer is cut to what is left. For 120000 frames in the six sizes of the
        // regrouping test, which sum to 7438, sixteen rounds take 119008; then 960 and 1 follow,
        // and 1023 is cut to 31.
        const auto size = std::uint32_t(std::min<std::int64_t>(bufferSizes[i % bufferSizes.size()], frames - done));
        test::runTask(encoder.append(toneBuffer(done, size, frequency)));
        done += size;
    }
    EXPECT_EQ(encoder.framePTS(), frames);
    test::runTask(encoder.finish());
    return drain(encoder.segmentStream());
}

struct ProcessResult {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

ProcessResult run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted(30000))
        return {-1, {}, "cannot start " + program.toUtf8()};
    process.waitForFinished(120000);
    // exitCode has no meaning after a crash, so a crash becomes -1, like a program that did not
    // start, and one check against 0 covers all failures. The two outputs stay apart because
    // callers parse standard output as JSON or samples.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAllStandardOutput(),
            process.readAllStandardError()};
}

QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    // The QFile destructor closes and flushes the file on return, before another program opens it.
    // The file lives as long as the directory object.
    file.write(bytes);
    return path;
}

QByteArray concatenated(const std::vector<Segment>& segments)
{
    QByteArray all;
    for (const auto& segment : segments)
        all += segment.data;
    return all;
}

QJsonObject ffprobe(const QString& path)
{
    const auto result = run(QStringLiteral("ffprobe"),
                            {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-print_format"),
                             QStringLiteral("json"), QStringLiteral("-show_streams"), QStringLiteral("-show_format"), path});
    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
    return QJsonDocument::fromJson(result.out).object();
}

// Mono 48 kHz float samples as the ffmpeg CLI decodes the file.
std::vector<float> decode(const QString& path, const QString& channelFilter = QStringLiteral("anull"))
{
    // The output is raw little-endian floats, copied straight into memory below, so the host must
    // be little-endian too. The filter runs before the mix to one channel, so a pan filter can
    // pick out one side; anull changes nothing.
    const auto result = run(QStringLiteral("ffmpeg"),
                            {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path, QStringLiteral("-af"),
                             channelFilter, QStringLiteral("-f"), QStringLiteral("f32le"), QStringLiteral("-ac"),
                             QStringLiteral("1"), QStringLiteral("-ar"), QStringLiteral("48000"), QStringLiteral("-")});
    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
    // ffmpeg can report a damaged stream and still exit with 0, so any error line fails the test.
    EXPECT_TRUE(result.err.isEmpty()) << result.err.toStdString();
    std::vector<float> samples(std::size_t(result.out.size()) / sizeof(float));
    std::memcpy(samples.data(), result.out.constData(), samples.size() * sizeof(float));
    return samples;
}

// The frequency of a tone from its rising zero crossings, interpolated
// between samples.
double dominantFrequency(const std::vector<float>& samples, std::size_t from, std::size_t to)
{
    // -1 marks that no crossing was seen yet. The count is of periods between crossings, one less
    // than the crossings themselves, so it fits the distance from first to last.
    double first = -1;
    double last = -1;
    int crossings = 0;
    for (std::size_t i = from + 1; i < to; ++i) {
        if (samples[i - 1] < 0 && samples[i] >= 0) {
            // A straight line between the samples: -0.01 at 99 and 0.03 at 100 cross at 99 + 0.01
            // / 0.04 = 99.25. Without this, each end of the measured stretch could be off by
            // nearly a sample.
            const double at = double(i - 1) + double(samples[i - 1]) / double(samples[i - 1] - samples[i]);
            if (first < 0)
                first = at;
            else
                ++crossings;
            last = at;
        }
    }
    // Ten periods over 1090.9 samples give 10 × 48000 / 1090.9 = 440. With fewer than two
    // crossings the result is 0, which matches no expected tone.
    return crossings > 0 ? crossings * rate / (last - first) : 0;
}

TEST(FMP4AACEncoder, CallsOutOfOrderFailWithTheirTexts)
{
    auto encoder = makeEncoder();
    try {
        test::runTask(encoder.append(toneBuffer(0, 960)));
        FAIL() << "append before start succeeded";
    } catch (const EncoderError& error) {
        EXPECT_EQ(error.kind(), EncoderError::Kind::notStarted);
        EXPECT_EQ(error.description(), QStringLiteral("Encoder.start() must be called before append/finish"));
    }
    try {
        test::runTask(encoder.finish());
        FAIL() << "finish before start succeeded";
    } catch (const EncoderError& error) {
        EXPECT_EQ(error.kind(), EncoderError::Kind::notStarted);
    }
    EXPECT_FALSE(encoder.segmentStream().isFinished());

    encoder.start();
    try {
        encoder.start();
        FAIL() << "second start succeeded";
    } catch (const EncoderError& error) {
        EXPECT_EQ(error.kind(), EncoderError::Kind::alreadyStarted);
        EXPECT_EQ(error.description(), QStringLiteral("Encoder.start() called twice"));
    }
    // The running writer is untouched by the refused start.
    test::runTask(encoder.append(toneBuffer(0, 960)));
    test::runTask(encoder.finish());
    // 960 frames are less than one packet, yet finish must still flush them as a media segment.
    const auto segments = drain(encoder.segmentStream());
    ASSERT_EQ(segments.size(), 2u);
    EXPECT_EQ(segments[0].kind, Segment::Kind::initialization);
    EXPECT_EQ(segments[1].kind, Segment::Kind::media);

    // After a successful finish the writer is gone again.
    try {
        test::runTask(encoder.append(toneBuffer(960, 960)));
        FAIL() << "append after finish succeeded";
    } catch (const EncoderError& error) {
        EXPECT_EQ(error.kind(), EncoderError::Kind::notStarted);
    }
}

TEST(FMP4AACEncoder, SetupFailuresLeaveTheEncoderUnstarted)
{
    struct Case {
        const char* name;
        double sampleRate;
        int channels;
        QString description;
    };
    // The first three rates are refused for the container's time unit: 0, a fraction, and 5e9,
    // above the 32-bit limit of 4294967295. The rate 12345 fits the unit and fails only when the
    // codec is opened, as does a channel count of 0.
    const std::array cases{
        Case{"zero rate", 0.0, 1, QStringLiteral("AVAssetWriter setup: sample rate 0 does not fit a 32-bit timescale")},
        Case{"fractional rate", 48000.5, 1,
             QStringLiteral("AVAssetWriter setup: sample rate 48000.5 does not fit a 32-bit timescale")},
        Case{"rate beyond 32 bits", 5e9, 1,
             QStringLiteral("AVAssetWriter setup: sample rate 5e+09 does not fit a 32-bit timescale")},
        Case{"rate AAC does not know", 12345.0, 1, QStringLiteral("AVAssetWriter setup: avcodec_open2: Invalid argument")},
        Case{"no channels", 48000.0, 0, QStringLiteral("AVAssetWriter setup: avcodec_open2: Invalid argument")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FMP4AACEncoder encoder(c.sampleRate, c.channels, 64000, std::chrono::seconds(1));
        try {
            encoder.start();
            ADD_FAILURE() << "start succeeded";
        } catch (const EncoderError& error) {
            EXPECT_EQ(error.kind(), EncoderError::Kind::writerSetup);
            EXPECT_EQ(error.description(), c.description);
        }
        EXPECT_EQ(encoder.segmentStream().bufferedCount(), 0u);
        EXPECT_THROW(test::runTask(encoder.finish()), EncoderError);
    }
}

TEST(FMP4AACEncoder, PresentationTimeCountsAppendedFramesFromZero)
{
    auto encoder = makeEncoder();
    encoder.start();
    EXPECT_EQ(encoder.framePTS(), 0);
    for (int n = 0; n < 5; ++n) {
        // Buffer n starts at n × 960 / 48000 s.
        EXPECT_EQ(encoder.framePTS(), n * 960);
        test::runTask(encoder.append(toneBuffer(encoder.framePTS(), 960)));
    }
    EXPECT_EQ(encoder.framePTS(), 5 * 960);
    test::runTask(encoder.finish());
}

TEST(FMP4AACEncoder, BufferInAnotherFormatFailsAndTheNextOneTakesItsTime)
{
    struct Case {
        const char* name;
        PCMFormat format;
    };
    const std::array cases{
        Case{"16-bit", {PCMFormat::SampleType::int16, rate, 1, false}},
        Case{"stereo", {PCMFormat::SampleType::float32, rate, 2, false}},
        Case{"other rate", PCMFormat::float32Mono(44100.0)},
        Case{"no channels", {PCMFormat::SampleType::float32, rate, 0, false}},
    };
    // One encoder serves all cases, so each refusal must leave it able to take the next buffer.
    // Unlike the broken samples in the next test, a wrong format is turned away without failing
    // the writer.
    auto encoder = makeEncoder();
    encoder.start();
    test::runTask(encoder.append(toneBuffer(0, 960)));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PCMBuffer wrong(c.format, 960);
        wrong.setFrameLength(960);
        try {
            test::runTask(encoder.append(wrong));
            ADD_FAILURE() << "append succeeded";
        } catch (const EncoderError& error) {
            EXPECT_EQ(error.kind(), EncoderError::Kind::sampleBufferCreate);
            EXPECT_EQ(error.description(), QStringLiteral("CMSampleBuffer create failed: -22"));
        }
        EXPECT_EQ(encoder.framePTS(), 960);
    }
    test::runTask(encoder.append(toneBuffer(960, 960)));
    EXPECT_EQ(encoder.framePTS(), 2 * 960);
    test::runTask(encoder.finish());
}

TEST(FMP4AACEncoder, FailedWriterFailsLaterAppendsAndFinishYetEndsTheStream)
{
    auto encoder = makeEncoder();
    encoder.start();
    test::runTask(encoder.append(toneBuffer(0, 2048)));
    // FFmpeg's AAC encoder refuses a frame that is not finite, and the muxer
    // behind it is then in an unknown state: the writer has failed.
    std::vector<float> broken(2048, std::numeric_limits<float>::quiet_NaN());
    // Kept because the writer holds on to its first error: the later append must repeat this text
    // and finish must end with it.
    QString failure;
    try {
        test::runTask(encoder.append(PCMBuffer::monoFloat(rate, broken)));
        FAIL() << "append of a broken frame succeeded";
    } catch (const EncoderError& error) {
        EXPECT_EQ(error.kind(), EncoderError::Kind::writerAppend);
        failure = error.text();
        EXPECT_FALSE(failure.isEmpty());
    }
    EXPECT_EQ(encoder.framePTS(), 2048);
    try {
        test::runTask(encoder.append(toneBuffer(2048, 960)));
        FAIL() << "append after failure succeeded";
    } catch (const EncoderError& error) {
        EXPECT_EQ(error.kind(), EncoderError::Kind::writerAppend);
        EXPECT_EQ(error.text(), failure);
    }
    try {
        test::runTask(encoder.finish());
        FAIL() << "finish of a failed writer succeeded";
    } catch (const EncoderError& error) {
        EXPECT_EQ(error.kind(), EncoderError::Kind::writerFinish);
        EXPECT_EQ(error.description(), QStringLiteral("AVAssetWriter finish: status=3 error=") + failure);
    }
    // finish threw, yet the stream must be closed, or a reader would wait for a segment that
    // cannot come; drain below depends on it.
    EXPECT_TRUE(encoder.segmentStream().isFinished());
    const auto segments = drain(encoder.segmentStream());
    ASSERT_FALSE(segments.empty());
    EXPECT_EQ(segments.front().kind, Segment::Kind::initialization);
}

// Encodes ten seconds once for the whole suite, since the tests only read the result. The static
// pointer lets the suite hooks decide when the vector is built and freed. The directory belongs to
// one test, because a new fixture object is made for each, so file names cannot collide.
class FMP4AACEncoderTone : public testing::Test {
protected:
    static void SetUpTestSuite() { segments = new std::vector<Segment>(encodeTone(10 * 48000)); }
    static void TearDownTestSuite()
    {
        delete segments;
        segments = nullptr;
    }

    static std::vector<Segment>* segments;
    QTemporaryDir dir;
};

std::vector<Segment>* FMP4AACEncoderTone::segments = nullptr;

TEST_F(FMP4AACEncoderTone, OneInitializationSegmentThenAboutOnePerSecond)
{
    ASSERT_FALSE(segments->empty());
    EXPECT_EQ(segments->front().kind, Segment::Kind::initialization);
    std::size_t media = 0;
    for (std::size_t i = 1; i < segments->size(); ++i) {
        EXPECT_EQ((*segments)[i].kind, Segment::Kind::media) << "segment " << i;
        EXPECT_FALSE((*segments)[i].data.isEmpty());
        ++media;
    }
    // A segment closes with the packet that completes its second, 47 × 1024 = 48128 samples. Ten
    // seconds plus the priming frame fill 469.75 packets, so about 10 segments are expected; one
    // more or less is allowed.
    EXPECT_GE(media, 9u);
    EXPECT_LE(media, 11u);
}

TEST_F(FMP4AACEncoderTone, FfprobeAcceptsTheConcatenation)
{
    const QString path = writeFile(dir, QStringLiteral("all.mp4"), concatenated(*segments));
    const QJsonObject probe = ffprobe(path);
    const QJsonArray streams = probe[QStringLiteral("streams")].toArray();
    ASSERT_EQ(streams.size(), 1);
    const QJsonObject stream = streams[0].toObject();
    EXPECT_EQ(stream[QStringLiteral("codec_name")].toString(), QStringLiteral("aac"));
    EXPECT_EQ(stream[QStringLiteral("sample_rate")].toString(), QStringLiteral("48000"));
    EXPECT_EQ(stream[QStringLiteral("channels")].toInt(), 1);
    const double bitRate = stream[QStringLiteral("bit_rate")].toString().toDouble();
    EXPECT_NEAR(bitRate, 64000.0, 6400.0);
    const double duration = probe[QStringLiteral("format")].toObject()[QStringLiteral("duration")].toString().toDouble();
    // The priming frame counts toward the duration: 481024 / 48000 = 10.02133, one packet over.
    // The extra 1e-6 absorbs rounding in the printed text.
    EXPECT_LE(std::abs(duration - 10.0), aacFrame / rate + 1e-6) << duration;
}

TEST_F(FMP4AACEncoderTone, Mp4boxSeesOneFragmentPerSegmentWithRisingDecodeTimes)
{
    QStringList arguments{test::peersDir() + QStringLiteral("/mp4check.mjs")};
    for (std::size_t i = 0; i < segments->size(); ++i)
        arguments << writeFile(dir, QStringLiteral("segment-%1.m4s").arg(i), (*segments)[i].data);
    const auto result = run(QStringLiteral("node"), arguments);
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    const QJsonObject report = QJsonDocument::fromJson(result.out).object();

    EXPECT_TRUE(report[QStringLiteral("ready")].toBool());
    EXPECT_TRUE(report[QStringLiteral("fragmented")].toBool());
    EXPECT_EQ(report[QStringLiteral("codec")].toString(), QStringLiteral("mp4a.40.2"));
    EXPECT_EQ(report[QStringLiteral("sampleRate")].toInt(), 48000);
    EXPECT_EQ(report[QStringLiteral("timescale")].toInt(), 48000);
    EXPECT_TRUE(report[QStringLiteral("brands")].toArray().contains(QStringLiteral("cmfc")));
    EXPECT_EQ(report[QStringLiteral("initBoxes")].toArray(), (QJsonArray{QStringLiteral("ftyp"), QStringLiteral("moov")}));

    const QJsonArray media = report[QStringLiteral("segments")].toArray();
    ASSERT_EQ(std::size_t(media.size()), segments->size() - 1);
    double expectedStart = 0;
    for (int i = 0; i < media.size(); ++i) {
        SCOPED_TRACE(i);
        const QJsonObject segment = media[i].toObject();
        QJsonArray boxes = segment[QStringLiteral("boxes")].toArray();
        // A segment may open with a styp box; it is taken off so that only the moof and mdat pair
        // is compared.
        if (!boxes.isEmpty() && boxes.first().toString() == QStringLiteral("styp"))
            boxes.removeFirst();
        EXPECT_EQ(boxes, (QJsonArray{QStringLiteral("moof"), QStringLiteral("mdat")}));
        const QJsonArray times = segment[QStringLiteral("baseMediaDecodeTimes")].toArray();
        const QJsonArray counts = segment[QStringLiteral("sampleCounts")].toArray();
        ASSERT_EQ(times.size(), 1);
        ASSERT_EQ(counts.size(), 1);
        // Each fragment starts where the one before ended: no gap, no overlap.
        EXPECT_EQ(times[0].toDouble(), expectedStart);
        // The timescale is 48000, so one tick is one sample and no conversion is needed. A first
        // segment of 47 packets puts the second at 47 × 1024 = 48128.
        expectedStart += counts[0].toDouble() * aacFrame;
    }
}

TEST_F(FMP4AACEncoderTone, DecodesBackToTheSameTone)
{
    const QString path = writeFile(dir, QStringLiteral("all.mp4"), concatenated(*segments));
    const auto samples = decode(path);
    ASSERT_GE(samples.size(), std::size_t(10 * 48000));
    // A tenth of a second is left out at each end, where the priming frame and the edges of the
    // tone would disturb the crossings. The size check above also keeps the subtraction from
    // wrapping.
    EXPECT_NEAR(dominantFrequency(samples, 4800, samples.size() - 4800), 440.0, 0.5);
}

TEST_F(FMP4AACEncoderTone, InitializationSegmentBeforeAnySingleMediaSegmentDecodesOnItsOwn)
{
    for (std::size_t i = 1; i < segments->size(); ++i) {
        SCOPED_TRACE(i);
        const QString path = writeFile(dir, QStringLiteral("alone-%1.mp4").arg(i), segments->front().data + (*segments)[i].data);
        const auto samples = decode(path);
        // Four packets leave at least two between the margins. The first is skipped because AAC
        // overlaps neighbouring packets and the one before it is not in this file. Fewer periods
        // are left to measure, so the tolerance is wider than for the whole file.
        ASSERT_GE(samples.size(), std::size_t(4 * aacFrame));
        EXPECT_NEAR(dominantFrequency(samples, aacFrame, samples.size() - aacFrame), 440.0, 2.0);
    }
}

// The sample count of the one track run in a media segment's moof.
std::uint32_t trunSampleCount(const QByteArray& segment)
{
    // indexOf finds the box type; 4 bytes of version and flags follow it, so the big-endian count
    // takes offsets 8 to 11. Bytes 00 00 00 2F give 47. A result of 0 means no complete box was
    // found, which fails the caller's check.
    const qsizetype at = segment.indexOf("trun");
    if (at < 0 || at + 12 > segment.size())
        return 0;
    const auto* count = reinterpret_cast<const unsigned char*>(segment.constData() + at + 8);
    return std::uint32_t(count[0]) << 24 | std::uint32_t(count[1]) << 16 | std::uint32_t(count[2]) << 8 | count[3];
}

// A segment goes out with the append that completes its last packet: the
// encoder needs one frame to fill and one frame of look-ahead past a
// sample before the packet holding it comes out, and nothing more.
TEST(FMP4AACEncoderLatency, SegmentLeavesWithTheAppendThatEncodesItsLastSample)
{
    auto encoder = makeEncoder();
    encoder.start();
    // This handle shares the encoder's queue, so segments from later appends show up here. The
    // initialization segment is there right after start, before any input.
    const Channel<Segment> stream = encoder.segmentStream();
    ASSERT_EQ(test::runTask(stream.next())->kind, Segment::Kind::initialization);
    // Packets delivered so far; the container's timeline starts with the
    // encoder's priming frame, which carries no input sample.
    std::int64_t packets = 0;
    int media = 0;
    for (std::int64_t done = 0; done < 5 * std::int64_t(rate); done += aacFrame) {
        test::runTask(encoder.append(toneBuffer(done, aacFrame)));
        while (stream.bufferedCount() > 0) {
            const auto segment = test::runTask(stream.next());
            ASSERT_TRUE(segment);
            SCOPED_TRACE(media);
            ASSERT_EQ(segment->kind, Segment::Kind::media);
            // Each segment still ends with the first packet that completes
            // its second.
            const std::uint32_t count = trunSampleCount(segment->data);
            EXPECT_EQ(count, std::uint32_t(std::ceil(rate / aacFrame)));
            packets += count;
            // The first 47 packets hold 48128 samples, of which 1024 are priming, so the last
            // input sample is 47103. Two packets of delay then allow a frame count of at most
            // 49152, reached by the 48th append.
            const std::int64_t lastInputSample = packets * aacFrame - aacFrame - 1;
            EXPECT_LE(encoder.framePTS() - 1 - lastInputSample, 2 * aacFrame);
            ++media;
        }
    }
    // The loop makes 235 appends. By the same sum a fifth segment may need the 236th, so only four
    // can be demanded.
    EXPECT_GE(media, 4);
    test::runTask(encoder.finish());
}

// FFmpeg's own lines (the AAC encoder's statistics at every close among
// them) go to the audio log, never to the process's standard error.
TEST(FMP4AACEncoderLog, EncodingAndClosingWriteNothingToStandardError)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("stderr.txt"));
    // Text buffered earlier is pushed out before the switch, so it does not land in the file and
    // fail the test.
    std::fflush(stderr);
    const int saved = ::dup(STDERR_FILENO);
    ASSERT_GE(saved, 0);
    const int file = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(file, 0);
    ::dup2(file, STDERR_FILENO);
    ::close(file);
    // encodeTone destroys its encoder before it returns, so closing the codec falls within the
    // redirected stretch. No fatal assertion may stand here: its return would leave standard error
    // pointing at the file.
    const auto segments = encodeTone(2 * std::int64_t(rate));
    std::fflush(stderr);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    EXPECT_GE(segments.size(), 3u);
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), QByteArray());
}

TEST(FMP4AACEncoderRegrouping, BuffersOfAnySizeLoseAndRepeatNoSample)
{
    // 2.5 s in awkward buffer sizes; the muxed track must hold the priming
    // frame plus exactly the input, and decode to the input waveform. At
    // 3 kHz one sample out of place turns the phase by 0.4 rad.
    const std::int64_t frames = 120000;
    const double frequency = 3000.0;
    const auto segments = encodeTone(frames, {960, 1, 1023, 1025, 4096, 333}, frequency);
    QTemporaryDir dir;
    const QString path = writeFile(dir, QStringLiteral("odd.mp4"), concatenated(segments));
    const QJsonObject stream = ffprobe(path)[QStringLiteral("streams")].toArray()[0].toObject();
    // The track must be 121024 long. The input does not fill its last packet, so counting the
    // padding would give 119 × 1024 = 121856.
    EXPECT_EQ(stream[QStringLiteral("duration_ts")].toInteger(), frames + aacFrame);

    const auto samples = decode(path);
    ASSERT_GE(samples.size(), std::size_t(frames + aacFrame));
    double error = 0;
    double signal = 0;
    // Both ends are skipped by 0.1 s. Decoded samples lag the input by the priming frame, hence
    // the shift below. One sample out of place would give a ratio of about (2 sin(0.393 / 2))² =
    // 0.15, far over the limit of 0.02.
    for (std::int64_t i = 4800; i < frames - 4800; ++i) {
        const double expected = toneSample(i, frequency);
        const double got = samples[std::size_t(i + aacFrame)];
        error += (got - expected) * (got - expected);
        signal += expected * expected;
    }
    // A sample lost or repeated anywhere shifts the phase of all that follows
    // and the error becomes a good part of the signal; the codec alone stays
    // far below.
    EXPECT_LT(error / signal, 0.02) << error / signal;
}

TEST(FMP4AACEncoderChannels, StereoTakesInterleavedAndPlanarBuffers)
{
    FMP4AACEncoder encoder(rate, 2, 128000, std::chrono::seconds(1));
    encoder.start();
    const std::uint32_t frames = 4800;
    // The layout changes between buffers of one stream, so the encoder has to look at each
    // buffer's format and not only at the first.
    for (const bool interleaved : {true, false, true}) {
        PCMBuffer buffer({PCMFormat::SampleType::float32, rate, 2, interleaved}, frames);
        buffer.setFrameLength(frames);
        for (std::uint32_t i = 0; i < frames; ++i) {
            // framePTS moves only on append, so it stays fixed while a buffer is filled and both
            // tones run on without a jump: the buffers start at 0, 4800 and 9600.
            const float left = toneSample(encoder.framePTS() + i);
            const float right = toneSample(encoder.framePTS() + i, 1000.0);
            if (interleaved) {
                auto* samples = reinterpret_cast<float*>(buffer.bufferData(0));
                samples[2 * i] = left;
                samples[2 * i + 1] = right;
            } else {
                buffer.floatChannelData(0)[i] = left;
                buffer.floatChannelData(1)[i] = right;
            }
        }
        test::runTask(encoder.append(buffer));
    }
    test::runTask(encoder.finish());

    QTemporaryDir dir;
    const QString path = writeFile(dir, QStringLiteral("stereo.mp4"), concatenated(drain(encoder.segmentStream())));
    const QJsonObject stream = ffprobe(path)[QStringLiteral("streams")].toArray()[0].toObject();
    EXPECT_EQ(stream[QStringLiteral("channels")].toInt(), 2);
    EXPECT_EQ(stream[QStringLiteral("duration_ts")].toInteger(), 3 * frames + aacFrame);
    // Each channel keeps its own tone through both layouts.
    const auto left = decode(path, QStringLiteral("pan=mono|c0=c0"));
    const auto right = decode(path, QStringLiteral("pan=mono|c0=c1"));
    ASSERT_GE(left.size(), std::size_t(3 * frames));
    ASSERT_GE(right.size(), std::size_t(3 * frames));
    // Swapped or mixed channels would show here. Two packets are skipped to get past the priming
    // frame and the start of the tone.
    EXPECT_NEAR(dominantFrequency(left, 2 * aacFrame, 3 * frames), 440.0, 1.0);
    EXPECT_NEAR(dominantFrequency(right, 2 * aacFrame, 3 * frames), 1000.0, 1.0);
}

} // namespace
} // namespace orvane

// What the transcript view computes between two frames over a two-hour
// transcript of 5,000 segments: taking the segments, one keystroke in the
// search field (the matches and every row's state again), one step to the
// next match and one playback tick that moves the active segment. The goal is
// each well inside one frame (16 ms at 60 Hz), so that typing and playing
// stay smooth; the list itself builds only the rows on screen.
//   TranscriptViewBench
#include "NoteDetail/TranscriptView.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

using namespace orvane;

constexpr int segmentCount = 5000;

const QList<TranscriptSegment>& longTranscript()
{
    static const QList<TranscriptSegment> segments = [] {
        const QStringList words{u"budsjettet"_s, u"fremdriften"_s, u"ærlig"_s, u"prosjektet"_s, u"møtet"_s, u"planen"_s};
        QList<TranscriptSegment> made;
        for (int i = 0; i < segmentCount; ++i) {
            const QString text = u"Innlegg %1 om %2, %3 og hva som skjer videre med %4."_s.arg(
                QString::number(i), words.at(i % 6), words.at((i + 1) % 6), words.at((i + 2) % 6));
            made.append({u"seg-%1"_s.arg(i), text, qint64(i) * 1440, qint64(i) * 1440 + 1400, u"spk_%1"_s.arg(i / 7 % 4)});
        }
        return made;
    }();
    return segments;
}

void BM_TakeSegments(benchmark::State& state)
{
    for (auto _ : state) {
        TranscriptView view;
        view.setSegments(longTranscript());
        benchmark::DoNotOptimize(view.rowModel().count());
    }
}

void BM_SearchKeystroke(benchmark::State& state)
{
    TranscriptView view;
    view.setSegments(longTranscript());
    const QStringList typed{u"æ"_s, u"ær"_s, u"ærl"_s, u"ærli"_s, u"ærlig"_s};
    qsizetype next = 0;
    for (auto _ : state) {
        view.setSearchQuery(typed.at(next++ % typed.size()));
        benchmark::DoNotOptimize(view.matches().size());
    }
}

void BM_StepMatch(benchmark::State& state)
{
    TranscriptView view;
    view.setSegments(longTranscript());
    view.setSearchQuery(u"ærlig"_s);
    for (auto _ : state)
        view.stepMatch(1);
}

void BM_PlaybackTick(benchmark::State& state)
{
    AudioPlayerModel player(double(segmentCount) * 1.44, [] { return QCoro::Task<QUrl>(); });
    TranscriptView view;
    view.setSegments(longTranscript());
    view.setPlayerModel(&player);
    double seconds = 0;
    for (auto _ : state) {
        // A quarter of a second on, as the player ticks; every sixth tick
        // moves the active segment.
        seconds = seconds > double(segmentCount) * 1.44 ? 0 : seconds + 0.25;
        player.seek(seconds);
        benchmark::DoNotOptimize(view.activeSegmentID());
    }
}

} // namespace

BENCHMARK(BM_TakeSegments)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchKeystroke)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StepMatch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlaybackTick)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// What the transcript view costs the main thread over a two-hour transcript
// of about 2,000 segments: taking the segments; one keystroke in the search
// field, until its matches (found off the main thread) are in the rows; the
// same keystroke with the list on screen, until the window has synced the
// frame that shows them (the rows on screen rebound and laid out); one step
// to the next match; one playback tick that moves the active segment. Each
// iteration is timed in the main thread's CPU time, which the machine's
// other work does not stretch.
//
// The goals: a keystroke with its list update at most 8 ms, and each of the
// others within one frame (16 ms at 60 Hz), on the 95th percentile of the
// iterations; one line per goal at the end.
//   TranscriptViewBench              (QT_QPA_PLATFORM=offscreen, or on an X server)
#include "common/Verdict.h"

#include "NoteDetail/TranscriptView.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QNetworkAccessManager>
#include <QQuickView>
#include <QTimer>
#include <QtQml/QQmlExtensionPlugin>

#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

Q_IMPORT_QML_PLUGIN(OrvaneDesignPlugin)
Q_IMPORT_QML_PLUGIN(Orvane_NoteDetailPlugin)

using namespace Qt::StringLiterals;

namespace {

using namespace orvane;

// Two hours of speech in turns of about 3.6 s each.
constexpr int segmentCount = 2000;
constexpr qint64 segmentMs = 3600;

const QList<TranscriptSegment>& longTranscript()
{
    static const QList<TranscriptSegment> segments = [] {
        const QStringList words{u"budsjettet"_s, u"fremdriften"_s, u"ærlig"_s, u"prosjektet"_s, u"møtet"_s, u"planen"_s};
        QList<TranscriptSegment> made;
        for (int i = 0; i < segmentCount; ++i) {
            const QString text = u"Innlegg %1 om %2, %3 og hva som skjer videre med %4."_s.arg(
                QString::number(i), words.at(i % 6), words.at((i + 1) % 6), words.at((i + 2) % 6));
            made.append({u"seg-%1"_s.arg(i), text, qint64(i) * segmentMs, qint64(i) * segmentMs + segmentMs - 40,
                         u"spk_%1"_s.arg(i / 7 % 4)});
        }
        return made;
    }();
    return segments;
}

const QStringList& typed()
{
    static const QStringList keystrokes{u"æ"_s, u"ær"_s, u"ærl"_s, u"ærli"_s, u"ærlig"_s, u"ærli"_s, u"ærl"_s, u"ær"_s};
    return keystrokes;
}

// Every iteration's time in milliseconds, by benchmark.
std::map<std::string, std::vector<double>>& iterations()
{
    static std::map<std::string, std::vector<double>> all;
    return all;
}

double mainThreadMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// A work that returns a time ends its measure there (the main thread's CPU
// time, in milliseconds) rather than when it returns.
template <class Work>
void timeEach(benchmark::State& state, const std::string& name, Work work)
{
    auto& times = iterations()[name];
    for (auto _ : state) {
        const double before = mainThreadMs();
        double after = 0;
        if constexpr (std::is_same_v<std::invoke_result_t<Work>, double>)
            after = work();
        else {
            work();
            after = mainThreadMs();
        }
        const double ms = after - before;
        times.push_back(ms);
        state.SetIterationTime(ms / 1000);
    }
}

// Runs the event loop until the view has taken the matches of the last
// query (or two seconds have passed).
bool waitForMatches(TranscriptView& view)
{
    if (!view.searching())
        return true;
    QEventLoop loop;
    QObject::connect(&view, &TranscriptView::changed, &loop, [&] {
        if (!view.searching())
            loop.quit();
    });
    QTimer::singleShot(2000, &loop, &QEventLoop::quit);
    loop.exec();
    return !view.searching();
}

void BM_TakeSegments(benchmark::State& state)
{
    timeEach(state, "take_segments", [] {
        TranscriptView view;
        view.setSegments(longTranscript());
        benchmark::DoNotOptimize(view.rowModel().count());
    });
}

void BM_SearchKeystroke(benchmark::State& state)
{
    TranscriptView view;
    view.setSegments(longTranscript());
    qsizetype next = 0;
    bool lost = false;
    timeEach(state, "search_keystroke", [&] {
        view.setSearchQuery(typed().at(next++ % typed().size()));
        lost = !waitForMatches(view) || lost;
        benchmark::DoNotOptimize(view.matches().size());
    });
    if (lost)
        state.SkipWithError("a search never ended");
}

// The keystroke with the list on screen: timed until the window has synced
// the frame that shows it, which is the main thread's share of the frame.
void BM_SearchKeystrokeWithList(benchmark::State& state)
{
    TranscriptView view;
    view.setSegments(longTranscript());
    QQuickView window;
    window.setResizeMode(QQuickView::SizeRootObjectToView);
    window.setInitialProperties({{u"transcript"_s, QVariant::fromValue(&view)}});
    window.setSource(QUrl(u"qrc:/qt-project.org/imports/Orvane/NoteDetail/TranscriptViewList.qml"_s));
    if (window.status() != QQuickView::Ready) {
        state.SkipWithError("cannot load the transcript list");
        return;
    }
    window.resize(420, 720);
    window.show();
    QEventLoop loop;
    bool synced = false;
    double syncedAt = 0;
    // The frame that counts is the first synced once the matches are in.
    // The main thread's share of it ends there: a desktop's render loop
    // draws it on its own thread, though the offscreen one draws it here.
    bool matched = true;
    QObject::connect(&view, &TranscriptView::changed, &loop, [&] { matched = matched || !view.searching(); });
    QObject::connect(&window, &QQuickWindow::afterSynchronizing, &loop, [&] {
        if (!matched)
            return;
        syncedAt = mainThreadMs();
        synced = true;
        loop.quit();
    });
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    const auto waitForSync = [&] {
        if (synced)
            return true;
        limit.start(2000);
        loop.exec();
        limit.stop();
        return synced;
    };
    // The first frames build the rows on screen.
    for (int i = 0; i < 3; ++i) {
        synced = false;
        window.update();
        waitForSync();
    }
    qsizetype next = 0;
    bool lost = false;
    timeEach(state, "search_keystroke_with_list", [&] {
        synced = false;
        matched = false;
        view.setSearchQuery(typed().at(next++ % typed().size()));
        lost = !waitForSync() || lost;
        return lost ? mainThreadMs() : syncedAt;
    });
    if (lost)
        state.SkipWithError("a keystroke brought no frame");
}

void BM_StepMatch(benchmark::State& state)
{
    TranscriptView view;
    view.setSegments(longTranscript());
    view.setSearchQuery(u"ærlig"_s);
    if (!waitForMatches(view) || view.matches().isEmpty()) {
        state.SkipWithError("no matches to step through");
        return;
    }
    timeEach(state, "step_match", [&] { view.stepMatch(1); });
}

void BM_PlaybackTick(benchmark::State& state)
{
    const double length = double(segmentCount) * double(segmentMs) / 1000;
    QNetworkAccessManager network;
    AudioPlayerModel player(length, [] { return QCoro::Task<QUrl>(); }, network);
    TranscriptView view;
    view.setSegments(longTranscript());
    view.setPlayerModel(&player);
    double seconds = 0;
    timeEach(state, "playback_tick", [&] {
        // A quarter of a second on, as the player ticks; about every
        // fourteenth tick moves the active segment.
        seconds = seconds > length ? 0 : seconds + 0.25;
        player.seek(seconds);
        benchmark::DoNotOptimize(view.activeSegmentID());
    });
}

double percentile95(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, std::size_t(0.95 * double(values.size() - 1) + 0.5))];
}

} // namespace

BENCHMARK(BM_TakeSegments)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchKeystroke)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchKeystrokeWithList)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(BM_StepMatch)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlaybackTick)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    struct GoalOf {
        const char* benchmark;
        double ms;
    };
    bool allMet = true;
    for (const GoalOf& goal : {GoalOf{"take_segments", 16}, GoalOf{"search_keystroke", 8},
                               GoalOf{"search_keystroke_with_list", 8}, GoalOf{"step_match", 16}, GoalOf{"playback_tick", 16}}) {
        const auto found = iterations().find(goal.benchmark);
        if (found == iterations().end() || found->second.empty())
            continue;
        allMet = bench::printVerdict(std::string("transcript.") + goal.benchmark + "_p95_ms", percentile95(found->second),
                                     bench::Goal::atMost, goal.ms, 2) &&
                 allMet;
    }
    return allMet ? 0 : 1;
}

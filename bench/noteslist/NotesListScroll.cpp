// Opens the notes list on a cached history of 5,000 sessions and scrolls it
// from top to bottom, then does the same with the same rows in a plain
// ListView over a plain model. Reports the time from loading the view to its
// first frame and the frame times of the scroll (median, p95, max); the goal
// is the notes list within 1.5× of the plain baseline.
//
// The first frame is timed twice: when it was swapped (on the render thread,
// what the user sees) and when the main thread could first react to that
// (later while it is busy, with the list's page fetches say). Each list is
// opened several times and the medians reported, the first opening of the
// notes list (the first of its types built in the process) apart.
//
// As in the application, every window comes from one QML engine, and the
// views are compiled before the first is opened: the application compiles its
// windows as it starts, and opening one only builds it.
//
// With --first, only one list is opened, as the first window of the process:
// run it for each list, several times, to compare the windows a fresh
// application opens.
//
//   NotesListScroll [--step 40] [--openings 5] [--first notes|plain]   (QT_QPA_PLATFORM=xcb inside the test session)
#include "NotesList/NotesHistoryModel.h"
#include "NotesList/SessionListPane.h"
#include "NotesList/SessionRows.h"

#include "SignedInApp.h"
#include "common/Verdict.h"
#include "support/RunTask.h"

#include "OrvaneDesign/Tokens/OrvaneDesign.h"

#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QStringListModel>
#include <QtQml/QQmlExtensionPlugin>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <vector>

Q_IMPORT_QML_PLUGIN(OrvaneDesignPlugin)
Q_IMPORT_QML_PLUGIN(Orvane_SharingPlugin)
Q_IMPORT_QML_PLUGIN(Orvane_NotesListPlugin)

using namespace orvane;
using namespace orvane::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

constexpr int sessionCount = 5000;

struct Run {
    // The first frame swapped, and the main thread's first chance to see it.
    double firstPaintMs = 0;
    double firstSeenMs = 0;
    std::vector<double> frameMs;
    int rows = 0;
};

double percentile(std::vector<double> values, double fraction)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const auto at = std::size_t(fraction * double(values.size() - 1) + 0.5);
    return values[std::min(at, values.size() - 1)];
}

// Loads and shows the view, times its first frame, then moves the list by `step`
// pixels after each frame until its end, timing each frame to the next. With
// no step, only the first frame is timed. The view is hidden once `settled`.
Run measure(
    QQuickView& view, const QUrl& source, const QString& listName, const std::function<bool()>& ready, double step,
    const std::function<bool()>& settled = [] { return true; })
{
    Run run;
    QElapsedTimer clock;
    bool painted = false;
    std::atomic<qint64> swappedAt{-1};
    const QMetaObject::Connection swapped = QObject::connect(
        &view, &QQuickWindow::frameSwapped, &view,
        [&] {
            qint64 none = -1;
            swappedAt.compare_exchange_strong(none, clock.nsecsElapsed());
        },
        Qt::DirectConnection);
    const QMetaObject::Connection first = QObject::connect(&view, &QQuickWindow::frameSwapped, &view, [&] {
        if (!painted)
            run.firstSeenMs = double(clock.nsecsElapsed()) / 1e6;
        painted = true;
    });
    view.resize(1100, 760);
    clock.start();
    view.setSource(source);
    view.show();
    if (!waitUntil([&] { return painted && ready(); }, 120s)) {
        std::fprintf(stderr, "%s never became ready\n", qPrintable(listName));
        return run;
    }
    QObject::disconnect(first);
    QObject::disconnect(swapped);
    run.firstPaintMs = double(swappedAt.load()) / 1e6;
    QQuickItem* list = view.contentItem()->findChild<QQuickItem*>(listName);
    if (!list) {
        std::fprintf(stderr, "no %s\n", qPrintable(listName));
        return run;
    }
    if (step <= 0) {
        run.rows = list->property("count").toInt();
        waitUntil(settled, 120s);
        view.hide();
        return run;
    }
    // Let the first frame's work settle before scrolling.
    waitUntil([] { return false; }, 500ms);

    bool atEnd = false;
    QElapsedTimer frame;
    const QMetaObject::Connection each = QObject::connect(&view, &QQuickWindow::frameSwapped, &view, [&] {
        if (frame.isValid())
            run.frameMs.push_back(double(frame.nsecsElapsed()) / 1e6);
        if (list->property("atYEnd").toBool()) {
            atEnd = true;
            return;
        }
        frame.start();
        list->setProperty("contentY", list->property("contentY").toDouble() + step);
        view.update();
    });
    view.update();
    waitUntil([&] { return atEnd; }, 600s);
    QObject::disconnect(each);
    run.rows = list->property("count").toInt();
    waitUntil(settled, 120s);
    view.hide();
    return run;
}

double median(const std::vector<Run>& runs, double Run::*field)
{
    std::vector<double> values;
    for (const Run& run : runs)
        values.push_back(run.*field);
    return percentile(values, 0.5);
}

// The medians of the first frames of several openings, beside the scroll of the first.
Run openings(const Run& scrolled, const std::vector<Run>& again)
{
    Run run = scrolled;
    std::vector<Run> all = again;
    all.push_back(scrolled);
    run.firstPaintMs = median(all, &Run::firstPaintMs);
    run.firstSeenMs = median(all, &Run::firstSeenMs);
    return run;
}

// The rows' model as a page is appended: the shown rows and one more page
// handed in as one list, the way the list applies each page. Milliseconds
// for the last page of the history.
double lastPageAppendMs(const QList<QJsonObject>& cached)
{
    QList<SessionListItem> all;
    for (const QJsonObject& row : cached)
        all.append(SessionListItem::fromJson(row));
    SessionRowsModel rows;
    rows.replace(all.first(all.size() - 100));
    QElapsedTimer clock;
    clock.start();
    rows.replace(all);
    return double(clock.nsecsElapsed()) / 1e6;
}

void report(const char* name, const Run& run)
{
    std::printf("| %-26s | %5d | %8.1f | %8.1f | %6zu | %7.2f | %7.2f | %7.2f |\n", name, run.rows, run.firstPaintMs,
                run.firstSeenMs, run.frameMs.size(), percentile(run.frameMs, 0.5), percentile(run.frameMs, 0.95),
                run.frameMs.empty() ? 0.0 : *std::max_element(run.frameMs.begin(), run.frameMs.end()));
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication application(argc, argv);
    QCommandLineParser parser;
    parser.addOption({u"step"_s, u"Pixels scrolled per frame."_s, u"pixels"_s, u"40"_s});
    parser.addOption({u"openings"_s, u"How often each list is opened for its first frame."_s, u"count"_s, u"5"_s});
    parser.addOption({u"first"_s, u"Opens only this list (notes or plain), as the process's first window."_s, u"list"_s});
    parser.addHelpOption();
    parser.process(application);
    const double step = std::max(1.0, parser.value(u"step"_s).toDouble());
    const int openingCount = std::max(1, parser.value(u"openings"_s).toInt());
    OrvaneDesign::registerFonts();

    const QString createdAt = u"2025-11-03T09:00:00Z"_s;
    SignedInApp app;
    const QStringList ids =
        app.plantSessions(sessionCount, u"Møte"_s,
                          QJsonObject{{u"created_at"_s, createdAt}, {u"presentation"_s, QJsonObject{{u"state"_s, u"ready"_s}}}});

    // The history as the last visit left it in the organisation cache.
    NotesHistoryModel notes(app.model());
    QList<QJsonObject> cached;
    QStringList titles;
    for (qsizetype i = 0; i < ids.size(); ++i) {
        const QString title = u"Møte %1"_s.arg(i + 1);
        titles.append(title);
        cached.append(QJsonObject{{u"id"_s, ids.at(i)},
                                  {u"title"_s, title},
                                  {u"status"_s, u"active"_s},
                                  {u"notes"_s, QJsonArray{}},
                                  {u"created_at"_s, createdAt},
                                  {u"presentation"_s, QJsonObject{{u"state"_s, u"ready"_s}}}});
    }
    app.model().sessionsStore()->database()->replaceSessions(cached, notes.sessionScope().cacheKey());

    QQmlEngine engine;
    const QUrl notesPane(u"qrc:/qt-project.org/imports/Orvane/NotesList/NotesHistoryPane.qml"_s);
    const QUrl plainRows(u"qrc:/bench/PlainRows.qml"_s);
    // Kept for the engine's whole life, like the application's own windows.
    std::vector<std::unique_ptr<QQmlComponent>> compiled;
    for (const QUrl& url : {notesPane, plainRows}) {
        compiled.push_back(std::make_unique<QQmlComponent>(&engine, url, QQmlComponent::PreferSynchronous));
        if (!compiled.back()->isReady()) {
            std::fprintf(stderr, "%s\n", qPrintable(compiled.back()->errorString()));
            return 1;
        }
    }

    // The pane over a notes model of its own, seeded from the cache as it opens.
    const auto openNotes = [&app, &cached, &engine, &notesPane](double scrollStep) {
        NotesHistoryModel opened(app.model());
        app.model().sessionsStore()->database()->replaceSessions(cached, opened.sessionScope().cacheKey());
        QQuickView view(&engine, nullptr);
        QQmlEngine::setObjectOwnership(&opened, QQmlEngine::CppOwnership);
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        view.setInitialProperties({{u"notes"_s, QVariant::fromValue(&opened)}});
        // Closed only once its page fetches have ended: a late first page
        // would otherwise rewrite the cache under the next opening.
        return measure(
            view, notesPane, u"notesList"_s, [&opened] { return opened.rows()->rowCount() == sessionCount; }, scrollStep,
            [&opened] { return opened.hasLoaded() && !opened.isLoading(); });
    };
    const auto openPlain = [&titles, &engine, &plainRows](double scrollStep) {
        QStringListModel rows(titles);
        QQuickView view(&engine, nullptr);
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        view.setInitialProperties({{u"rows"_s, QVariant::fromValue(static_cast<QObject*>(&rows))}});
        return measure(
            view, plainRows, u"plainList"_s, [&] { return rows.rowCount() == sessionCount; }, scrollStep);
    };
    // The first window of a fresh process, which pays for the scene graph, the
    // fonts and its own kinds of drawing as the application's first window does.
    if (const QString first = parser.value(u"first"_s); !first.isEmpty()) {
        const Run run = first == u"plain"_s ? openPlain(0) : openNotes(0);
        std::printf("first window of the process: %s, %d rows, first paint %.1f ms, seen %.1f ms\n", qPrintable(first), run.rows,
                    run.firstPaintMs, run.firstSeenMs);
        return 0;
    }

    // The first window of the process pays for the scene graph and the fonts;
    // neither run should carry that.
    {
        QStringListModel none;
        QQuickView view(&engine, nullptr);
        view.setInitialProperties({{u"rows"_s, QVariant::fromValue(static_cast<QObject*>(&none))}});
        view.setSource(plainRows);
        bool painted = false;
        QObject::connect(&view, &QQuickWindow::frameSwapped, &view, [&painted] { painted = true; });
        view.show();
        waitUntil([&painted] { return painted; }, 30s);
    }

    // What the list does before its first frame: the cached rows read,
    // decoded, and handed to its model.
    {
        QElapsedTimer clock;
        clock.start();
        const std::optional<QList<QByteArray>> payloads =
            app.model().sessionsStore()->cachedSessionPayloads(notes.sessionScope());
        const double readMs = double(clock.nsecsElapsed()) / 1e6;
        const std::optional<QList<SessionListItem>> items = SessionListPane::cachedRows(payloads);
        const double decodeMs = double(clock.nsecsElapsed()) / 1e6 - readMs;
        SessionRowsModel model;
        model.replace(items.value_or(QList<SessionListItem>{}));
        std::printf("seeding from the cache: read %.1f ms, decode %.1f ms, model %.1f ms\n", readMs, decodeMs,
                    double(clock.nsecsElapsed()) / 1e6 - readMs - decodeMs);
    }

    const Run notesRun = openNotes(step);
    // Opened again in the same process: what each opening costs once the
    // list's modules are loaded. Only its first paint is taken.
    std::vector<Run> notesAgain;
    for (int i = 0; i < openingCount; ++i)
        notesAgain.push_back(openNotes(0));

    const Run plainScrolled = openPlain(step);
    std::vector<Run> plainAgain;
    for (int i = 1; i < openingCount; ++i)
        plainAgain.push_back(openPlain(0));
    const Run plainRun = openings(plainScrolled, plainAgain);
    Run againRun = openings(notesAgain.back(), std::vector<Run>(notesAgain.begin(), notesAgain.end() - 1));

    std::printf("first frames: median of %d openings each, the notes list's first opening apart\n", openingCount);
    std::printf("| list                       |  rows | paint ms |  seen ms | frames | med ms  | p95 ms  | max ms  |\n");
    std::printf("|----------------------------|-------|----------|----------|--------|---------|---------|---------|\n");
    report("notes list, first opening", notesRun);
    report("notes list, again", againRun);
    report("plain ListView", plainRun);
    const double medianFrame = percentile(notesRun.frameMs, 0.5) / std::max(1e-9, percentile(plainRun.frameMs, 0.5));
    const double p95 = percentile(notesRun.frameMs, 0.95) / std::max(1e-9, percentile(plainRun.frameMs, 0.95));
    // The notes list's first opening draws kinds of things new to the process,
    // which the plain list's openings found drawn before: --first compares
    // the two as the first windows of fresh processes.
    const double firstPaint = againRun.firstPaintMs / std::max(1e-9, plainRun.firstPaintMs);
    bench::printVerdict("noteslist.first_paint_again_vs_plain", firstPaint, bench::Goal::atMost, 1.5, 2);
    bench::printVerdict("noteslist.median_frame_vs_plain", medianFrame, bench::Goal::atMost, 1.5, 2);
    bench::printVerdict("noteslist.p95_frame_vs_plain", p95, bench::Goal::atMost, 1.5, 2);
    std::printf("appending the last page of 100 to %lld rows: %.1f ms\n", qlonglong(cached.size() - 100),
                lastPageAppendMs(cached));
    return 0;
}

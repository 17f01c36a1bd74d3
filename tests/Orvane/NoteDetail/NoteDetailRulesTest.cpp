/*
 * Checks the rules behind the note detail view through its models and rendered text, without
 * drawing anything. Most tests walk a table of cases, with a trace that names the row when a check
 * fails. Delays run on manual clocks that the test advances, so both sides of a limit can be
 * checked exactly. The header tests set the rig's fields, build a pane from its services and a
 * session made from JSON, and then read the badge, file name or copy state from that pane.
 */
#include "NoteDetail/AudioDownload.h"
#include "NoteDetail/AudioPlayerBar.h"
#include "NoteDetail/CitedNoteDocument.h"
#include "NoteDetail/DelayedProgress.h"
#include "NoteDetail/NoteDetailPane.h"
#include "Markdown/NoteMarkdownHtml.h"

#include "NoteDetailRig.h"
#include "support/ScopedTimeZone.h"

#include <QClipboard>
#include <QGuiApplication>

#include <gtest/gtest.h>

#include <array>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace orvane {
namespace {

// The five colours all differ, so the colour found in the output tells which role it came from:
// #111111 is the text's, #0066cc the links'.
NoteMarkdownHtml::Theme theme()
{
    return {QColor(u"#111111"_s), QColor(u"#0066cc"_s), QColor(u"#666666"_s), QColor(u"#eeeeee"_s), QColor(u"#cccccc"_s), false};
}

TEST(NoteMarkdownHtml, KeepsOnlySafeLinksAndDrawsTheExtensions)
{
    struct Case {
        const char* markdown;
        QString present;
        QString absent;
    };
    const std::array cases{
        Case{"[web](https://orvane.example/a)", u"href=\"https://orvane.example/a\""_s, {}},
        Case{"[mail](mailto:kari@orvane.example)", u"href=\"mailto:kari@orvane.example\""_s, {}},
        Case{"[fil](file:///etc/passwd)", u"fil"_s, u"href"_s},
        Case{"[js](javascript:alert(1))", u"js"_s, u"href"_s},
        Case{"[egen](orvane://session/1)", u"egen"_s, u"href"_s},
        Case{"![bilde](https://orvane.example/x.png)", u"bilde"_s, u"<img"_s},
        Case{"tekst <b onclick=\"x()\">fet</b>", u"tekst"_s, u"onclick"_s},
        Case{"[**¹**](kilde://0)", u"href=\"orvane-cite:0\""_s, u"kilde"_s},
        Case{"| a | b |\n|---|---|\n| 1 | 2 |", u"<td>1</td>"_s, {}},
        Case{"- [x] ferdig\n- [ ] igjen", u"\u2611"_s, u"<input"_s},
        Case{"~~borte~~", u"<del>borte</del>"_s, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.markdown);
        const QString html = NoteMarkdownHtml::render(QString::fromUtf8(c.markdown), theme());
        EXPECT_TRUE(html.contains(c.present)) << html.toStdString();
        // Rows with nothing to exclude must skip this check: every string contains the empty one,
        // so it would fail.
        if (!c.absent.isEmpty()) {
            EXPECT_FALSE(html.contains(c.absent)) << html.toStdString();
        }
    }
}

// The same link is rendered twice with only the flag changed, so the second check proves that the
// ordinary colour is still used without it.
TEST(NoteMarkdownHtml, QuietLinksTakeTheTextColour)
{
    NoteMarkdownHtml::Theme quiet = theme();
    quiet.quietLinks = true;
    EXPECT_TRUE(NoteMarkdownHtml::render(u"[a](https://x.example)"_s, quiet).contains(u"a { color: #111111"_s));
    EXPECT_TRUE(NoteMarkdownHtml::render(u"[a](https://x.example)"_s, theme()).contains(u"a { color: #0066cc"_s));
}

// Loads the cited note and replaces the two ways out of the document: opened addresses go into a
// list instead of to the desktop, and transcript requests are counted. The resolver reads
// withTranscript when it is called, so a test may still change it after construction.
class CitedNoteDocumentTest : public testing::Test {
protected:
    // nullopt means that there is no transcript, which is not the same as a transcript with no
    // segments.
    static QCoro::Task<std::optional<QList<TranscriptSegment>>> segmentsOf(bool withTranscript)
    {
        if (!withTranscript)
            co_return std::nullopt;
        QList<TranscriptSegment> segments;
        for (const QJsonValue segment : test::transcriptJson())
            segments.append(TranscriptSegment::fromJson(segment));
        co_return segments;
    }

    CitedNoteDocumentTest()
    {
        QList<NoteCitationMeta> metadata;
        for (const QJsonValue entry : test::citedMetadata())
            metadata.append(NoteCitationMeta::fromJson(entry));
        // Citation links are numbered from zero in the order of the note: orvane-cite:0 is the
        // transcript quote and orvane-cite:1 the PDF page.
        document.setNote(test::citedMarkdown, metadata);
        document.setLinkOpener([this](const QUrl& url) { opened.append(url); });
        document.setResolveSegments([this] {
            ++resolutions;
            return segmentsOf(withTranscript);
        });
    }

    CitedNoteDocument document;
    QList<QUrl> opened;
    int resolutions = 0;
    bool withTranscript = true;
};

TEST_F(CitedNoteDocumentTest, ACitationOpensItsQuoteAtTheClickAndJumpsAfterClosing)
{
    ASSERT_TRUE(document.html().contains(u"orvane-cite:0"_s));
    // The link carries no position, so the press must come before it. Here (40, 30) lies inside
    // the 400 by 300 area and becomes the one-by-one anchor checked below.
    document.pressed(40, 30, 400, 300);
    document.activateLink(u"orvane-cite:0"_s);
    // The segments come from a coroutine, so the test waits for the popover instead of expecting
    // it at once.
    ASSERT_TRUE(test::waitUntil([&] { return document.popoverOpen(); }));
    EXPECT_EQ(document.popoverQuoteText(), u"Budsjettet for neste år er vedtatt."_s);
    EXPECT_EQ(document.popoverSpeakerName(), u"Taler B"_s);
    EXPECT_TRUE(document.popoverSourceLabel().startsWith(u"TRANSKRIPSJON"_s));
    EXPECT_EQ(document.popoverAnchor(), QRectF(40, 30, 1, 1));
    EXPECT_TRUE(document.popoverCanJump());

    QStringList jumps;
    bool closedFirst = false;
    // The popover's state is noted while the signal is being delivered. A check after jump() would
    // find it closed in either order and could not prove that closing comes first.
    QObject::connect(&document, &CitedNoteDocument::jumpRequested, [&](const QString& id) {
        jumps.append(id);
        closedFirst = !document.popoverOpen();
    });
    document.jump();
    EXPECT_EQ(jumps, QStringList{u"seg-2"_s});
    EXPECT_TRUE(closedFirst);
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(CitedNoteDocumentTest, WithoutTranscriptAPageCitationShowsItsLabelOnly)
{
    withTranscript = false;
    document.pressed(500, 30, 400, 300); // outside: the popover points at the centre
    document.activateLink(u"orvane-cite:1"_s);
    ASSERT_TRUE(test::waitUntil([&] { return document.popoverOpen(); }));
    // This label needs only the metadata: page_number 3 and vedlegg.pdf, in capitals.
    EXPECT_EQ(document.popoverSourceLabel(), u"S. 3 I VEDLEGG.PDF"_s);
    EXPECT_EQ(document.popoverQuoteText(), QString());
    EXPECT_FALSE(document.popoverCanJump());
    // The press at x 500 is beyond the width of 400, so no click point is kept and the anchor
    // stays empty.
    EXPECT_TRUE(document.popoverAnchor().isEmpty());
}

TEST_F(CitedNoteDocumentTest, OnlySafeAddressesReachTheDesktop)
{
    // The first three have schemes that must not be opened. The last has the right form, but the
    // note has only citations 0 and 1, so it must be ignored without asking for the transcript;
    // hence the count of zero below.
    for (const QString& link : {u"file:///etc/passwd"_s, u"javascript:alert(1)"_s, u"orvane://x"_s, u"orvane-cite:9"_s})
        document.activateLink(link);
    document.activateLink(u"https://orvane.example/info"_s);
    EXPECT_EQ(opened, QList<QUrl>{QUrl(u"https://orvane.example/info"_s)});
    EXPECT_FALSE(document.popoverOpen());
    EXPECT_EQ(resolutions, 0);
}

TEST(DelayedProgress, ShowsOnlyAfterItsDelay)
{
    ManualClock clock;
    // The clock is set for the class, not for one object, so it has to be in place before the
    // first progress is started.
    DelayedProgress::useClock(&clock);
    {
        DelayedProgress progress;
        progress.start();
        // Pins the delay to 400 ms from both sides: hidden at 399, shown one millisecond later.
        clock.advance(399ms);
        EXPECT_FALSE(progress.shown());
        clock.advance(1ms);
        EXPECT_TRUE(progress.shown());
    }
    {
        // Gone before its delay: the wait ends without touching it.
        auto progress = std::make_unique<DelayedProgress>();
        progress->start();
        progress.reset();
        // One second is well past the delay, and processEvents delivers what the advance may have
        // queued. A wait that still used the destroyed object would do so here.
        clock.advance(1s);
        QCoreApplication::processEvents();
    }
    // The clock is local to this test and the class would keep pointing at it, so it is let go
    // before it is destroyed.
    DelayedProgress::useClock(nullptr);
}

TEST(AudioPlayerBar, TimesAndRangeFollowTheLongerLength)
{
    struct Case {
        double durationSeconds;
        QString length;
        double upper;
    };
    // A length of 0 still gives an upper bound of 0.1, so the slider's range is never empty. 3725
    // seconds are 3600 + 120 + 5, shown as 1:02:05. 59.9 is cut to 00:59, not rounded up, while
    // the bound keeps the fraction.
    const std::array cases{Case{0, u"00:00"_s, 0.1}, Case{3725, u"1:02:05"_s, 3725}, Case{59.9, u"00:59"_s, 59.9}};
    QNetworkAccessManager network;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.durationSeconds);
        // The player is built with 0, so the length checked below can only come from the bar's own
        // argument.
        AudioPlayerModel player(0, [] { return test::readyURL(QUrl()); }, network);
        AudioPlayerBar bar(
            player, c.durationSeconds, [] { return test::readyURL(QUrl()); }, u"x"_s, network);
        EXPECT_EQ(bar.lengthText(), c.length);
        EXPECT_DOUBLE_EQ(bar.upperBound(), c.upper);
        EXPECT_EQ(bar.positionText(), u"00:00"_s);
    }
}

TEST(AudioPlayerBar, DraggingShowsTheThumbAndSeeksOnceOnRelease)
{
    QNetworkAccessManager network;
    AudioPlayerModel player(10, [] { return test::readyURL(QUrl()); }, network);
    AudioPlayerBar bar(
        player, 10, [] { return test::readyURL(QUrl()); }, u"x"_s, network);
    int moves = 0;
    QObject::connect(&player, &AudioPlayerModel::currentTimeChanged, [&] { ++moves; });
    bar.setScrubbing(true);
    bar.scrub(4.5);
    bar.scrub(7.2);
    // While dragging, the text follows the thumb, with 7.2 cut to 00:07, but the player stays at
    // 0.
    EXPECT_EQ(bar.positionText(), u"00:07"_s);
    EXPECT_EQ(player.currentTime(), 0.0);
    bar.setScrubbing(false);
    EXPECT_EQ(player.currentTime(), 7.2);
    // One change for the whole drag: 4.5 was passed on the way and never reached the player. This
    // is checked before the seek below, which may add to the count.
    EXPECT_EQ(moves, 1);

    // Pressing the thumb and letting go without moving it leaves the player there.
    player.seek(3.0);
    // A new drag must start from the player's 3.0. Were the 7.2 of the last drag kept, letting go
    // would send the player there.
    bar.setScrubbing(true);
    EXPECT_EQ(bar.positionText(), u"00:03"_s);
    bar.setScrubbing(false);
    EXPECT_EQ(player.currentTime(), 3.0);
}

TEST(AudioDownload, NamesTheFileAndTakesOnlyAudioAnswers)
{
    // Without an extension in the address the name ends in .m4a. Otherwise the extension comes
    // from the path alone, so ?sig=1 does not get into the name.
    EXPECT_EQ(AudioDownload::proposedFileName(u"Møte"_s, QUrl(u"https://a.example/x"_s)), u"Møte.m4a"_s);
    EXPECT_EQ(AudioDownload::proposedFileName(u"Møte"_s, QUrl(u"https://a.example/x.mp4?sig=1"_s)), u"Møte.mp4"_s);
    struct Case {
        int status;
        QString type;
        bool audio;
    };
    // Status and type must both fit: a 403 is refused even when it claims audio/mp4, and a 200 is
    // refused when it brings XML or HTML. A partial answer, 206, and the general
    // application/octet-stream are accepted.
    const std::array cases{Case{200, u"audio/mp4"_s, true},
                           Case{206, u"audio/x-m4a"_s, true},
                           Case{200, u"application/octet-stream"_s, true},
                           Case{403, u"audio/mp4"_s, false},
                           Case{200, u"application/xml"_s, false},
                           Case{200, u"text/html; charset=utf-8"_s, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type.toStdString() + " " + std::to_string(c.status));
        EXPECT_EQ(AudioDownload::isAudioAnswer(c.status, c.type), c.audio);
    }
}

class NoteDetailHeaderTest : public testing::Test {
protected:
    // The session is always s1 and its notes are n0, n1 and so on, which the tests rely on when
    // they name them. An empty state becomes a JSON null, and a title of nullopt leaves the key
    // out.
    SessionListItem session(const QString& state, int notes, const std::optional<QString>& title = u"Styremøte"_s) const
    {
        QJsonArray list;
        for (int i = 0; i < notes; ++i)
            list.append(QJsonObject{{u"id"_s, u"n%1"_s.arg(i)}, {u"status"_s, u"finalized"_s}});
        QJsonObject json{{u"id"_s, u"s1"_s},
                         {u"status"_s, u"completed"_s},
                         {u"notes"_s, list},
                         {u"presentation"_s, QJsonObject{{u"state"_s, state.isEmpty() ? QJsonValue() : QJsonValue(state)}}}};
        if (title)
            json.insert(u"title"_s, *title);
        return SessionListItem::fromJson(json);
    }

    test::NoteDetailRig rig;
};

TEST_F(NoteDetailHeaderTest, TheBadgeFollowsThisSessionsRecordingElseItsState)
{
    struct Case {
        const char* name;
        QString state;
        int notes;
        std::optional<QString> recording;
        RecordingStatus phase;
        std::optional<QString> label;
        QString symbol;
    };
    // The phase counts only when the recording session is s1. While s2 records, s1 falls back to
    // its own state, and ready with a note needs no badge; ready without notes reads Klar. While
    // stopping, the badge has a label but no symbol.
    const std::array cases{
        Case{"recording here", u"recording"_s, 0, u"s1"_s, RecordingStatus::recording, u"Tar opp"_s, u"record.circle.fill"_s},
        Case{"paused here", u"paused"_s, 0, u"s1"_s, RecordingStatus::paused, u"Pauset"_s, u"pause.fill"_s},
        Case{"stopping here", u"recording"_s, 0, u"s1"_s, RecordingStatus::finishing, u"Lagrer"_s, QString()},
        Case{"recording elsewhere", u"ready"_s, 1, u"s2"_s, RecordingStatus::recording, std::nullopt, QString()},
        Case{"ready without notes", u"ready"_s, 0, std::nullopt, RecordingStatus::idle, u"Klar"_s, u"checkmark.circle"_s},
        Case{"no state", QString(), 1, std::nullopt, RecordingStatus::idle, u"Ukjent"_s, u"questionmark.circle"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rig.recordingSessionID = c.recording;
        rig.recordingPhase = c.phase;
        NoteDetailPane pane(rig.services(), session(c.state, c.notes));
        const std::optional<StatusBadge> badge = pane.header()->statusBadge();
        // Fatal on purpose: the label is dereferenced below, which is valid only when the row
        // expects a badge as well.
        ASSERT_EQ(badge.has_value(), c.label.has_value());
        if (badge) {
            EXPECT_EQ(badge->label, *c.label);
            EXPECT_EQ(badge->symbol, c.symbol);
        }
    }
}

TEST_F(NoteDetailHeaderTest, AStopTheServerHasNotHeardOfReadsLagrerUntilTheServerMovesOn)
{
    struct Case {
        const char* name;
        QString state;
        std::optional<QString> stopped;
        QString label;
        QString symbol;
    };
    // A stop made here overrides the server only while it still says recording or paused. Once it
    // says transcribing, its state is shown again, and a stop of s2 leaves s1 alone.
    const std::array cases{
        Case{"stopped here, server still recording", u"recording"_s, u"s1"_s, u"Lagrer"_s, u"arrow.down.circle"_s},
        Case{"stopped here, server still paused", u"paused"_s, u"s1"_s, u"Lagrer"_s, u"arrow.down.circle"_s},
        Case{"stopped here, server transcribing", u"transcribing"_s, u"s1"_s, u"Skriver ut lyden"_s, u"waveform"_s},
        Case{"another session stopped here", u"recording"_s, u"s2"_s, u"Tar opp"_s, u"record.circle.fill"_s},
    };
    // No recording session is set, so this phase belongs to none and must not decide the badge;
    // the last row, which still reads Tar opp, depends on that.
    rig.recordingPhase = RecordingStatus::finishing;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rig.stoppedSessionID = c.stopped;
        NoteDetailPane pane(rig.services(), session(c.state, 0));
        const std::optional<StatusBadge> badge = pane.header()->statusBadge();
        ASSERT_TRUE(badge);
        EXPECT_EQ(badge->label, c.label);
        EXPECT_EQ(badge->symbol, c.symbol);
    }
}

TEST_F(NoteDetailHeaderTest, DateFileNameAndNoteSelection)
{
    // The text is in local time, so the zone is fixed: 13:07 UTC on 5 March is 14:07 in Oslo, one
    // hour ahead in winter.
    test::ScopedTimeZone zone("Europe/Oslo");
    EXPECT_EQ(NoteDetailHeader::sessionDetailDateText(u"2024-03-05T13:07:00Z"_s), u"5. mars 2024 kl. 14:07"_s);
    EXPECT_EQ(NoteDetailHeader::sessionDetailDateText(u"2024-03-05T13:07:00.123456Z"_s), u"5. mars 2024 kl. 14:07"_s);
    EXPECT_EQ(NoteDetailHeader::sessionDetailDateText(u"i går"_s), std::nullopt);
    EXPECT_EQ(NoteDetailHeader::sessionDetailDateText(std::nullopt), std::nullopt);

    // The title comes first. Without one, a session with notes is called Notat and one without
    // notes opptak.
    EXPECT_EQ(NoteDetailPane(rig.services(), session(u"ready"_s, 1)).suggestedFilename(), u"Styremøte"_s);
    EXPECT_EQ(NoteDetailPane(rig.services(), session(u"ready"_s, 1, std::nullopt)).suggestedFilename(), u"Notat"_s);
    EXPECT_EQ(NoteDetailPane(rig.services(), session(u"ready"_s, 0, std::nullopt)).suggestedFilename(), u"opptak"_s);

    const auto notes = [](std::initializer_list<const char*> statuses) {
        QList<SessionNoteItem> list;
        int i = 0;
        for (const char* status : statuses)
            list.append(
                SessionNoteItem::fromJson(QJsonObject{{u"id"_s, u"n%1"_s.arg(i++)}, {u"status"_s, QString::fromUtf8(status)}}));
        return list;
    };
    // When all notes are still under way the first is chosen. A draft is preferred to generating
    // and failed ones before it, and a status that is not known is preferred to a generating one.
    EXPECT_EQ(NoteDetailSelection::initialNoteID(notes({"generating", "queued"})), u"n0"_s);
    EXPECT_EQ(NoteDetailSelection::initialNoteID(notes({"generating", "failed", "draft"})), u"n2"_s);
    EXPECT_EQ(NoteDetailSelection::initialNoteID(notes({"generating", "weird"})), u"n1"_s);
    EXPECT_EQ(NoteDetailSelection::initialNoteID({}), std::nullopt);
}

TEST_F(NoteDetailHeaderTest, CopyingMarksTheNoteForTwoSecondsFromTheFirstCopy)
{
    NoteDetailPane pane(rig.services(), session(u"ready"_s, 1));
    pane.actions()->copyNote(); // nothing loaded: nothing copied
    EXPECT_FALSE(pane.actions()->noteCopied());
    // The pane's own state is what a load leaves; read it back through a
    // selection whose content the cache holds.
    NoteContent note;
    note.id = u"n0"_s;
    note.status = NoteStatus::finalized;
    note.markdown = u"Hei <cite data-seg=\"1\">der</cite>"_s;
    rig.cache.insert(note.id, note);
    // The note is in the cache, so it is there as soon as this returns and can be copied without
    // waiting.
    pane.selectionChanged(u"n0"_s);
    pane.actions()->copyNote();
    // The cite tag is dropped but its words stay in the copied text.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"Hei der"_s);
    EXPECT_TRUE(pane.actions()->noteCopied());
    rig.continuous.advance(1s);
    // A second copy one second into the mark must not prolong it: the mark ends at two seconds,
    // counted from the first copy, not at three.
    pane.actions()->copyNote();
    rig.continuous.advance(1s);
    EXPECT_FALSE(pane.actions()->noteCopied());
    // At three seconds the second copy's own two seconds would be over; the mark must still be
    // off.
    rig.continuous.advance(1s);
    EXPECT_FALSE(pane.actions()->noteCopied());
}

} // namespace
} // namespace orvane

#pragma once

#include "NoteDetail/NoteDetailPane.h"

#include "OrvaneAppCore/Stores/NotesStore.h"
#include "OrvanePlatform/ManualClock.h"

#include "../../OrvaneAppCore/Stores/NotesPeer.h"
#include "support/NodePeer.h"
#include "support/RunTask.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>

namespace orvane::test {

// A note with two citations: the first quotes the transcript's second
// segment, the second a page of a PDF.
inline const QString citedMarkdown =
    QStringLiteral("# Møtenotat\n\n"
                   "Vi ble enige om <cite data-src=\"transcript\" data-seg=\"2\">budsjettet for neste år</cite>.\n\n"
                   "| Tiltak | Ansvar |\n|---|---|\n| Budsjett | Kari |\n\n"
                   "- [x] Sende referat\n- [ ] Bestille rom\n\n"
                   "Se <cite data-src=\"pdf\" data-page=\"3\">vedlegget</cite> og [nettsiden](https://orvane.example/info), "
                   "[filen](file:///etc/passwd) og [skriptet](javascript:alert(1)).\n");

// The entries stand in the order of the cite tags in citedMarkdown, and their values must agree
// with it: ref_value 2 is data-seg 2, and page 3 is data-page 3. The first entry's 5000 to 9000 ms
// is also the span of seg-2 in transcriptJson, so change the three together.
inline QJsonArray citedMetadata()
{
    return QJsonArray{
        QJsonObject{{QStringLiteral("ref_type"), QStringLiteral("seg")},
                    {QStringLiteral("ref_value"), 2},
                    {QStringLiteral("src"), QStringLiteral("transcript")},
                    {QStringLiteral("source_type"), QStringLiteral("transcript")},
                    {QStringLiteral("timestamp_start_ms"), 5000},
                    {QStringLiteral("timestamp_end_ms"), 9000}},
        QJsonObject{{QStringLiteral("ref_type"), QStringLiteral("page")},
                    {QStringLiteral("ref_value"), 3},
                    {QStringLiteral("src"), QStringLiteral("pdf")},
                    {QStringLiteral("source_type"), QStringLiteral("pdf")},
                    {QStringLiteral("page_number"), 3},
                    {QStringLiteral("filename"), QStringLiteral("vedlegg.pdf")}},
    };
}

// The text of seg-2 is deliberately longer than the words inside the cite tag, so a test can tell
// a quote taken from the transcript from one taken from the note. The second segment starts at
// 5000 ms, exactly where the first ends.
inline QJsonArray transcriptJson()
{
    const auto segment = [](const QString& id, int start, int end, const QString& speaker, const QString& text) {
        return QJsonObject{{QStringLiteral("id"), id},
                           {QStringLiteral("start_time_ms"), start},
                           {QStringLiteral("end_time_ms"), end},
                           {QStringLiteral("speaker"), speaker},
                           {QStringLiteral("text"), text}};
    };
    return QJsonArray{segment(QStringLiteral("seg-1"), 0, 5000, QStringLiteral("spk_0"), QStringLiteral("Velkommen.")),
                      segment(QStringLiteral("seg-2"), 5000, 9000, QStringLiteral("spk_1"),
                              QStringLiteral("Budsjettet for neste år er vedtatt."))};
}

// Never suspends on anything, so the task is already finished when the caller gets it. The URL is
// taken by value because the coroutine then keeps its own copy, whatever becomes of the caller's
// argument.
inline QCoro::Task<QUrl> readyURL(QUrl url)
{
    co_return url;
}

// A three-second tone served by the audio storage peer under /audio/tone.m4a
// (and refused as expired under /expired/tone.m4a), and a minute's tone under
// /audio/long.m4a.
class AudioStorage {
public:
    // The tones are written before the peer starts, so they exist by its first request. If ffmpeg
    // fails, the exception leaves the constructor before any peer is made.
    AudioStorage()
    {
        makeTone(3, QStringLiteral("tone.m4a"));
        makeTone(60, QStringLiteral("long.m4a"));
        peer = std::make_unique<NodePeer>(QStringLiteral("audio.mjs"), QStringList{media.path()});
        peer->start();
    }

    QUrl tone() const { return peer->url(QStringLiteral("/audio/tone.m4a")); }
    QUrl longTone() const { return peer->url(QStringLiteral("/audio/long.m4a")); }
    QUrl expired() const { return peer->url(QStringLiteral("/expired/tone.m4a")); }

    // Declared before the peer because members are destroyed in reverse order: the peer goes
    // first, and only then is the folder it was given removed.
    QTemporaryDir media;
    std::unique_ptr<NodePeer> peer;

private:
    // Runs ffmpeg and blocks until the file is complete, so the caller may use it at once. A 440
    // Hz sine of the given length is encoded as AAC.
    void makeTone(int seconds, const QString& name)
    {
        QProcess ffmpeg;
        // -nostdin keeps ffmpeg from reading its standard input, which here is a pipe from the
        // test. +faststart puts the index at the front of the file, so a player can begin before
        // it has fetched the rest.
        ffmpeg.start(QStringLiteral("ffmpeg"), {QStringLiteral("-nostdin"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                                                QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                                QStringLiteral("sine=frequency=440:sample_rate=48000:duration=%1").arg(seconds),
                                                QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-movflags"),
                                                QStringLiteral("+faststart"), media.filePath(name)});
        // The wait returns false when ffmpeg cannot be started or needs more than 30 seconds; the
        // exit code catches a run that ended but failed to encode.
        if (!ffmpeg.waitForFinished(30'000) || ffmpeg.exitCode() != 0)
            throw std::runtime_error("ffmpeg could not make the test audio");
    }
};

// The back-end peer, a notes store over it and the pane's services pointed
// at them, with clocks the test moves and the application's side (cache,
// recording phase, sessions revision, own recording) played by fields.
class NoteDetailRig {
public:
    static QCoro::Task<void> done() { co_return; }
    static QCoro::Task<RecordingActionOutcome> outcome(RecordingActionOutcome outcome) { co_return outcome; }

    // The members are built before this body runs, so the store already has the clock when it is
    // moved to its fixed starting point.
    NoteDetailRig() { wall.advanceTo(std::chrono::seconds(1'767'225'600)); }

    // Each call makes a new set over the same fields, so several panes in one test share the
    // cache, counters and log. The lambdas read a field when they are called, not when the set is
    // made, so a change made later is seen at the next call.
    NoteDetailPane::Services services()
    {
        NoteDetailPane::Services s;
        s.notesStore = &store;
        s.fetchNote = [this](QString id) { return peer.client->fetchNote(std::move(id)); };
        // A missing id must give nullopt. QMap::value alone would return a default NoteContent,
        // which would look like a cached but empty note.
        s.cachedNote = [this](QString id) -> std::optional<NoteContent> {
            if (cache.contains(id))
                return cache.value(id);
            return std::nullopt;
        };
        s.recordingPhaseSessionID = [this] { return recordingSessionID; };
        s.recordingPhase = [this] { return recordingPhase; };
        s.stoppedSessionID = [this] { return stoppedSessionID; };
        s.ownRecordingSessionID = [this] { return ownRecordingSessionID; };
        // Only counts the call. The recording fields keep their values, so a test that needs the
        // state after a stop sets it itself.
        s.stopOwnRecording = [this] {
            ++stops;
            return done();
        };
        // Answers with discardOutcome as it stands at the call, so a test sets another outcome
        // beforehand to try a refusal.
        s.discardRecording = [this] {
            ++discards;
            return outcome(discardOutcome);
        };
        s.increaseSessionsRevision = [this] { ++revision; };
        s.log = [this](const QString& line) { logLines.append(line); };
        s.continuousClock = &continuous;
        s.network = &network;
        // Answers at once without a dialog. saveAnswer is not used up, so it also answers later
        // dialogs until the test changes it.
        s.chooseSaveFile = [this](QString fileName, QString message) {
            saveDialogs.append({fileName, message});
            return chosen(saveAnswer);
        };
        return s;
    }

    static QCoro::Task<std::optional<QUrl>> chosen(std::optional<QUrl> file) { co_return file; }

    // The list row of a planted session, as the notes list hands it over.
    SessionListItem item(const NotesPeer::Planted& planted, const QJsonObject& extra = {}) const
    {
        QJsonArray notes;
        for (const QString& noteID : planted.notes) {
            // Read from the peer now, not from what was planted, so a status changed since then
            // shows in the row. A key the held note lacks is undefined and is left out of the row.
            const QJsonObject held = peer.find(QStringLiteral("notes"), noteID);
            notes.append(QJsonObject{{QStringLiteral("id"), noteID},
                                     {QStringLiteral("custom_title"), held.value(QLatin1String("custom_title"))},
                                     {QStringLiteral("status"), held.value(QLatin1String("status"))}});
        }
        // The presentation says ready and counts every note as ready, whatever the notes' own
        // statuses are; a test of another state passes its own in extra.
        QJsonObject json{{QStringLiteral("id"), planted.session},
                         {QStringLiteral("title"), QStringLiteral("Styremøte")},
                         {QStringLiteral("status"), QStringLiteral("completed")},
                         {QStringLiteral("created_at"), QStringLiteral("2024-03-05T14:07:00Z")},
                         {QStringLiteral("notes"), notes},
                         {QStringLiteral("presentation"), QJsonObject{{QStringLiteral("state"), QStringLiteral("ready")},
                                                                      {QStringLiteral("needs_you"), false},
                                                                      {QStringLiteral("ready_notes"), notes.size()},
                                                                      {QStringLiteral("total_notes"), notes.size()}}}};
        // first() needs a list that is not empty, so a session without inputs gets no
        // primary_input at all.
        if (!planted.inputs.isEmpty())
            json.insert(QStringLiteral("primary_input"),
                        QJsonObject{{QStringLiteral("id"), planted.inputs.first()},
                                    {QStringLiteral("status"),
                                     peer.find(QStringLiteral("inputs"), planted.inputs.first()).value(QLatin1String("status"))},
                                    {QStringLiteral("origin"), QStringLiteral("web")}});
        // Laid on last so that it wins over the defaults. Whole values are replaced, not merged:
        // an extra presentation holding only a state drops needs_you and both counts.
        for (auto it = extra.begin(); it != extra.end(); ++it)
            json.insert(it.key(), it.value());
        return SessionListItem::fromJson(json);
    }

    // A session with the cited note and a transcribed recording of the tone.
    NotesPeer::Planted plantCitedSession(const QString& audioURL = QString()) const
    {
        // The 3000 ms are the length of the three-second tone, the recording meant to go with this
        // input.
        QJsonObject input{{QStringLiteral("status"), QStringLiteral("completed")},
                          {QStringLiteral("source_kind"), QStringLiteral("recording")},
                          {QStringLiteral("total_duration_ms"), 3000},
                          {QStringLiteral("transcript"), transcriptJson()}};
        // Without an address the key is absent, rather than present and empty.
        if (!audioURL.isEmpty())
            input.insert(QStringLiteral("audio_url"), audioURL);
        return peer.plant(QJsonObject{
            {QStringLiteral("title"), QStringLiteral("Styremøte")},
            {QStringLiteral("inputs"), QJsonArray{input}},
            {QStringLiteral("notes"), QJsonArray{QJsonObject{{QStringLiteral("status"), QStringLiteral("finalized")},
                                                             {QStringLiteral("custom_title"), QStringLiteral("Referat")},
                                                             {QStringLiteral("draft_content"), citedMarkdown},
                                                             {QStringLiteral("citation_metadata"), citedMetadata()}}}}});
    }

    qsizetype requestCount(const QString& line) const { return peer.requests().count(line); }

    NotesPeer peer;
    ManualClock wall;
    // Moves apart from wall. The mark on a copied note is timed on this clock.
    ManualClock continuous{std::chrono::hours(1)};
    QNetworkAccessManager network;
    // Built from the peer's client and the wall clock, so both must be declared above it; the
    // reverse order of destruction also takes the store down before them.
    NotesStore store{*peer.client, nullptr, [](const QString&) {}, wall};
    QMap<QString, NoteContent> cache;
    // Nothing keeps the recording, phase, stopped and own-recording fields in step, so a test sets
    // each one it relies on.
    std::optional<QString> recordingSessionID;
    RecordingStatus recordingPhase = RecordingStatus::idle;
    std::optional<QString> stoppedSessionID;
    std::optional<QString> ownRecordingSessionID;
    int stops = 0;
    int discards = 0;
    RecordingActionOutcome discardOutcome = RecordingActionOutcome::ok();
    int revision = 0;
    // What the pane wrote to the application's log.
    QStringList logLines;
    // The save dialogs the pane opened, { proposed name, title }, and what
    // the user chooses in the next one: a file, or none to cancel.
    QList<QStringList> saveDialogs;
    std::optional<QUrl> saveAnswer;
};

// A folder nobody may write into, root included: root passes over the
// permission bits, not over the immutable flag.
class ReadOnlyFolder {
public:
    // Takes the write permission away first and tests the result by trying. An ordinary user is
    // stopped there and chattr is never run; for root the probe still succeeds, and the immutable
    // flag is added. If that does not help either, the test is marked as failed but runs on.
    ReadOnlyFolder()
    {
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup);
        if (!writable())
            return;
        // True only if chattr ran and returned 0, since the destructor must clear the flag just
        // when it was set here.
        immutable = QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), dir.path()}) == 0;
        if (writable())
            ADD_FAILURE() << "cannot make a folder read-only here";
    }

    // The order matters: an immutable folder refuses permission changes too, so the flag goes
    // first. The temporary folder is deleted after this body, which needs both undone.
    ~ReadOnlyFolder()
    {
        if (immutable)
            QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), dir.path()});
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    QUrl file(const QString& name) const { return QUrl::fromLocalFile(dir.filePath(name)); }

private:
    // Creates a real file instead of reading the permission bits, which say nothing about what
    // root may do. The probe is removed again, so the folder stays empty.
    bool writable() const
    {
        QFile probe(dir.filePath(QStringLiteral(".probe")));
        const bool created = probe.open(QIODevice::WriteOnly);
        if (created)
            probe.remove();
        return created;
    }

    QTemporaryDir dir;
    bool immutable = false;
};

} // namespace orvane::test

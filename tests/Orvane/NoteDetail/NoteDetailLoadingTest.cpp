/*
 * Drives NoteDetailPane and the objects it exposes for content, header, actions and references
 * against a rig whose peer answers the HTTP requests. The pane tests plant notes or recordings on
 * the peer, build a pane on the planted item, usually call appear(), and then wait for
 * asynchronous results. They judge the outcome from three sides: the state of the pane, the number
 * of requests sent, and what the peer holds afterwards. Refusals are set up on the peer before the
 * call that is meant to meet them. The last two tests cover AudioDownload on its own and one
 * toolbar model shared by two panes.
 */
#include "NoteDetail/NoteDetailPane.h"

#include "NoteDetailRig.h"

#include <QFileInfo>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace orvane {
namespace {

using test::runTask;
using test::waitUntil;

class NoteDetailLoadingTest : public testing::Test {
protected:
    QString noteStatus(const QString& noteID) const
    {
        return rig.peer.find(u"notes"_s, noteID).value(QLatin1String("status")).toString();
    }

    // GoogleTest builds a new fixture for every test, so request counts, revision and stops start
    // afresh. Panes are locals of the test body and are destroyed before the rig whose services
    // they use.
    test::NoteDetailRig rig;
};

TEST_F(NoteDetailLoadingTest, LoadsTheSessionAndShowsTheCitedNote)
{
    const auto planted = rig.plantCitedSession();
    NoteDetailPane pane(rig.services(), rig.item(planted));
    pane.appear();
    EXPECT_EQ(pane.content()->bodyKind(), NoteDetailContent::BodyKind::Loading);
    // The note and the inputs resolve separately, so the wait names both before the checks below
    // read the document and the player.
    ASSERT_TRUE(
        waitUntil([&] { return pane.content()->bodyKind() == NoteDetailContent::BodyKind::Document && pane.inputsResolved(); }));
    EXPECT_EQ(pane.selectedNoteID(), planted.notes.first());
    EXPECT_TRUE(pane.content()->document()->html().contains(u"orvane-cite:0"_s));
    EXPECT_FALSE(pane.header()->hasStatusBadge());
    ASSERT_NE(pane.playerModel(), nullptr);
    EXPECT_DOUBLE_EQ(pane.playerModel()->duration(), 3.0);

    // A citation loads the transcript on demand to find its quote.
    pane.content()->document()->activateLink(u"orvane-cite:0"_s);
    ASSERT_TRUE(waitUntil([&] { return pane.content()->document()->popoverOpen(); }));
    EXPECT_EQ(pane.content()->document()->popoverQuoteText(), u"Budsjettet for neste år er vedtatt."_s);
    // Nothing has opened the transcript section yet, so these segments can have come only from
    // following the citation. jump() then opens the inspector on that section and leaves the id of
    // the segment to go to.
    ASSERT_TRUE(pane.references()->segments());
    EXPECT_EQ(pane.references()->segments()->size(), 2);
    pane.content()->document()->jump();
    EXPECT_TRUE(pane.references()->showsReferenceInspector());
    EXPECT_EQ(pane.references()->referenceSection(), NoteDetailReferences::ReferenceSection::Transcript);
    EXPECT_EQ(pane.references()->citationJumpTargetID(), u"seg-2"_s);
}

TEST_F(NoteDetailLoadingTest, AFetchAppliesOnlyWhileItsNoteIsStillSelected)
{
    // The two texts differ, so the markdown alone tells which note's answer the pane has applied.
    const auto planted = rig.peer.plant(QJsonObject{
        {u"notes"_s, QJsonArray{QJsonObject{{u"draft_content"_s, u"Første"_s}}, QJsonObject{{u"draft_content"_s, u"Andre"_s}}}}});
    NoteDetailPane pane(rig.services(), rig.item(planted));
    pane.appear();
    ASSERT_TRUE(waitUntil([&] { return pane.note() && pane.note()->markdown == u"Første"_s; }));

    // The second note's answer is held back while the user goes back to the first.
    rig.peer.hold(u"/api/notes/"_s + planted.notes.at(1));
    pane.selectNote(planted.notes.at(1));
    // Waiting until the peer holds one request proves that the fetch is really under way. Without
    // it, going back could happen before anything was sent and the test would pass without a late
    // answer.
    ASSERT_TRUE(waitUntil([&] { return rig.peer.held() == 1; }));
    EXPECT_EQ(pane.content()->bodyKind(), NoteDetailContent::BodyKind::Loading);
    pane.selectNote(planted.notes.at(0));
    ASSERT_TRUE(waitUntil([&] { return pane.note() && pane.note()->markdown == u"Første"_s; }));
    int answered = 0;
    // The counter is connected before release(), so the finish of the held reply cannot be missed.
    QObject::connect(&rig.peer.network, &QNetworkAccessManager::finished, [&] { ++answered; });
    rig.peer.release();
    ASSERT_TRUE(waitUntil([&] { return answered >= 1; }));
    // Runs handlers still queued after the reply finished, so a late answer applied by mistake
    // would show up in the two checks below.
    QCoreApplication::processEvents();
    EXPECT_EQ(pane.selectedNoteID(), planted.notes.at(0));
    EXPECT_EQ(pane.note()->markdown, u"Første"_s);
}

TEST_F(NoteDetailLoadingTest, AFailedFetchKeepsACopyOrShowsTheFailureWithARetry)
{
    const auto planted = rig.peer.plant(QJsonObject{{u"notes"_s, QJsonArray{QJsonObject{{u"draft_content"_s, u"Tekst"_s}}}}});
    const QString noteID = planted.notes.first();
    // The cached copy says Kopi and the peer's note says Tekst, so the markdown shows which of the
    // two the pane ended up with.
    NoteContent copy;
    copy.id = noteID;
    copy.markdown = u"Kopi"_s;
    copy.status = NoteStatus::finalized;
    rig.cache.insert(noteID, copy);
    // The final 1 limits the refusal to a single request, which is what lets a later retry
    // succeed. The pattern is anchored at both ends, so it matches this note's own path and
    // nothing beneath it.
    rig.peer.fail(u"GET"_s, u"^/api/notes/"_s + noteID + u'$', 500, 1);
    {
        NoteDetailPane pane(rig.services(), rig.item(planted));
        pane.appear();
        // A cached copy can put the body in Document before the fetch has failed, so the wait
        // looks at the request count instead of the body.
        ASSERT_TRUE(waitUntil([&] { return pane.inputsResolved() && rig.requestCount(u"GET /api/notes/"_s + noteID) == 1; }));
        QCoreApplication::processEvents();
        EXPECT_EQ(pane.content()->bodyKind(), NoteDetailContent::BodyKind::Document);
        EXPECT_EQ(pane.note()->markdown, u"Kopi"_s);
    }
    // With the copy gone the same failure has nothing to fall back on. The first pane has already
    // been destroyed by its scope, so it cannot react to this or use up the next planned refusal.
    rig.cache.clear();
    rig.peer.fail(u"GET"_s, u"^/api/notes/"_s + noteID + u'$', 500, 1);
    NoteDetailPane pane(rig.services(), rig.item(planted));
    pane.appear();
    ASSERT_TRUE(waitUntil([&] { return pane.content()->bodyKind() == NoteDetailContent::BodyKind::LoadFailed; }));
    EXPECT_EQ(pane.content()->bodyTitle(), u"Kunne ikke hente notatet"_s);
    EXPECT_EQ(pane.content()->bodyMessage(), u"Sjekk nettforbindelsen og prøv igjen."_s);
    EXPECT_EQ(pane.content()->bodyAction(), u"Prøv igjen"_s);
    // The single refusal is spent by now, so this second request gets the peer's text, Tekst.
    pane.content()->retryNote();
    ASSERT_TRUE(waitUntil([&] { return pane.content()->bodyKind() == NoteDetailContent::BodyKind::Document; }));
    EXPECT_EQ(pane.note()->markdown, u"Tekst"_s);
}

TEST_F(NoteDetailLoadingTest, LiveRefreshShowsTheNoteTheBackEndFinishesWithoutAReload)
{
    const auto planted = rig.peer.plant(QJsonObject{{u"notes"_s, QJsonArray{QJsonObject{{u"status"_s, u"queued"_s}}}}});
    const QString noteID = planted.notes.first();
    const QString fetch = u"GET /api/notes/"_s + noteID;
    NoteDetailPane pane(rig.services(), rig.item(planted));
    pane.appear();
    ASSERT_TRUE(
        waitUntil([&] { return pane.content()->bodyKind() == NoteDetailContent::BodyKind::Queued && pane.inputsResolved(); }));
    // The number of fetches made while loading is taken as a baseline, so the checks below count
    // only what the refresh adds.
    const qsizetype before = rig.requestCount(fetch);

    // The generator finishes the note.
    rig.peer.server.controlPost(
        u"/__notes"_s,
        QJsonDocument(QJsonObject{{u"id"_s, noteID}, {u"session_id"_s, planted.session}, {u"draft_content"_s, u"# Ferdig"_s}}));
    runTask(rig.peer.client->updateNoteStatus(noteID, NoteStatus::finalized));
    // The clock is moved by hand. At 3900 ms nothing may have been sent; the further 100 ms
    // reaches 4000 ms, where exactly one fetch is expected.
    rig.continuous.advance(3900ms);
    QCoreApplication::processEvents();
    EXPECT_EQ(rig.requestCount(fetch), before);
    rig.continuous.advance(100ms);
    ASSERT_TRUE(waitUntil([&] { return pane.content()->bodyKind() == NoteDetailContent::BodyKind::Document; }));
    EXPECT_EQ(rig.requestCount(fetch), before + 1);

    // Settled: no further refresh.
    rig.continuous.advance(10s);
    QCoreApplication::processEvents();
    EXPECT_EQ(rig.requestCount(fetch), before + 1);
}

TEST_F(NoteDetailLoadingTest, FinalizingAPausedRecordingOnceAndItsFailure)
{
    const auto planted = rig.peer.plant(QJsonObject{{u"inputs"_s, QJsonArray{QJsonObject{{u"status"_s, u"paused"_s}}}}});
    const QJsonObject paused{{u"presentation"_s, QJsonObject{{u"state"_s, u"paused"_s}}}};
    NoteDetailPane pane(rig.services(), rig.item(planted, paused));
    pane.appear();
    // Checked straight after appear(), with no wait: the row follows from the paused presentation
    // handed in with the item, before the peer's answers are awaited.
    EXPECT_TRUE(pane.actions()->showsFinalizeRow());
    EXPECT_EQ(pane.content()->bodyKind(), NoteDetailContent::BodyKind::NoNote);

    rig.peer.fail(u"POST"_s, u"/finalize$"_s, 500, 1);
    // runTask returns when the task has ended, so the flags can be read at once. A refused
    // finalize clears the busy flag, leaves an error text and does not raise the revision.
    runTask(pane.actions()->finalize());
    EXPECT_FALSE(pane.actions()->finalizingInput());
    EXPECT_FALSE(pane.actions()->finalizationErrorText().isEmpty());
    EXPECT_EQ(rig.revision, 0);

    // Unlike finalize() under runTask, this call returns while the request is still running. The
    // busy flag is set and the old error is cleared before it returns.
    pane.actions()->finalizeRecording();
    EXPECT_TRUE(pane.actions()->finalizingInput());
    EXPECT_TRUE(pane.actions()->finalizationErrorText().isEmpty());
    pane.actions()->finalizeRecording(); // a second press while it runs sends nothing
    ASSERT_TRUE(waitUntil([&] { return !pane.actions()->finalizingInput(); }));
    // Two requests: the refused one and the first press. A third would mean that the second press
    // had got through.
    EXPECT_EQ(rig.requestCount(u"POST /api/notes/inputs/"_s + planted.inputs.first() + u"/finalize"_s), 2);
    EXPECT_EQ(rig.revision, 1);
    EXPECT_EQ(rig.peer.find(u"inputs"_s, planted.inputs.first()).value(QLatin1String("status")).toString(), u"finalizing"_s);
}

TEST_F(NoteDetailLoadingTest, ThisApplicationsOwnRecordingEndsThroughItsCoordinator)
{
    const auto planted = rig.peer.plant(QJsonObject{{u"inputs"_s, QJsonArray{QJsonObject{{u"status"_s, u"paused"_s}}}}});
    // Marking the session as recorded by this application changes the route: finalize() makes one
    // stop call and sends no finalize request, yet the revision still rises by one.
    rig.ownRecordingSessionID = planted.session;
    NoteDetailPane pane(rig.services(), rig.item(planted, {{u"presentation"_s, QJsonObject{{u"state"_s, u"paused"_s}}}}));
    runTask(pane.actions()->finalize());
    EXPECT_EQ(rig.stops, 1);
    EXPECT_EQ(rig.requestCount(u"POST /api/notes/inputs/"_s + planted.inputs.first() + u"/finalize"_s), 0);
    EXPECT_EQ(rig.revision, 1);
}

TEST_F(NoteDetailLoadingTest, AFailedTranscriptShowsAnErrorWithARetry)
{
    const auto planted = rig.plantCitedSession();
    NoteDetailPane pane(rig.services(), rig.item(planted));
    pane.appear();
    ASSERT_TRUE(waitUntil([&] { return pane.inputsResolved(); }));
    // Set after the inputs have resolved and before the section is opened, since opening it is
    // what requests the transcript here.
    rig.peer.fail(u"GET"_s, u"/transcripts$"_s, 500, 1);
    pane.references()->toggleReferenceSection(NoteDetailReferences::ReferenceSection::Transcript);
    ASSERT_TRUE(waitUntil([&] { return pane.references()->transcriptLoadFailed(); }));
    EXPECT_FALSE(pane.references()->segments().has_value());
    // The section stays selected after the failure, so the retry needs no argument. Success fills
    // the segments and clears the failure flag.
    pane.references()->retryReferenceSection();
    ASSERT_TRUE(waitUntil([&] { return pane.references()->segments().has_value(); }));
    EXPECT_FALSE(pane.references()->transcriptLoadFailed());

    // Toggling the open section closes the inspector; the other switches it.
    pane.references()->toggleReferenceSection(NoteDetailReferences::ReferenceSection::Transcript);
    EXPECT_FALSE(pane.references()->showsReferenceInspector());
    pane.references()->toggleReferenceSection(NoteDetailReferences::ReferenceSection::Sources);
    ASSERT_TRUE(waitUntil([&] { return pane.references()->sources().has_value(); }));
    EXPECT_EQ(pane.references()->sources()->recordings.size(), 1);
}

TEST_F(NoteDetailLoadingTest, ChoosingTheLoadedStatusSendsNothing)
{
    const auto planted = rig.plantCitedSession();
    NoteDetailPane pane(rig.services(), rig.item(planted));
    pane.appear();
    ASSERT_TRUE(waitUntil([&] { return pane.note().has_value(); }));
    const QString patch = u"PATCH /api/notes/"_s + planted.notes.first();
    // The planted note is already finalized, so this call must send nothing. The change to draft
    // that follows is the one PATCH counted below.
    pane.actions()->setNoteStatus(NoteStatus::finalized);
    pane.actions()->setNoteStatus(NoteStatus::draft);
    ASSERT_TRUE(waitUntil([&] { return pane.note()->status == NoteStatus::draft; }));
    EXPECT_EQ(rig.requestCount(patch), 1);
}

TEST_F(NoteDetailLoadingTest, TheTitleSavesWithItsIndicatorAndEditingClearsIt)
{
    const auto planted = rig.plantCitedSession();
    NoteDetailPane pane(rig.services(), rig.item(planted));
    int renamed = 0;
    QObject::connect(&pane, &NoteDetailPane::renamed, [&] { ++renamed; });
    pane.appear();
    ASSERT_TRUE(waitUntil([&] { return pane.inputsResolved(); }));
    EXPECT_EQ(pane.header()->titleDraft(), u"Styremøte"_s);
    EXPECT_FALSE(pane.header()->titleChanged());
    pane.header()->submitTitle(); // unchanged: nothing is sent
    EXPECT_EQ(pane.header()->titleStatus(), NoteDetailHeader::TitleStatus::Idle);

    // The outer spaces are deliberate: the peer must end up with the trimmed title, Styremøte
    // mars.
    pane.header()->setTitleDraft(u"  Styremøte mars  "_s);
    EXPECT_TRUE(pane.header()->titleChanged());
    pane.header()->submitTitle();
    EXPECT_EQ(pane.header()->titleStatus(), NoteDetailHeader::TitleStatus::Saving);
    ASSERT_TRUE(waitUntil([&] { return pane.header()->titleStatus() == NoteDetailHeader::TitleStatus::Saved; }));
    EXPECT_EQ(rig.peer.find(u"sessions"_s, planted.session).value(QLatin1String("title")).toString(), u"Styremøte mars"_s);
    EXPECT_EQ(renamed, 1);
    // Any leftover Saved mark would describe the old text, so a new draft puts the indicator back
    // to Idle before anything is sent.
    pane.header()->setTitleDraft(u"Styremøte april"_s);
    EXPECT_EQ(pane.header()->titleStatus(), NoteDetailHeader::TitleStatus::Idle);

    // This refusal must leave an error text and must not emit renamed, so the count stays at the 1
    // from the earlier save.
    rig.peer.fail(u"PATCH"_s, u"^/api/sessions/"_s, 500, 1);
    pane.header()->submitTitle();
    ASSERT_TRUE(waitUntil([&] { return pane.header()->titleStatus() == NoteDetailHeader::TitleStatus::SaveFailed; }));
    EXPECT_FALSE(pane.header()->titleError().isEmpty());
    EXPECT_EQ(renamed, 1);
}

TEST_F(NoteDetailLoadingTest, DeletingANoteSelectsTheFirstOtherAndBumpsTheRevision)
{
    const auto planted = rig.peer.plant(QJsonObject{
        {u"notes"_s, QJsonArray{QJsonObject{{u"draft_content"_s, u"En"_s}}, QJsonObject{{u"draft_content"_s, u"To"_s}}}}});
    NoteDetailPane pane(rig.services(), rig.item(planted));
    pane.appear();
    ASSERT_TRUE(waitUntil([&] { return pane.note().has_value(); }));
    EXPECT_TRUE(pane.header()->showsNavigation());
    EXPECT_EQ(pane.header()->navigationText(), u"1 av 2"_s);
    // Deletion takes two steps. The request only raises the pending flag; confirming lowers it at
    // once and the removal then runs asynchronously.
    pane.actions()->requestDeleteNote();
    EXPECT_TRUE(pane.actions()->pendingDeleteNote());
    pane.actions()->confirmDeleteNote();
    EXPECT_FALSE(pane.actions()->pendingDeleteNote());
    // The revision is the signal to wait for: when it reaches 1 the selection has already moved to
    // the other note, whose text may still be loading.
    ASSERT_TRUE(waitUntil([&] { return rig.revision == 1; }));
    EXPECT_EQ(pane.selectedNoteID(), planted.notes.at(1));
    ASSERT_TRUE(waitUntil([&] { return pane.note() && pane.note()->markdown == u"To"_s; }));
    EXPECT_TRUE(rig.peer.find(u"notes"_s, planted.notes.at(0)).isEmpty());

    int deleted = 0;
    QObject::connect(&pane, &NoteDetailPane::deleted, [&] { ++deleted; });
    pane.actions()->requestDeleteDocument();
    pane.actions()->confirmDeleteDocument();
    ASSERT_TRUE(waitUntil([&] { return deleted == 1; }));
    // One entry in total, although a note was deleted above as well.
    EXPECT_EQ(rig.peer.state().value(QLatin1String("trash")).toArray().size(), 1);
}

TEST_F(NoteDetailLoadingTest, APresentationPastTranscriptionFetchesTheInputsAndTranscriptOnce)
{
    const auto planted = rig.plantCitedSession();
    const QJsonObject transcribing{{u"presentation"_s, QJsonObject{{u"state"_s, u"transcribing"_s}}}};
    NoteDetailPane pane(rig.services(), rig.item(planted, transcribing));
    pane.appear();
    ASSERT_TRUE(waitUntil([&] { return pane.inputsResolved() && pane.note().has_value(); }));
    const QString inputs = u"GET /api/notes/inputs"_s;
    const QString transcript = u"GET /api/notes/inputs/"_s + planted.inputs.first() + u"/transcripts"_s;
    // The inputs path is also the beginning of the transcript path. The counts stay separate:
    // after the next step inputs stands at 2 and transcript at 1, not inputs at 3.
    EXPECT_EQ(rig.requestCount(inputs), 1);
    EXPECT_EQ(rig.requestCount(transcript), 0);

    // The same session without the transcribing state. The move past it brings one more inputs
    // request, 1 to 2, and the first transcript request, 0 to 1.
    pane.setRecording(rig.item(planted));
    ASSERT_TRUE(waitUntil([&] { return pane.references()->segments().has_value(); }));
    EXPECT_EQ(rig.requestCount(inputs), 2);
    EXPECT_EQ(rig.requestCount(transcript), 1);

    // Once a transcript is loaded another presentation fetches nothing.
    pane.setRecording(rig.item(planted, {{u"presentation"_s, QJsonObject{{u"state"_s, u"note_failed"_s}}}}));
    QCoreApplication::processEvents();
    EXPECT_EQ(rig.requestCount(inputs), 2);

    // A new sessions revision drops and reloads what the pane shows.
    pane.references()->toggleReferenceSection(NoteDetailReferences::ReferenceSection::Transcript);
    pane.sessionsRevisionChanged();
    // The old segments are gone as soon as the call returns, so the wait below cannot be satisfied
    // by them.
    EXPECT_FALSE(pane.references()->segments().has_value());
    ASSERT_TRUE(waitUntil([&] { return pane.references()->segments().has_value() && rig.requestCount(transcript) == 2; }));
    EXPECT_EQ(rig.requestCount(inputs), 3);
}

TEST_F(NoteDetailLoadingTest, DownloadWritesTheAudioOrNothingOnARefusal)
{
    test::AudioStorage storage;
    QTemporaryDir target;
    for (const bool refused : {false, true}) {
        // Names the pass in failure messages, since both run through the same checks.
        SCOPED_TRACE(refused);
        const QUrl source = refused ? storage.expired() : storage.tone();
        AudioDownload download([source] { return test::readyURL(source); }, u"Styremøte"_s, rig.network);
        const QString path = target.filePath(refused ? u"nei.m4a"_s : u"ja.m4a"_s);
        QString proposed;
        // Connected before begin(), because the download asks for its destination through this
        // signal. The slot plays the part of a file dialog: it notes the proposed name and answers
        // with saveTo().
        QObject::connect(&download, &AudioDownload::destinationWanted, [&](const QString& name, const QString& message) {
            proposed = name;
            EXPECT_EQ(message, u"Lagre lydopptaket"_s);
            download.saveTo(QUrl::fromLocalFile(path));
        });
        download.begin();
        EXPECT_TRUE(download.downloading());
        ASSERT_TRUE(waitUntil([&] { return !download.downloading(); }));
        // The proposal is the title with the .m4a extension, whatever name the test itself saves
        // under, and it is made even when the source is then refused.
        EXPECT_EQ(proposed, u"Styremøte.m4a"_s);
        if (refused) {
            EXPECT_EQ(download.errorMessage(), u"Nedlasting feilet"_s);
            EXPECT_FALSE(QFileInfo::exists(path));
            continue;
        }
        EXPECT_EQ(download.errorMessage(), QString());
        // Asks ffprobe for the codec name to prove that the file holds playable audio and not just
        // some bytes. csv=p=0 drops the section prefix, leaving plain aac. The test needs ffprobe
        // on the path; waitForFinished returns false if it cannot start.
        QProcess probe;
        probe.start(u"ffprobe"_s,
                    {u"-v"_s, u"error"_s, u"-show_entries"_s, u"stream=codec_name"_s, u"-of"_s, u"csv=p=0"_s, path});
        ASSERT_TRUE(probe.waitForFinished(20'000));
        EXPECT_EQ(QString::fromUtf8(probe.readAllStandardOutput()).trimmed(), u"aac"_s);
    }
}

TEST_F(NoteDetailLoadingTest, ThePaneOnScreenLastOwnsTheToolbarAndItsActionsReachThatPane)
{
    using Toolbar = SessionDetailToolbarModel;
    const auto cited = rig.plantCitedSession();
    const auto empty = rig.peer.plant(QJsonObject{{u"title"_s, u"Tom"_s}, {u"notes"_s, QJsonArray{}}});
    // Declared before the panes, so it outlives both of them.
    Toolbar toolbar;
    int published = 0;
    QObject::connect(&toolbar, &Toolbar::snapshotChanged, [&] { ++published; });

    NoteDetailPane notes(rig.services(), rig.item(cited));
    notes.setToolbar(&toolbar);
    notes.appear();
    EXPECT_EQ(toolbar.ownerToken(), notes.toolbarToken());
    EXPECT_EQ(toolbar.snapshot().kind, Toolbar::Kind::note);
    EXPECT_EQ(toolbar.snapshot().noteCount, 1);
    EXPECT_EQ(toolbar.snapshot().selectedNoteID, cited.notes.first());
    EXPECT_FALSE(toolbar.snapshot().noteIsReady);
    // The loaded note's status is part of the key: the toolbar learns it is ready.
    ASSERT_TRUE(waitUntil([&] { return toolbar.snapshot().noteIsReady; }));
    EXPECT_EQ(toolbar.snapshot().noteStatus, NoteStatus(NoteStatus::finalized));

    // The actions act on the pane, and what they change comes back.
    toolbar.actions().toggleTranscript();
    EXPECT_TRUE(toolbar.snapshot().transcriptIsActive);
    toolbar.actions().toggleSources();
    EXPECT_FALSE(toolbar.snapshot().transcriptIsActive);
    EXPECT_TRUE(toolbar.snapshot().sourcesIsActive);
    toolbar.actions().copyNote();
    EXPECT_TRUE(toolbar.snapshot().noteWasCopied);
    // The toolbar's delete actions only raise a pending question on the pane. Cancelling each one
    // keeps the note and session in place for the steps that follow.
    toolbar.actions().deleteNote();
    EXPECT_TRUE(notes.actions()->pendingDeleteNote());
    notes.actions()->cancelDeletion();
    toolbar.actions().deleteSession();
    EXPECT_TRUE(notes.actions()->pendingDeleteWholeSession());
    notes.actions()->cancelDeletion();
    toolbar.actions().addNote();
    EXPECT_TRUE(notes.showAddNoteSheet());

    // A second pane on screen takes the toolbar; the first one's changes no longer reach it.
    NoteDetailPane window(rig.services(), rig.item(empty));
    window.setToolbar(&toolbar);
    window.appear();
    EXPECT_EQ(toolbar.ownerToken(), window.toolbarToken());
    EXPECT_EQ(toolbar.snapshot().noteCount, 0);
    EXPECT_FALSE(toolbar.snapshot().noteIsReady);
    EXPECT_FALSE(toolbar.snapshot().selectedNoteID);
    // The first pane still has its sources open; the snapshot now describes the new owner and
    // carries nothing over.
    EXPECT_FALSE(toolbar.snapshot().sourcesIsActive);
    notes.references()->toggleReferenceSection(NoteDetailReferences::ReferenceSection::Transcript);
    EXPECT_FALSE(toolbar.snapshot().transcriptIsActive);
    // Goes to the window pane, whose inspector was closed until now, and not to the pane that
    // owned the toolbar earlier.
    toolbar.actions().toggleTranscript();
    EXPECT_TRUE(window.references()->showsReferenceInspector());

    // Leaving the screen releases only what the pane still owns.
    notes.disappear();
    EXPECT_EQ(toolbar.ownerToken(), window.toolbarToken());
    // Another session claims the toolbar again.
    notes.appear();
    // The pane now shows the empty session, so the count below is 0 where this same pane published
    // 1 before.
    notes.setRecording(rig.item(empty));
    EXPECT_EQ(toolbar.ownerToken(), notes.toolbarToken());
    EXPECT_EQ(toolbar.snapshot().noteCount, 0);
    // Ownership has already passed back, so this departure must not clear the other pane's token.
    window.disappear();
    EXPECT_EQ(toolbar.ownerToken(), notes.toolbarToken());
    // This time the pane leaving is the owner, so the token is released and the snapshot returns
    // to its default.
    notes.disappear();
    EXPECT_FALSE(toolbar.ownerToken());
    EXPECT_EQ(toolbar.snapshot(), Toolbar::Snapshot{});
    const int before = published;
    // The snapshot already equals the default, so setting it again must not emit snapshotChanged.
    toolbar.setSnapshot(Toolbar::Snapshot{});
    EXPECT_EQ(published, before);
}

} // namespace
} // namespace orvane

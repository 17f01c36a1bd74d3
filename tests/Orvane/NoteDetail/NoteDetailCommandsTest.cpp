#include "NoteDetail/NoteDetailPane.h"

#include "NoteDetailRig.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>
#include <functional>

using namespace Qt::StringLiterals;

namespace orvane {
namespace {

using test::runTask;
using test::waitUntil;

QByteArray contents(const QUrl& file)
{
    QFile read(file.toLocalFile());
    return read.open(QIODevice::ReadOnly) ? read.readAll() : QByteArray();
}

class NoteDetailCommandsTest : public testing::Test {
protected:
    // A pane on screen with its note loaded.
    void open(NoteDetailPane& pane)
    {
        pane.appear();
        ASSERT_TRUE(waitUntil([&] { return pane.note().has_value(); }));
    }

    qsizetype pdfRequests(const QString& noteID) const { return rig.requestCount(u"GET /api/notes/%1/export-pdf"_s.arg(noteID)); }

    test::NoteDetailRig rig;
    QTemporaryDir folder;
};

TEST_F(NoteDetailCommandsTest, APDFExportWritesTheBackEndsFileOrSaysItFailed)
{
    const auto planted = rig.plantCitedSession();
    // The export runs from before the dialog opens until the file is written.
    NoteDetailPane* shown = nullptr;
    std::optional<bool> exportingWhileAsked;
    NoteDetailPane::Services services = rig.services();
    services.chooseSaveFile = [&, ask = services.chooseSaveFile](QString fileName, QString message) {
        exportingWhileAsked = shown->actions()->exportingPDF();
        return ask(std::move(fileName), std::move(message));
    };
    NoteDetailPane pane(services, rig.item(planted));
    shown = &pane;
    const QString noteID = planted.notes.first();
    open(pane);
    const QUrl file = QUrl::fromLocalFile(folder.filePath(u"referat.pdf"_s));

    rig.saveAnswer = file;
    runTask(pane.actions()->exportPDF());
    EXPECT_EQ(exportingWhileAsked, true);
    ASSERT_EQ(rig.saveDialogs.size(), 1);
    EXPECT_EQ(rig.saveDialogs.first(), (QStringList{u"dravik-Referat.pdf"_s, u"Lagre notatet som PDF"_s}));
    EXPECT_EQ(pdfRequests(noteID), 1);
    EXPECT_TRUE(contents(file).startsWith("%PDF-1.4\n"));
    EXPECT_TRUE(pane.actions()->exportErrorText().isEmpty());
    EXPECT_FALSE(pane.actions()->exportingPDF());

    // A refused export is told under the header; the file stays as it was.
    rig.peer.fail(u"GET"_s, u"/export-pdf$"_s, 500);
    const QByteArray before = contents(file);
    runTask(pane.actions()->exportPDF());
    EXPECT_EQ(pane.actions()->exportErrorText(), u"PDF-eksport feilet"_s);
    EXPECT_EQ(contents(file), before);
    EXPECT_FALSE(pane.actions()->exportingPDF());

    // The next export clears it even when the user then cancels, and
    // asks nothing of the back-end.
    rig.saveAnswer.reset();
    runTask(pane.actions()->exportPDF());
    EXPECT_TRUE(pane.actions()->exportErrorText().isEmpty());
    EXPECT_EQ(pdfRequests(noteID), 2);
    EXPECT_FALSE(pane.actions()->exportingPDF());

    // A folder that cannot be written is a failed export too.
    test::ReadOnlyFolder readOnly;
    rig.saveAnswer = readOnly.file(u"referat.pdf"_s);
    runTask(pane.actions()->exportPDF());
    EXPECT_EQ(pane.actions()->exportErrorText(), u"PDF-eksport feilet"_s);
}

TEST_F(NoteDetailCommandsTest, APDFExportFlagsTheToolbarAndReportsOnlyToItsOwnNote)
{
    const auto planted = rig.peer.plant(QJsonObject{
        {u"notes"_s, QJsonArray{QJsonObject{{u"draft_content"_s, u"En"_s}}, QJsonObject{{u"draft_content"_s, u"To"_s}}}}});
    NoteDetailPane pane(rig.services(), rig.item(planted));
    SessionDetailToolbarModel toolbar;
    pane.setToolbar(&toolbar);
    open(pane);
    rig.saveAnswer = QUrl::fromLocalFile(folder.filePath(u"en.pdf"_s));

    // Held by the back-end, then refused after the user moved on.
    const QString path = u"/api/notes/%1/export-pdf"_s.arg(planted.notes.first());
    rig.peer.hold(path);
    rig.peer.fail(u"GET"_s, u"/export-pdf$"_s, 500);
    bool ended = false;
    const auto exporting = [&]() -> QCoro::Task<void> {
        co_await pane.actions()->exportPDF();
        ended = true;
    };
    auto task = exporting();
    ASSERT_TRUE(waitUntil([&] { return rig.peer.held() == 1; }));
    EXPECT_TRUE(pane.actions()->exportingPDF());
    EXPECT_TRUE(toolbar.snapshot().isExportingPDF);
    EXPECT_FALSE(toolbar.exportEnabled());
    pane.header()->selectNext();
    rig.peer.release();
    ASSERT_TRUE(waitUntil([&] { return ended; }));
    EXPECT_TRUE(pane.actions()->exportErrorText().isEmpty());
    EXPECT_FALSE(toolbar.snapshot().isExportingPDF);

    // Without a selected note nothing opens.
    NoteDetailPane empty(rig.services(), rig.item(rig.peer.plant(QJsonObject{{u"notes"_s, QJsonArray{}}})));
    empty.appear();
    runTask(empty.actions()->exportPDF());
    EXPECT_FALSE(empty.actions()->exportingPDF());
    EXPECT_EQ(rig.saveDialogs.size(), 1);
}

TEST_F(NoteDetailCommandsTest, AMarkdownExportWritesTheNoteWithoutCitationsOrSaysTheFileFailed)
{
    const auto planted = rig.plantCitedSession();
    NoteDetailPane pane(rig.services(), rig.item(planted));

    // No note loaded yet: no dialog, even with a note selected.
    runTask(pane.actions()->exportMarkdown());
    EXPECT_TRUE(rig.saveDialogs.isEmpty());

    open(pane);
    const QUrl file = QUrl::fromLocalFile(folder.filePath(u"referat.md"_s));
    rig.saveAnswer = file;
    runTask(pane.actions()->exportMarkdown());
    ASSERT_EQ(rig.saveDialogs.size(), 1);
    EXPECT_EQ(rig.saveDialogs.first(), (QStringList{u"dravik-Referat.md"_s, u"Lagre notatet som Markdown"_s}));
    const QByteArray written = contents(file);
    EXPECT_TRUE(written.startsWith("# Møtenotat\n\nVi ble enige om budsjettet for neste år.\n"));
    EXPECT_FALSE(written.contains("<cite"));
    EXPECT_TRUE(written.contains("Se vedlegget og [nettsiden](https://orvane.example/info)"));
    EXPECT_FALSE(pane.actions()->exportingPDF());

    test::ReadOnlyFolder readOnly;
    rig.saveAnswer = readOnly.file(u"referat.md"_s);
    runTask(pane.actions()->exportMarkdown());
    EXPECT_EQ(pane.actions()->exportErrorText(), u"Kunne ikke lagre filen"_s);
    // The next file that is written clears it; a cancelled one changes nothing.
    rig.saveAnswer.reset();
    runTask(pane.actions()->exportMarkdown());
    EXPECT_EQ(pane.actions()->exportErrorText(), u"Kunne ikke lagre filen"_s);
    rig.saveAnswer = file;
    runTask(pane.actions()->exportMarkdown());
    EXPECT_TRUE(pane.actions()->exportErrorText().isEmpty());

    // A PDF's failure is no Markdown export's to clear.
    rig.saveAnswer = readOnly.file(u"referat.pdf"_s);
    runTask(pane.actions()->exportPDF());
    ASSERT_EQ(pane.actions()->exportErrorText(), u"PDF-eksport feilet"_s);
    rig.saveAnswer = file;
    runTask(pane.actions()->exportMarkdown());
    EXPECT_EQ(pane.actions()->exportErrorText(), u"PDF-eksport feilet"_s);

    // A note without text opens no dialog.
    const auto blank = rig.peer.plant(QJsonObject{{u"notes"_s, QJsonArray{QJsonObject{{u"draft_content"_s, u""_s}}}}});
    NoteDetailPane empty(rig.services(), rig.item(blank));
    open(empty);
    const qsizetype dialogs = rig.saveDialogs.size();
    runTask(empty.actions()->exportMarkdown());
    EXPECT_EQ(rig.saveDialogs.size(), dialogs);
}

TEST_F(NoteDetailCommandsTest, TheStatusIsSentEvenBeforeTheNoteLoadsAndAFailureOnlyLogs)
{
    const auto planted = rig.plantCitedSession();
    const QString patch = u"PATCH /api/notes/"_s + planted.notes.first();
    NoteDetailPane pane(rig.services(), rig.item(planted));
    // Selected but not loaded: the request goes out.
    pane.appear();
    ASSERT_FALSE(pane.note());
    runTask(pane.actions()->statusChange(*pane.selectedNoteID(), NoteStatus::draft));
    EXPECT_EQ(rig.requestCount(patch), 1);
    EXPECT_EQ(rig.peer.find(u"notes"_s, planted.notes.first()).value(QLatin1String("status")).toString(), u"draft"_s);

    // A refusal leaves the loaded note as it was.
    ASSERT_TRUE(waitUntil([&] { return pane.note() && pane.note()->status == NoteStatus::draft; }));
    rig.peer.fail(u"PATCH"_s, u"^/api/notes/"_s, 500);
    runTask(pane.actions()->statusChange(*pane.selectedNoteID(), NoteStatus::finalized));
    EXPECT_EQ(rig.requestCount(patch), 2);
    EXPECT_EQ(pane.note()->status, NoteStatus(NoteStatus::draft));
}

TEST_F(NoteDetailCommandsTest, DeletingTheRecordedSessionDiscardsItAndAFailedDeletionKeepsThePane)
{
    const auto planted = rig.plantCitedSession();
    NoteDetailPane pane(rig.services(), rig.item(planted));
    int deleted = 0;
    QObject::connect(&pane, &NoteDetailPane::deleted, [&] { ++deleted; });
    open(pane);
    runTask(pane.actions()->deleteDocument());
    EXPECT_EQ(deleted, 1);
    EXPECT_TRUE(rig.peer.find(u"sessions"_s, planted.session).isEmpty());
    EXPECT_EQ(rig.peer.state().value(QLatin1String("trash")).toArray().size(), 1);

    // The back-end no longer knows it: the pane stays.
    runTask(pane.actions()->deleteDocument());
    EXPECT_EQ(deleted, 1);

    // The session being recorded right now goes by discarding the recording,
    // without a request of its own.
    const auto recorded = rig.plantCitedSession();
    NoteDetailPane recording(rig.services(), rig.item(recorded));
    QObject::connect(&recording, &NoteDetailPane::deleted, [&] { ++deleted; });
    rig.recordingSessionID = recorded.session;
    runTask(recording.actions()->deleteDocument());
    EXPECT_EQ(rig.discards, 1);
    EXPECT_EQ(deleted, 2);
    EXPECT_FALSE(rig.peer.find(u"sessions"_s, recorded.session).isEmpty());
}

// A refused status change, note deletion or session deletion is written to
// the application's log, and to it alone: the pane shows nothing.
TEST_F(NoteDetailCommandsTest, EachRefusedCommandWritesItsLineToTheApplicationLog)
{
    const auto planted = rig.plantCitedSession();
    NoteDetailPane pane(rig.services(), rig.item(planted));
    open(pane);
    const QString noteID = planted.notes.first();
    struct Case {
        const char* name;
        // Makes the back-end refuse the command.
        std::function<void()> refuse;
        std::function<QCoro::Task<void>()> command;
        QString line;
    };
    const std::array cases{
        Case{"status", [&] { rig.peer.fail(u"PATCH"_s, u"^/api/notes/"_s, 500); },
             [&] { return pane.actions()->statusChange(noteID, NoteStatus::draft); }, u"set status note="_s + noteID},
        Case{"note", [&] { rig.peer.fail(u"DELETE"_s, u"^/api/notes/"_s, 500); },
             [&] { return pane.actions()->deleteNote(noteID, std::nullopt); }, u"delete note="_s + noteID},
        // Gone from the back-end already, which then answers that it does
        // not know it.
        Case{"session", [&] { runTask(rig.store.deleteSession(planted.session)); },
             [&] { return pane.actions()->deleteDocument(); }, u"delete session="_s + planted.session},
    };
    int deleted = 0;
    QObject::connect(&pane, &NoteDetailPane::deleted, [&] { ++deleted; });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.refuse();
        rig.logLines.clear();
        runTask(c.command());
        ASSERT_EQ(rig.logLines.size(), 1);
        EXPECT_TRUE(rig.logLines.first().startsWith(c.line + u" failed: "_s)) << rig.logLines.first().toStdString();
        EXPECT_TRUE(pane.actions()->exportErrorText().isEmpty());
    }
    EXPECT_FALSE(rig.peer.find(u"notes"_s, noteID).isEmpty());
    EXPECT_EQ(deleted, 0);
}

TEST_F(NoteDetailCommandsTest, AnEndedTranscriptLoadClearsOnlyItsOwnMark)
{
    const auto planted = rig.plantCitedSession();
    NoteDetailPane pane(rig.services(), rig.item(planted));
    open(pane);
    ASSERT_TRUE(waitUntil([&] { return pane.inputsResolved(); }));
    rig.peer.hold(u"/api/notes/inputs/%1/transcripts"_s.arg(planted.inputs.first()));
    pane.references()->toggleReferenceSection(NoteDetailReferences::ReferenceSection::Transcript);
    ASSERT_TRUE(waitUntil([&] { return rig.peer.held() == 1; }));
    EXPECT_EQ(pane.references()->transcriptLoadingSessionID(), planted.session);

    // The end of another session's load leaves this one's mark.
    pane.references()->clearTranscriptLoading(u"en-annen-økt"_s);
    EXPECT_EQ(pane.references()->transcriptLoadingSessionID(), planted.session);
    rig.peer.release();
    ASSERT_TRUE(waitUntil([&] { return pane.references()->segments().has_value(); }));
    EXPECT_FALSE(pane.references()->transcriptLoadingSessionID());
}

} // namespace
} // namespace orvane

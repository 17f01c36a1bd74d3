/*
 * Checks the rules behind a note's toolbar and its export without any window. The toolbar tests
 * feed snapshots to a model and read back labels, symbols and enabled flags, then pass ownership
 * between two tokens to see whose snapshot and actions count. The export tests cover file names,
 * the text without citation markup, and writing to disk. The last test runs two overlapping
 * questions through the file chooser as coroutines. Each test builds its own objects, so none
 * depends on another having run.
 */
#include "NoteDetail/ExportFileChooser.h"
#include "NoteDetail/NoteExport.h"
#include "NoteDetail/SessionDetailToolbarModel.h"

#include "NoteDetailRig.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <array>

using namespace Qt::StringLiterals;

namespace orvane {
namespace {

using Toolbar = SessionDetailToolbarModel;

// The baseline is one selected note that is ready, with everything else at its default. Tests copy
// it and change single fields, so a changed result can be traced to those fields.
Toolbar::Snapshot noteSnapshot(std::optional<NoteStatus> status)
{
    Toolbar::Snapshot snapshot;
    snapshot.kind = Toolbar::Kind::note;
    snapshot.selectedNoteID = u"n-1"_s;
    snapshot.noteStatus = std::move(status);
    snapshot.noteIsReady = true;
    snapshot.noteCount = 1;
    return snapshot;
}

// { raw: symbol } of the status menu's entries.
QStringList choiceSymbols(const Toolbar& toolbar)
{
    QStringList symbols;
    for (const QVariant& choice : toolbar.statusChoices()) {
        const QVariantMap map = choice.toMap();
        // Joining the three parts lets one list comparison check order, wording and mark together.
        // A chosen draft gives "draft=Utkast=checkmark", an unchosen one
        // "draft=Utkast=pencil.line".
        symbols.append(map.value(u"raw"_s).toString() + u'=' + map.value(u"label"_s).toString() + u'=' +
                       map.value(u"symbol"_s).toString());
    }
    return symbols;
}

TEST(SessionDetailToolbarModel, TheStatusMenuNamesTheStatusMarksItAndOpensOnlyForASettledOne)
{
    struct Case {
        const char* name;
        std::optional<NoteStatus> status;
        QString label;
        QString symbol;
        bool enabled;
        QStringList choices;
    };
    // The entries when the current status is neither of the two choices: both keep their own
    // symbol. When it is one of them, that entry's symbol gives way to the checkmark, as in the
    // draft and finalized cases.
    const QStringList unmarked{u"draft=Utkast=pencil.line"_s, u"finalized=Ferdigstilt=checkmark.circle"_s};
    const std::array cases{
        Case{"none", std::nullopt, u"Status"_s, u"circle.dashed"_s, false, unmarked},
        Case{"draft",
             NoteStatus::draft,
             u"Utkast"_s,
             u"pencil.line"_s,
             true,
             {u"draft=Utkast=checkmark"_s, u"finalized=Ferdigstilt=checkmark.circle"_s}},
        Case{"finalized",
             NoteStatus::finalized,
             u"Ferdigstilt"_s,
             u"checkmark.circle"_s,
             true,
             {u"draft=Utkast=pencil.line"_s, u"finalized=Ferdigstilt=checkmark"_s}},
        Case{"generating", NoteStatus::generating, u"Genereres"_s, u"arrow.triangle.2.circlepath"_s, false, unmarked},
        Case{"processing", NoteStatus::processing, u"Prosesseres"_s, u"arrow.triangle.2.circlepath"_s, false, unmarked},
        Case{"queued", NoteStatus::queued, u"I kø"_s, u"arrow.triangle.2.circlepath"_s, false, unmarked},
        Case{"failed", NoteStatus::failed, u"Feilet"_s, u"exclamationmark.triangle"_s, true, unmarked},
        Case{"cancelled", NoteStatus::cancelled, u"Avbrutt"_s, u"exclamationmark.triangle"_s, true, unmarked},
        Case{"unknown", NoteStatus::fromRawValue(u"archived"_s), u"Ukjent"_s, u"exclamationmark.triangle"_s, true, unmarked},
    };
    // A fresh model for each case keeps an earlier status from leaking into the next, and the
    // trace puts the case's name into a failure message.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Toolbar toolbar;
        toolbar.setSnapshot(noteSnapshot(c.status));
        EXPECT_EQ(toolbar.statusLabel(), c.label);
        EXPECT_EQ(toolbar.statusSymbol(), c.symbol);
        EXPECT_EQ(toolbar.statusMenuEnabled(), c.enabled);
        EXPECT_EQ(choiceSymbols(toolbar), c.choices);
    }
}

TEST(SessionDetailToolbarModel, WhatIsShownAndEnabledFollowsTheSnapshot)
{
    Toolbar toolbar;
    // A new model shows nothing, yet calls a transcript available.
    EXPECT_FALSE(toolbar.showsNoteControls());
    EXPECT_FALSE(toolbar.showsTranscriptToggle());
    EXPECT_TRUE(toolbar.snapshot().transcriptIsAvailable);

    // While composing, the transcript toggle follows transcriptIsAvailable: hidden at false, shown
    // once it is true.
    Toolbar::Snapshot compose;
    compose.kind = Toolbar::Kind::compose;
    compose.transcriptIsAvailable = false;
    toolbar.setSnapshot(compose);
    EXPECT_FALSE(toolbar.showsTranscriptToggle());
    EXPECT_FALSE(toolbar.showsNoteControls());
    compose.transcriptIsAvailable = true;
    toolbar.setSnapshot(compose);
    EXPECT_TRUE(toolbar.showsTranscriptToggle());

    // With a note the toggle is shown even though no transcript is available, so availability
    // decides only in the compose case above.
    Toolbar::Snapshot note = noteSnapshot(NoteStatus::draft);
    note.transcriptIsAvailable = false;
    toolbar.setSnapshot(note);
    EXPECT_TRUE(toolbar.showsNoteControls());
    EXPECT_TRUE(toolbar.showsTranscriptToggle());
    EXPECT_EQ(toolbar.transcriptSymbol(), u"text.bubble"_s);
    EXPECT_EQ(toolbar.transcriptHelp(), u"Vis transkript"_s);
    EXPECT_EQ(toolbar.sourcesSymbol(), u"tray.full"_s);
    EXPECT_EQ(toolbar.sourcesHelp(), u"Vis kilder"_s);
    EXPECT_EQ(toolbar.copyLabel(), u"Kopier"_s);
    EXPECT_EQ(toolbar.copySymbol(), u"doc.on.doc"_s);
    // The baseline's noteCount is 1, and the single deletion is not offered for a lone note.
    EXPECT_FALSE(toolbar.showsDeleteNote());

    // These flags are independent of each other, so they are flipped together and each is read
    // back through its own getters.
    note.transcriptIsActive = true;
    note.sourcesIsActive = true;
    note.noteWasCopied = true;
    note.isExportingPDF = true;
    note.noteCount = 2;
    note.selectedNoteID.reset();
    toolbar.setSnapshot(note);
    EXPECT_EQ(toolbar.transcriptSymbol(), u"text.bubble.fill"_s);
    EXPECT_EQ(toolbar.transcriptHelp(), u"Skjul transkript"_s);
    EXPECT_EQ(toolbar.sourcesSymbol(), u"tray.full.fill"_s);
    EXPECT_EQ(toolbar.sourcesHelp(), u"Skjul kilder"_s);
    EXPECT_EQ(toolbar.copyLabel(), u"Kopiert!"_s);
    EXPECT_EQ(toolbar.copySymbol(), u"checkmark"_s);
    // A running PDF export closes the export submenu, not the copy.
    EXPECT_TRUE(toolbar.copyEnabled());
    EXPECT_FALSE(toolbar.exportEnabled());
    // Two notes offer the single deletion, but only for a selected note;
    // sharing needs one too.
    EXPECT_TRUE(toolbar.showsDeleteNote());
    EXPECT_FALSE(toolbar.deleteNoteEnabled());
    EXPECT_FALSE(toolbar.shareEnabled());

    // The export flag is cleared at the same time, so exportEnabled() can now be false only
    // because the note is not ready.
    note.noteIsReady = false;
    note.isExportingPDF = false;
    toolbar.setSnapshot(note);
    EXPECT_FALSE(toolbar.copyEnabled());
    EXPECT_FALSE(toolbar.exportEnabled());
}

TEST(SessionDetailToolbarModel, OnlyTheOwnerChangesItAndObserversHearOnlyRealChanges)
{
    Toolbar toolbar;
    int changes = 0;
    // Counts every emission, so the expectations below catch a superfluous signal as well as a
    // missing one.
    QObject::connect(&toolbar, &Toolbar::snapshotChanged, [&] { ++changes; });
    QStringList ran;
    // Each action records who supplied it, so the list shows whose callbacks the model holds. The
    // name is captured by value because the callbacks outlive this call; the list is captured by
    // reference and must outlive them.
    const auto actionsOf = [&ran](const QString& who) {
        Toolbar::Actions actions;
        actions.exportPDF = [&ran, who] { ran.append(who); };
        actions.setStatus = [&ran, who](const NoteStatus& status) { ran.append(who + u':' + status.rawValue()); };
        return actions;
    };
    const QUuid a = QUuid::createUuid();
    const QUuid b = QUuid::createUuid();

    // Without an owner an update changes nothing.
    toolbar.update(a, noteSnapshot(NoteStatus::draft), actionsOf(u"a"_s));
    // The snapshot still equals a default one, and the call below finds no action of A's to run:
    // the refused update stored neither part.
    EXPECT_EQ(toolbar.snapshot(), Toolbar::Snapshot{});
    toolbar.exportPDF();
    EXPECT_TRUE(ran.isEmpty());

    // Claiming goes from the default snapshot to a draft one, which is the first real change.
    toolbar.claim(a, noteSnapshot(NoteStatus::draft), actionsOf(u"a"_s));
    EXPECT_EQ(changes, 1);
    // The same snapshot again tells nobody; the copied mark alone does.
    toolbar.update(a, noteSnapshot(NoteStatus::draft), actionsOf(u"a"_s));
    EXPECT_EQ(changes, 1);
    Toolbar::Snapshot copied = noteSnapshot(NoteStatus::draft);
    copied.noteWasCopied = true;
    // Only noteWasCopied differs from the snapshot held, which is enough to count as a change and
    // takes the counter from 1 to 2.
    toolbar.update(a, copied, actionsOf(u"a"_s));
    EXPECT_EQ(changes, 2);

    // B claims while A owns; A's later update and release leave B's.
    toolbar.claim(b, noteSnapshot(NoteStatus::finalized), actionsOf(u"b"_s));
    // The failed status is there to be noticed: had this stale update been accepted, the snapshot
    // below would not be finalized.
    toolbar.update(a, noteSnapshot(NoteStatus::failed), actionsOf(u"a"_s));
    toolbar.release(a);
    EXPECT_EQ(toolbar.ownerToken(), b);
    EXPECT_EQ(toolbar.snapshot().noteStatus, NoteStatus(NoteStatus::finalized));
    toolbar.exportPDF();
    toolbar.setStatus(u"draft"_s);
    // "b" comes from exportPDF() and "b:draft" from setStatus(), whose raw string reached the
    // callback as a NoteStatus. No "a" appears, so B's claim replaced A's actions along with the
    // snapshot.
    EXPECT_EQ(ran, (QStringList{u"b"_s, u"b:draft"_s}));

    // The owner's release empties it and leaves actions that do nothing.
    toolbar.release(b);
    EXPECT_FALSE(toolbar.ownerToken());
    EXPECT_EQ(toolbar.snapshot(), Toolbar::Snapshot{});
    toolbar.exportPDF();
    // Still the two entries from before the release, so this last export reached no callback.
    EXPECT_EQ(ran.size(), 2);
}

TEST(NoteExport, NamesTheFileAfterTheNoteElseItsTemplateElseNotatAndTheSessionOnlyWithoutNotes)
{
    // Makes a selected note. A missing title and an empty one are kept apart, since the name rule
    // treats them differently.
    const auto entry = [](std::optional<QString> title, std::optional<QString> templateName) {
        SessionNoteItem item;
        item.id = u"n-1"_s;
        item.title = std::move(title);
        item.templateName = std::move(templateName);
        return std::optional(item);
    };
    struct Case {
        const char* name;
        std::optional<SessionNoteItem> selected;
        std::optional<QString> sessionTitle;
        QString pdf;
        QString markdown;
    };
    // The session title counts only where no note is given: "Styremøte 3/4" becomes
    // "dravik-Styremøte 3-4.pdf", as a slash would split the name into a path. Capital "Notat"
    // stands for a note with neither title nor template name; lower-case "notat" is what an empty
    // or absent name ends up as.
    const std::array cases{
        Case{"note title", entry(u"Referat"_s, u"Møtemal"_s), u"Styremøte"_s, u"dravik-Referat.pdf"_s, u"dravik-Referat.md"_s},
        Case{"template name", entry(std::nullopt, u"Møtemal"_s), u"Styremøte"_s, u"dravik-Møtemal.pdf"_s, u"dravik-Møtemal.md"_s},
        // A note with neither is a "Notat", whatever the session is called.
        Case{"neither", entry(std::nullopt, std::nullopt), u"Styremøte"_s, u"dravik-Notat.pdf"_s, u"dravik-Notat.md"_s},
        Case{"neither, blank session title", entry(std::nullopt, std::nullopt), u" "_s, u"dravik-Notat.pdf"_s, u"dravik-Notat.md"_s},
        Case{"neither, no session title", entry(std::nullopt, std::nullopt), std::nullopt, u"dravik-Notat.pdf"_s, u"dravik-Notat.md"_s},
        // An empty title is the entry's title: the name rule's own fallback.
        Case{"empty title", entry(u""_s, u"Møtemal"_s), u"Styremøte"_s, u"dravik-notat.pdf"_s, u"dravik-notat.md"_s},
        Case{"no notes", std::nullopt, u"Styremøte 3/4"_s, u"dravik-Styremøte 3-4.pdf"_s, u"dravik-Styremøte 3-4.md"_s},
        Case{"no notes, no title", std::nullopt, std::nullopt, u"dravik-notat.pdf"_s, u"dravik-notat.md"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NoteExport::pdfFileName(c.selected, c.sessionTitle), c.pdf);
        EXPECT_EQ(NoteExport::markdownFileName(c.selected, c.sessionTitle), c.markdown);
    }
}

TEST(NoteExport, TheMarkdownKeepsCitedTextWithoutItsMarkup)
{
    NoteContent note;
    // The tag sits in mid-sentence, so the full stop after it and the spacing before it must
    // survive its removal.
    note.markdown = u"Vi ble enige om <cite data-src=\"transcript\" data-seg=\"2\">budsjettet</cite>."_s;
    EXPECT_EQ(NoteExport::markdownText(note), u"Vi ble enige om budsjettet."_s);
    note.markdown = u"<cite data-src=\"transcript\" data-seg=\"1\">Bare sitat</cite>"_s;
    EXPECT_EQ(NoteExport::markdownText(note), u"Bare sitat"_s);
    // White space is text; nothing at all is not.
    note.markdown = u"  "_s;
    EXPECT_EQ(NoteExport::markdownText(note), u"  "_s);
    note.markdown.clear();
    // Empty markdown and a missing note both give no text at all, rather than an empty string.
    EXPECT_FALSE(NoteExport::markdownText(note));
    EXPECT_FALSE(NoteExport::markdownText(std::nullopt));
}

TEST(NoteExport, AFileIsReplacedWholeOrLeftAsItWas)
{
    QTemporaryDir dir;
    const QUrl file = QUrl::fromLocalFile(dir.filePath(u"notat.md"_s));
    ASSERT_TRUE(NoteExport::write(file, "første"));
    // The second text is shorter than the first, so bytes left over from an overwrite in place
    // would show up in the comparison below.
    ASSERT_TRUE(NoteExport::write(file, "andre"));
    QFile written(file.toLocalFile());
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), QByteArray("andre"));
    // The note is the folder's only file, so replacing it left no temporary file behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{u"notat.md"_s});

    test::ReadOnlyFolder readOnly;
    EXPECT_FALSE(NoteExport::write(readOnly.file(u"notat.md"_s), "tekst"));
    // A URL that is not a local file is refused with false, the same answer as for a folder that
    // cannot be written to.
    EXPECT_FALSE(NoteExport::write(QUrl(u"https://orvane.example/notat.md"_s), "tekst"));
}

TEST(ExportFileChooser, AsksTheViewAndANewQuestionCancelsTheOpenOne)
{
    ExportFileChooser chooser;
    QList<QStringList> requests;
    QObject::connect(&chooser, &ExportFileChooser::requested, [&](const QString& name, const QString& message) {
        requests.append({name, message});
    });
    // The outer optional says whether the question has been answered, the inner one holds the
    // answer. An outer value with an empty inner one is therefore a cancelled question, distinct
    // from one still open.
    std::optional<std::optional<QUrl>> first;
    std::optional<std::optional<QUrl>> second;
    // The name is taken by value so that it lives in the coroutine's frame across the suspension.
    // The closure and the result variable are reached by reference, so both must outlive the task.
    const auto ask = [&chooser](std::optional<std::optional<QUrl>>& into, QString name) -> QCoro::Task<void> {
        into = co_await chooser.choose(std::move(name), u"Lagre notatet som PDF"_s);
    };
    // A QCoro task starts running when it is called, so the request has already been emitted when
    // the next line counts it.
    auto firstAsk = ask(first, u"a.pdf"_s);
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests.at(0), (QStringList{u"a.pdf"_s, u"Lagre notatet som PDF"_s}));
    EXPECT_TRUE(chooser.pending());
    auto secondAsk = ask(second, u"b.pdf"_s);
    // The second question alone completes the first; nothing has been accepted or rejected yet.
    // Its empty inner value is the cancellation.
    ASSERT_TRUE(test::waitUntil([&] { return first.has_value(); }));
    EXPECT_FALSE(first->has_value());
    chooser.accept(QUrl::fromLocalFile(u"/tmp/b.pdf"_s));
    ASSERT_TRUE(test::waitUntil([&] { return second.has_value(); }));
    // The accepted URL goes to the second question, the one open at that moment, and pending()
    // then drops to false.
    EXPECT_EQ(*second, QUrl::fromLocalFile(u"/tmp/b.pdf"_s));
    EXPECT_FALSE(chooser.pending());
    // An answer nobody waits for goes nowhere.
    chooser.reject();
    // One request for each of the two questions; neither the cancellation nor the late reject()
    // asked the view again.
    EXPECT_EQ(requests.size(), 2);
}

} // namespace
} // namespace orvane

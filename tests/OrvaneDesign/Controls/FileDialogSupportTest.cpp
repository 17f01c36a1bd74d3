/*
 * Checks the file dialogs' helpers: reading a local path from a dialog's answer, choosing and
 * remembering a start folder for each kind of file, and shaping names, extensions and filters.
 * Most tests run a table of inputs through one function. The folder test instead works in steps on
 * a temporary home and a defaults file, where each step depends on what the earlier ones stored or
 * removed. The last test loads the dialog's QML in a real engine.
 */
#include "OrvaneDesign/Controls/FileDialogSupport.h"
#include "OrvanePlatform/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QQmlEngine>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>

using namespace orvane;
using namespace Qt::StringLiterals;

TEST(FileDialogSupport, ReadsTheLocalPathFromWhatTheDialogHandsBack)
{
    struct Case {
        const char* name;
        QUrl chosen;
        QString path;
    };
    // The typed names are parsed by QUrl without a scheme, so in "Sprint #4 – hva nå?.md"
    // everything after the # lands in the fragment and path() alone would end at "Sprint ". The
    // expected value is the whole name as typed. An answer that is relative, remote or empty gives
    // an empty path.
    const std::array cases{
        Case{"a file picked in the list", QUrl::fromLocalFile(u"/home/kari/Dokumenter/Styremøte.md"_s),
             u"/home/kari/Dokumenter/Styremøte.md"_s},
        // Qt's dialog joins the folder and a typed name into a bare path.
        Case{"a typed name", QUrl(u"/home/kari/Dokumenter/dravik-Styremøte.md"_s),
             u"/home/kari/Dokumenter/dravik-Styremøte.md"_s},
        Case{"a typed name with # and ?", QUrl(u"/home/kari/Sprint #4 – hva nå?.md"_s), u"/home/kari/Sprint #4 – hva nå?.md"_s},
        Case{"a typed name with %", QUrl(u"/home/kari/100% ferdig.md"_s), u"/home/kari/100% ferdig.md"_s},
        Case{"a doubled slash", QUrl(u"/home/kari//notat.md"_s), u"/home/kari/notat.md"_s},
        Case{"a bare name", QUrl(u"notat.md"_s), QString()},
        Case{"another scheme", QUrl(u"https://orvane.example/notat.md"_s), QString()},
        Case{"nothing", QUrl(), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FileDialogSupport::localPath(c.chosen), c.path);
    }
}

// Each kind of file starts where the last of its kind was chosen, as long as
// that folder is there.
TEST(FileDialogSupport, StartsInTheFolderLastChosenForTheKindElseInTheDocumentsElseAtHome)
{
    const QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QDir homeDir(home.path());
    ASSERT_TRUE(homeDir.mkpath(u"Documents/Referater"_s));
    ASSERT_TRUE(homeDir.mkpath(u"Lyd"_s));
    const QByteArray oldHome = qgetenv("HOME");
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    // HOME has to point at the temporary folder before the first lookup, since QDir::homePath()
    // reads it on Unix. The config folder is moved too, so that the user's own setting for the
    // documents folder cannot decide the result.
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(homeDir.filePath(u".config"_s)));
    UserDefaults defaults(homeDir.filePath(u"defaults.json"_s));
    const QString documents = homeDir.filePath(u"Documents"_s);
    const QString referater = homeDir.filePath(u"Documents/Referater"_s);

    // Nothing is remembered yet, so this is the plain fallback to the documents folder.
    EXPECT_EQ(FileDialogSupport::startDirectory(u"md"_s, defaults), documents);
    FileDialogSupport::rememberFolder(u"md"_s, QUrl::fromLocalFile(referater + u"/Styremøte.md"_s), defaults);
    // This answer is a bare path, while the one above is a file URL; both forms have to leave a
    // folder behind.
    FileDialogSupport::rememberFolder(u"m4a"_s, QUrl(homeDir.filePath(u"Lyd/opptak.m4a"_s)), defaults);
    // An answer that names no local file leaves the folder as it was.
    FileDialogSupport::rememberFolder(u"md"_s, QUrl(u"https://orvane.example/notat.md"_s), defaults);
    // Each kind keeps its own folder: md still has Referater after m4a stored Lyd, and pdf, which
    // was never chosen, falls back to the documents folder.
    EXPECT_EQ(FileDialogSupport::startDirectory(u"md"_s, defaults), referater);
    EXPECT_EQ(FileDialogSupport::startDirectory(u"m4a"_s, defaults), homeDir.filePath(u"Lyd"_s));
    EXPECT_EQ(FileDialogSupport::startDirectory(u"pdf"_s, defaults), documents);
    // The folders are kept beyond this store's life.
    EXPECT_EQ(UserDefaults(defaults.filePath()).stringValue(FileDialogSupport::folderKey(u"md"_s)), referater);

    // The stored folder now points at nothing, so the lookup has to test that it exists. The
    // folders go from the inside out: removing Documents first would take Referater with it, and
    // the step back to Documents would go unchecked.
    ASSERT_TRUE(QDir(referater).removeRecursively());
    EXPECT_EQ(FileDialogSupport::startDirectory(u"md"_s, defaults), documents);
    ASSERT_TRUE(QDir(documents).removeRecursively());
    EXPECT_EQ(FileDialogSupport::startDirectory(u"md"_s, defaults), QDir::homePath());

    qputenv("HOME", oldHome);
    qputenv("XDG_CONFIG_HOME", oldConfig);
}

TEST(FileDialogSupport, TellsTheKindOfFileByTheProposedNameElseByTheFirstFilter)
{
    struct Case {
        QString proposedName;
        QStringList nameFilters;
        QString kind;
    };
    // The kind is the lower-case extension, so .PDF and .pdf share one folder. The filter decides
    // only when there is no name. In "Referat 5. mars" the last dot is followed by a space and a
    // word, which is not an extension, so the kind is empty.
    const std::array cases{
        Case{u"dravik-Styremøte.md"_s, {}, u"md"_s},
        Case{u"dravik-Styremøte.PDF"_s, {u"PDF (*.PDF)"_s}, u"pdf"_s},
        Case{u"Styremøte 5. mars 2024 09.48.m4a"_s, {}, u"m4a"_s},
        // The dictionary's import and export share their folder.
        Case{u"dictionary-export.json"_s, {u"JSON (*.json)"_s}, u"json"_s},
        Case{QString(), {u"JSON (*.json)"_s}, u"json"_s},
        Case{u"Referat 5. mars"_s, {}, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.proposedName.toStdString());
        EXPECT_EQ(FileDialogSupport::kindOf(c.proposedName, c.nameFilters), c.kind);
    }
}

// A proposed name a USB stick or a Windows share takes as it is.
TEST(FileDialogSupport, ProposesANameEveryFileSystemTakes)
{
    struct Case {
        QString name;
        QString portable;
    };
    // A colon becomes a dot, which keeps 09:48 readable as 09.48. The other characters replaced
    // here become one hyphen each, without merging: ">?" in the second name gives "--". Dots and
    // spaces at the end are dropped, while # stays.
    const std::array cases{
        Case{u"Styremøte 5. mars 2024 09:48.m4a"_s, u"Styremøte 5. mars 2024 09.48.m4a"_s},
        Case{u"Plan A/B <utkast>?.md"_s, u"Plan A-B -utkast--.md"_s},
        Case{u"Linje\ttab*\"sitat\"|.pdf"_s, u"Linje-tab--sitat--.pdf"_s},
        Case{u"Slutter med punktum. "_s, u"Slutter med punktum"_s},
        Case{u"dravik-Sprint #4.md"_s, u"dravik-Sprint #4.md"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_EQ(FileDialogSupport::portableName(c.name), c.portable);
        // The proposal is built as a local file URL, so a # in the name stays part of the path.
        EXPECT_EQ(FileDialogSupport::proposedFile(c.name, u"/home/kari/Dokumenter"_s),
                  QUrl::fromLocalFile(u"/home/kari/Dokumenter/"_s + c.portable));
    }
}

// A name typed without an extension is saved with the kind's.
TEST(FileDialogSupport, AddsTheKindsExtensionToANameTypedWithoutOne)
{
    struct Case {
        QUrl chosen;
        QString proposed;
        QString path;
    };
    // A dot in the typed name is not proof of an extension: " mars" after "5." and the digits in
    // "14.30" both still get .md. A real extension is kept even when it differs from the proposed
    // one, so Referat.txt stays as it is. With no extension in the proposed name there is nothing
    // to add.
    const std::array cases{
        Case{QUrl(u"/home/kari/Referat"_s), u"Referat.pdf"_s, u"/home/kari/Referat.pdf"_s},
        Case{QUrl::fromLocalFile(u"/home/kari/Referat 5. mars"_s), u"Referat.md"_s, u"/home/kari/Referat 5. mars.md"_s},
        Case{QUrl::fromLocalFile(u"/home/kari/Referat 14.30"_s), u"Referat.md"_s, u"/home/kari/Referat 14.30.md"_s},
        Case{QUrl::fromLocalFile(u"/home/kari/Referat.md"_s), u"Referat.md"_s, u"/home/kari/Referat.md"_s},
        Case{QUrl::fromLocalFile(u"/home/kari/lyd.m4a"_s), u"lyd.m4a"_s, u"/home/kari/lyd.m4a"_s},
        Case{QUrl::fromLocalFile(u"/home/kari/Referat.txt"_s), u"Referat.md"_s, u"/home/kari/Referat.txt"_s},
        Case{QUrl::fromLocalFile(u"/home/kari/ordbok"_s), u"dictionary-export.json"_s, u"/home/kari/ordbok.json"_s},
        Case{QUrl::fromLocalFile(u"/home/kari/uten"_s), u"uten-endelse"_s, u"/home/kari/uten"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        // Comparing through localPath makes a bare path and a file URL to the same file count as
        // equal.
        EXPECT_EQ(FileDialogSupport::localPath(FileDialogSupport::withExtension(c.chosen, c.proposed)), c.path);
    }
}

TEST(FileDialogSupport, OffersTheSavedFilesKindThenEveryFile)
{
    struct Case {
        QString fileName;
        QStringList filters;
    };
    // The pattern keeps the case of the name's extension, so .PDF gives *.PDF, although kindOf
    // lowers it. An extension without a label of its own is named by its capitals, as with TXT. A
    // name with no extension leaves only the filter for every file.
    const std::array cases{
        Case{u"dravik-Styremøte.md"_s, {u"Markdown (*.md)"_s, u"Alle filer (*)"_s}},
        Case{u"dravik-Styremøte.PDF"_s, {u"PDF (*.PDF)"_s, u"Alle filer (*)"_s}},
        Case{u"Styremøte.m4a"_s, {u"Lyd (*.m4a)"_s, u"Alle filer (*)"_s}},
        Case{u"ordbok.json"_s, {u"JSON (*.json)"_s, u"Alle filer (*)"_s}},
        Case{u"notat.txt"_s, {u"TXT (*.txt)"_s, u"Alle filer (*)"_s}},
        Case{u"uten-endelse"_s, {u"Alle filer (*)"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fileName.toStdString());
        EXPECT_EQ(FileDialogSupport::saveFilters(c.fileName), c.filters);
    }
}

TEST(FileDialogSupport, TheDialogsQmlLoadsWhereQtsModulesAreInstalled)
{
    QQmlEngine engine;
    // No value means the QML loaded. Otherwise the returned text becomes the failure message. The
    // result depends on the QML modules installed on the machine that runs the test.
    const std::optional<QString> errors = FileDialogSupport::loadErrors(engine);
    EXPECT_FALSE(errors.has_value()) << errors.value_or(QString()).toStdString();
}

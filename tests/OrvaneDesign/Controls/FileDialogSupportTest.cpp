#include "OrvaneDesign/Controls/FileDialogSupport.h"

#include <QDir>
#include <QQmlEngine>
#include <QStandardPaths>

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

TEST(FileDialogSupport, ProposesTheNameInTheDocumentsFolderElseAtHome)
{
    const QDir documents(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    const QString folder = documents.exists() ? documents.path() : QDir::homePath();
    const QUrl proposed = FileDialogSupport::proposedFile(u"dravik-Sprint #4.md"_s);
    EXPECT_TRUE(proposed.isLocalFile());
    EXPECT_EQ(proposed.toLocalFile(), QDir(folder).filePath(u"dravik-Sprint #4.md"_s));
}

// A proposed name a USB stick or a Windows share takes as it is.
TEST(FileDialogSupport, ProposesANameEveryFileSystemTakes)
{
    struct Case {
        QString name;
        QString portable;
    };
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
        EXPECT_EQ(FileDialogSupport::proposedFile(c.name).fileName(), c.portable);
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
    const std::array cases{
        Case{QUrl(u"/home/kari/Referat"_s), u"Referat.pdf"_s, u"/home/kari/Referat.pdf"_s},
        Case{QUrl::fromLocalFile(u"/home/kari/Referat 5. mars"_s), u"Referat.md"_s, u"/home/kari/Referat 5. mars.md"_s},
        Case{QUrl::fromLocalFile(u"/home/kari/Referat.md"_s), u"Referat.md"_s, u"/home/kari/Referat.md"_s},
        Case{QUrl::fromLocalFile(u"/home/kari/Referat.txt"_s), u"Referat.md"_s, u"/home/kari/Referat.txt"_s},
        Case{QUrl::fromLocalFile(u"/home/kari/ordbok"_s), u"dictionary-export.json"_s, u"/home/kari/ordbok.json"_s},
        Case{QUrl::fromLocalFile(u"/home/kari/uten"_s), u"uten-endelse"_s, u"/home/kari/uten"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(FileDialogSupport::localPath(FileDialogSupport::withExtension(c.chosen, c.proposed)), c.path);
    }
}

TEST(FileDialogSupport, OffersTheSavedFilesKindThenEveryFile)
{
    struct Case {
        QString fileName;
        QStringList filters;
    };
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
    const std::optional<QString> errors = FileDialogSupport::loadErrors(engine);
    EXPECT_FALSE(errors.has_value()) << errors.value_or(QString()).toStdString();
}

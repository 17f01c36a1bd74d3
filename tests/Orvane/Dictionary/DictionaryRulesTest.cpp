// The dictionary views' rules: the file format of export and import with its
// limits, the wording of failures, rows, badges and packs, the filter and
// the entry editor.
#include "Dictionary/DictionaryEditorModel.h"
#include "Dictionary/DictionaryFile.h"
#include "Dictionary/DictionaryPaneModel.h"
#include "Dictionary/DictionaryWording.h"

#include "OrvaneClient/Api/DravikClient.h"

#include "support/RunTask.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <array>
#include <csignal>
#include <stdexcept>

using namespace orvane;
using namespace Qt::StringLiterals;

namespace {

// Checks the rules beneath the dictionary views without a window or a back-end. Stored fixtures
// and generated files go through DictionaryFile::read, which answers with either entries or an
// error text, and DictionaryFile::write is made to fail by a file size limit. The wording
// functions, the pane model and the editor model are then called directly and compared with the
// Norwegian strings a person sees. The tests share no state: files are written to a temporary
// folder of the test's own, and FileSizeLimit puts the process back as it was when its scope ends.
QString fixture(const QString& name)
{
    return QStringLiteral(ORVANE_DICTIONARY_FIXTURES) + u"/"_s + name;
}

// A file of exactly `size` bytes holding `entries` valid entries, padded
// with spaces after the array.
QByteArray fileOf(int entries, qint64 size = -1)
{
    // JSON allows white space after the closing bracket, so padding changes the size and leaves
    // the entries valid. With the default size of -1, or one the array already exceeds, nothing is
    // added and nothing is cut.
    QJsonArray array;
    for (int i = 0; i < entries; ++i)
        array.append(QJsonObject{{u"type"_s, u"term"_s}, {u"original"_s, u"ord%1"_s.arg(i)}});
    QByteArray bytes = QJsonDocument(array).toJson(QJsonDocument::Compact);
    if (size >= 0 && bytes.size() < size)
        bytes.append(QByteArray(size - bytes.size(), ' '));
    return bytes;
}

// The file is opened for writing only, which truncates it, so a name can be used again for the
// next case. The QFile flushes and closes as it goes out of scope, before the caller reads the
// path.
QString writeTemp(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

// Files written while it lives stop growing at `bytes`; a write past it
// fails instead of ending the process.
class FileSizeLimit {
public:
    // The signal is ignored before the limit is lowered, because SIGXFSZ ends the process by
    // default; once ignored, the write returns an error instead. Only the soft limit is changed:
    // the hard one stays as it was, so an ordinary process may raise the soft limit again in the
    // destructor.
    explicit FileSizeLimit(rlim_t bytes)
    {
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_before);
        rlimit limited = m_before;
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    // Undoes the constructor in reverse: the limit goes up first, so no write can meet the low
    // limit while the signal has its default, fatal action again.
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_before);
        std::signal(SIGXFSZ, SIG_DFL);
    }
    // A copy would restore the limit when it is destroyed, while the original still counts on it.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    // Both limits as they were before the constructor ran.
    rlimit m_before{};
};

} // namespace

TEST(DictionaryFile, ReadsEveryEntryWithTheDefaultsOfMissingKeys)
{
    const DictionaryFile::Reading reading = DictionaryFile::read(fixture(u"valid.json"_s));
    ASSERT_TRUE(reading.entries) << reading.error.toStdString();
    // The last two values are caseSensitive and isEnabled, in that order, so "dravick" is case
    // sensitive and switched off. The third entry is a correction without a replacement, which
    // read accepts.
    const QList<DictionaryExportEntry> expected{
        {DictionaryEntryType::term, u"Orvane"_s, std::nullopt, false, true},
        {DictionaryEntryType::correction, u"dravick"_s, u"Dravik"_s, true, false},
        {DictionaryEntryType::correction, u"kubernetees"_s, std::nullopt, false, true},
    };
    EXPECT_EQ(*reading.entries, expected);
    // What is sent names every key but a replacement that is not there.
    EXPECT_EQ(
        reading.entries->first().toJson(),
        (QJsonObject{{u"type"_s, u"term"_s}, {u"original"_s, u"Orvane"_s}, {u"caseSensitive"_s, false}, {u"isEnabled"_s, true}}));
    const DictionaryFile::Reading empty = DictionaryFile::read(fixture(u"empty.json"_s));
    // An empty array is a successful reading: entries is set and holds an empty list, unlike a
    // refused file, where it is not set at all.
    ASSERT_TRUE(empty.entries);
    EXPECT_TRUE(empty.entries->isEmpty());
}

TEST(DictionaryFile, RefusesAWholeFileForOneBadElementOrAWrongShape)
{
    // The files are broken in different ways but share one message, and entries stays unset
    // instead of holding the elements that could be read.
    for (const QString& name : {u"unknown-type.json"_s, u"object.json"_s, u"wrong-kind.json"_s, u"missing-original.json"_s,
                                u"number-original.json"_s, u"truncated.json"_s}) {
        SCOPED_TRACE(name.toStdString());
        const DictionaryFile::Reading reading = DictionaryFile::read(fixture(name));
        EXPECT_FALSE(reading.entries);
        EXPECT_EQ(reading.error, u"Filen er ikke en gyldig ordbok-eksport."_s);
    }
}

TEST(DictionaryFile, AppliesTheSizeAndCountLimitsAtTheirEdges)
{
    const QTemporaryDir dir;
    struct Case {
        const char* name;
        QByteArray bytes;
        // Empty: the file is read.
        QString error;
    };
    // The first two cases hold the same two entries and differ by one byte of padding, so only the
    // size decides. The 3 MB case would fail as JSON too; getting the size message shows that the
    // size is checked before parsing. An entry in the count cases takes about 37 bytes, so 10 000
    // of them are some 370 000 bytes, far from the size limit, and only the count can refuse them.
    const std::array cases{
        Case{"exactly 2 000 000 bytes", fileOf(2, DictionaryFile::maxBytes), {}},
        Case{"one byte more", fileOf(2, DictionaryFile::maxBytes + 1), u"Filen er for stor (maks 2 MB)."_s},
        Case{"3 MB that is no JSON at all", QByteArray(3'000'000, 'x'), u"Filen er for stor (maks 2 MB)."_s},
        Case{"exactly 10 000 entries", fileOf(10'000), {}},
        Case{"10 001 entries", fileOf(10'001), u"For mange oppføringer (maks 10 000)."_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DictionaryFile::Reading reading = DictionaryFile::read(writeTemp(dir, u"f.json"_s, c.bytes));
        EXPECT_EQ(reading.error, c.error);
        // Exactly one side is filled in: entries without an error text, or an error text without
        // entries.
        EXPECT_EQ(reading.entries.has_value(), c.error.isEmpty());
    }
}

TEST(DictionaryFile, NamesAFileThatCannotBeRead)
{
    const QTemporaryDir dir;
    // One path does not exist and the other is a folder, which cannot be opened as a file; both
    // get the same message.
    for (const QString& path : {dir.filePath(u"missing.json"_s), dir.path()}) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_EQ(DictionaryFile::read(path).error, u"Kunne ikke lese filen."_s);
    }
}

TEST(DictionaryFile, WritesTheBytesUnchangedAndKeepsTheOldFileWhenAWriteFails)
{
    const QTemporaryDir dir;
    const QString path = dir.filePath(u"dictionary-export.json"_s);
    // The trailing control character makes this invalid JSON, so it comes back unchanged only if
    // write neither parses nor reformats what it is given.
    const QByteArray bytes("[{\"whatever\": \"the back-end sends\"}]\n\x01");
    ASSERT_TRUE(DictionaryFile::write(path, bytes));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), bytes);
    // The same QFile is opened again below, and open fails on a file that is already open.
    file.close();

    // A disk that fills up halfway through the export (a file size limit
    // stands in for it): the old file stays whole.
    {
        // The write is 65 536 bytes against a limit of 4096, so it breaks off partway. The limit
        // holds for the whole process, hence the inner scope, which lifts it before the test goes
        // on.
        const FileSizeLimit limit(4096);
        EXPECT_FALSE(DictionaryFile::write(path, QByteArray(64 * 1024, 'x')));
    }
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), bytes);
    // A folder that does not exist makes the write fail; write does not create it.
    EXPECT_FALSE(DictionaryFile::write(dir.filePath(u"no/such/folder/x.json"_s), bytes));
}

TEST(DictionaryWording, WordsAFailedChangeByTheAnswersStatusOnly)
{
    struct Case {
        const char* name;
        std::exception_ptr error;
        QString text;
    };
    // 409 and 404 have their own texts; another status, a transport failure and an exception of a
    // different type fall back to the general one. The "detail" in a body never reaches the text.
    const std::array cases{
        Case{"409", std::make_exception_ptr(DravikClient::APIError::http(409, u"{\"detail\":\"dup\"}"_s)),
             u"Oppføringen finnes allerede."_s},
        Case{"404", std::make_exception_ptr(DravikClient::APIError::http(404, {})), u"Oppføringen finnes ikke lenger."_s},
        Case{"500", std::make_exception_ptr(DravikClient::APIError::http(500, u"{\"detail\":\"x\"}"_s)),
             u"Kunne ikke lagre oppføringen."_s},
        Case{"no network",
             std::make_exception_ptr(
                 DravikClient::APIError::transport(DravikClient::APIError::NetworkFailure::notConnectedToInternet, u"offline"_s)),
             u"Kunne ikke lagre oppføringen."_s},
        Case{"any other error", std::make_exception_ptr(std::runtime_error("disk")), u"Kunne ikke lagre oppføringen."_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(dictionaryErrorMessage(c.error), c.text);
    }
}

TEST(DictionaryWording, NamesKindsSwitchesAndPacks)
{
    EXPECT_EQ(DictionaryWording::typeLabel(u"term"_s), u"Ord"_s);
    EXPECT_EQ(DictionaryWording::typeLabel(u"correction"_s), u"Korreksjon"_s);
    EXPECT_EQ(DictionaryWording::enabledHelp(true), u"Aktiv"_s);
    EXPECT_EQ(DictionaryWording::enabledHelp(false), u"Deaktivert"_s);
    EXPECT_EQ(DictionaryWording::subscribeHelp(true), u"Abonnert"_s);
    EXPECT_EQ(DictionaryWording::subscribeHelp(false), u"Abonner"_s);
    EXPECT_EQ(DictionaryWording::unfoldHelp(true), u"Skjul innhold"_s);
    EXPECT_EQ(DictionaryWording::unfoldHelp(false), u"Vis innhold"_s);
    EXPECT_EQ(DictionaryWording::packEntryCount(12), u"12 oppføringer"_s);
    EXPECT_EQ(DictionaryWording::correctionChip(u"k8"_s, u"Kubernetes"_s), u"k8 → Kubernetes"_s);

    // Keys are matched by exact case: "globe" has its own symbol, while "Globe" gets the book, as
    // unknown and empty keys do. The size is written out, so adding a row means raising the 10; a
    // row left unfilled would expect an empty symbol for an empty key and fail.
    const std::array<std::pair<QString, QString>, 10> icons{{
        {u"activity"_s, u"waveform.path.ecg"_s},
        {u"bot"_s, u"cpu"_s},
        {u"cpu"_s, u"cpu"_s},
        {u"cloud"_s, u"cloud"_s},
        {u"compass"_s, u"safari"_s},
        {u"globe"_s, u"globe"_s},
        {u"lightbulb"_s, u"lightbulb"_s},
        {u"Globe"_s, u"book.closed"_s},
        {u"rocket"_s, u"book.closed"_s},
        {u""_s, u"book.closed"_s},
    }};
    for (const auto& [key, symbol] : icons) {
        SCOPED_TRACE(key.toStdString());
        EXPECT_EQ(DictionaryWording::packIconSymbol(key), symbol);
    }
    // No line is shown without a publisher, or for one publisher matched by exact case; the same
    // name in lower case is shown like any other.
    EXPECT_EQ(DictionaryWording::packPublisherLine({}), QString());
    EXPECT_EQ(DictionaryWording::packPublisherLine(u"Velno"_s), QString());
    EXPECT_EQ(DictionaryWording::packPublisherLine(u"velno"_s), u"av velno"_s);
    EXPECT_EQ(DictionaryWording::packPublisherLine(u"Språkrådet"_s), u"av Språkrådet"_s);
}

TEST(DictionaryPaneModel, LabelsItsFiltersAndHidesTheEntryActionsUnderPacks)
{
    // The model has no store here, so the labels, the filter and showsEntryActions must work
    // before setStore is called.
    DictionaryPaneModel pane;
    EXPECT_EQ(pane.filterLabels(), (QStringList{u"Alle"_s, u"Ord"_s, u"Korreksjoner"_s, u"Pakker"_s}));
    EXPECT_TRUE(pane.showsEntryActions());
    pane.setFilter(DictionaryPaneModel::Filter::Packs);
    EXPECT_FALSE(pane.showsEntryActions());
    pane.setFilter(DictionaryPaneModel::Filter::Corrections);
    EXPECT_TRUE(pane.showsEntryActions());
}

TEST(DictionaryEditorModel, TitlesAndLabelsFollowTheKindAndWhetherItEdits)
{
    struct Case {
        DictionaryEntryType type;
        bool editing;
        QString title;
        QString label;
        QString placeholder;
    };
    const std::array cases{
        Case{DictionaryEntryType::term, false, u"Nytt ord"_s, u"Ord"_s, u"f.eks. Kubernetes"_s},
        Case{DictionaryEntryType::term, true, u"Rediger ord"_s, u"Ord"_s, u"f.eks. Kubernetes"_s},
        Case{DictionaryEntryType::correction, false, u"Ny korreksjon"_s, u"Feil tekst"_s, u"f.eks. kubernetees"_s},
        Case{DictionaryEntryType::correction, true, u"Rediger korreksjon"_s, u"Feil tekst"_s, u"f.eks. kubernetees"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        // An entry ID makes the editor edit and its absence makes it create. The save action is
        // left empty, as this test never calls save().
        const DictionaryEditorModel editor(c.editing ? std::optional<QString>(u"e1"_s) : std::nullopt,
                                           DictionaryDraft{c.type, {}, {}, false}, {});
        EXPECT_EQ(editor.title(), c.title);
        EXPECT_EQ(editor.originalLabel(), c.label);
        EXPECT_EQ(editor.originalPlaceholder(), c.placeholder);
        EXPECT_EQ(editor.showsReplacement(), c.type == DictionaryEntryType::correction);
    }
}

TEST(DictionaryEditorModel, SavesOnlyAValidDraftAndKeepsTheSheetOpenWithTheWordedFailure)
{
    // The save action captures these by reference, so they are declared before the editor and
    // outlive it.
    int saves = 0;
    bool fail = true;
    DictionaryDraft sent;
    DictionaryEditorModel editor(std::nullopt, DictionaryDraft{DictionaryEntryType::correction, {}, {}, false},
                                 [&](DictionaryDraft draft) -> QCoro::Task<void> {
                                     ++saves;
                                     sent = draft;
                                     if (fail)
                                         throw DravikClient::APIError::http(409, {});
                                     // The co_return makes the lambda a coroutine, so the
                                     // exception above it is kept in the task and thrown where the
                                     // editor awaits it, not out of the call itself.
                                     co_return;
                                 });
    const QSignalSpy dismissed(&editor, &DictionaryEditorModel::dismissed);

    // White space alone counts as empty, line breaks included. save() checks the draft itself, so
    // calling it past a disabled button still sends nothing.
    editor.setOriginal(u" \n "_s);
    editor.setReplacement(u"Kubernetes"_s);
    EXPECT_FALSE(editor.canSave());
    editor.save();
    EXPECT_EQ(saves, 0);

    editor.setOriginal(u" kubernetees "_s);
    // A correction needs both texts: a blank replacement blocks saving just as a blank original
    // does.
    editor.setReplacement(u"  "_s);
    EXPECT_FALSE(editor.canSave());
    editor.setReplacement(u"Kubernetes "_s);
    ASSERT_TRUE(editor.canSave());
    editor.save();
    ASSERT_TRUE(test::waitUntil([&] { return !editor.busy(); }));
    EXPECT_EQ(saves, 1);
    // The blanks around the text are ignored when judging the draft but still sent; the editor
    // does not trim what it hands over.
    EXPECT_EQ(sent.original, u" kubernetees "_s);
    EXPECT_EQ(editor.errorMessage(), u"Oppføringen finnes allerede."_s);
    EXPECT_EQ(dismissed.count(), 0);

    // The draft is still in place after the failure, so the same save can be repeated. Success
    // clears the old message and emits dismissed once.
    fail = false;
    editor.save();
    ASSERT_TRUE(test::waitUntil([&] { return dismissed.count() == 1; }));
    EXPECT_EQ(editor.errorMessage(), QString());
    EXPECT_FALSE(editor.busy());
}

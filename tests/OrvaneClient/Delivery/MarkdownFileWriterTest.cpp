/*
 * Checks that a note is written to disk as exactly its UTF-8 bytes, that an old file is replaced
 * as a whole, and that failure is reported by an exception. Files are read back as raw bytes, and
 * the hash is compared with an outside tool and with fixed digests.
 */
#include "OrvaneClient/Delivery/MarkdownFileWriter.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>

using namespace orvane;
using namespace Qt::StringLiterals;

namespace {

// Uses EXPECT because the ASSERT macros return without a value and do not compile in a function
// that returns one.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

// Hashes the file with the system's sha256sum, which must be on the path, so the result does not
// depend on the code under test. The output starts with 64 hex digits, followed by the file name.
QString sha256sum(const QString& path)
{
    QProcess process;
    process.start(u"sha256sum"_s, {path});
    EXPECT_TRUE(process.waitForFinished());
    return QString::fromLatin1(process.readAllStandardOutput().left(64));
}

} // namespace

TEST(MarkdownFileWriter, CreatesMissingFoldersAndWritesUtf8WithoutBom)
{
    QTemporaryDir root;
    const QString path = root.filePath(u"a/b/c/2026-03-05 Møte — Notat.md"_s);
    const QString text = u"# Ærlig møte 👍🏽\n\nTekst.\n"_s;
    MarkdownFileWriter().write(text, path);
    EXPECT_EQ(readAll(path), text.toUtf8());
    EXPECT_EQ(sha256sum(path), MarkdownFileWriter::contentHash(text));
}

TEST(MarkdownFileWriter, ReplacesAnExistingFileWhole)
{
    QTemporaryDir root;
    const QString path = root.filePath(u"note.md"_s);
    // The first text is much longer than the second, so bytes left over from it would show up.
    MarkdownFileWriter().write(QString(4096, u'x'), path);
    MarkdownFileWriter().write(u"kort"_s, path);
    EXPECT_EQ(readAll(path), QByteArrayLiteral("kort"));
    // Hidden files are listed too, so a leftover temporary file would be noticed.
    EXPECT_EQ(QDir(root.path()).entryList(QDir::Files | QDir::Hidden), QStringList{u"note.md"_s});
}

TEST(MarkdownFileWriter, ThrowsWhenTheFolderCannotBeMade)
{
    QTemporaryDir root;
    // A regular file sits where a folder is needed, so creating the path cannot succeed.
    const QString blocker = root.filePath(u"file"_s);
    MarkdownFileWriter().write(u"x"_s, blocker);
    EXPECT_THROW(MarkdownFileWriter().write(u"y"_s, blocker + u"/below/note.md"_s), FileWriting::Error);

    EXPECT_FALSE(QFile::exists(blocker + u"/below/note.md"_s));
}

TEST(MarkdownFileWriter, HashesUtf8BytesAsLowerCaseHex)
{
    struct Case {
        QString text;
        QString expected;
    };
    const std::array cases{
        Case{u""_s, u"e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"_s},
        Case{u"abc"_s, u"ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(MarkdownFileWriter::contentHash(c.text), c.expected);
    }
    // A single line break at the end must change the hash, so the text is not trimmed before
    // hashing.
    EXPECT_NE(MarkdownFileWriter::contentHash(u"a"_s), MarkdownFileWriter::contentHash(u"a\n"_s));
}

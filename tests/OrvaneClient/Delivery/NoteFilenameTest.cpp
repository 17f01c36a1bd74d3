/*
 * Checks how a note gets its file name from date, title and template. Title and template are
 * cleaned first, empty results are replaced by default words, the name is cut to a byte limit, and
 * a number is added if it is already taken. The caller passes the time zone and the set of
 * existing names, so these tests need no files on disk.
 */
#include "OrvaneClient/Delivery/NoteFilename.h"

#include "support/ScopedTimeZone.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <array>

using namespace orvane;
using namespace Qt::StringLiterals;

namespace {

const QTimeZone utc = QTimeZone::utc();
// The time of day matters too: 14:30 turns up as 14.30 in names without a usable title.
const QDateTime fifthOfMarch = QDateTime(QDate(2026, 3, 5), QTime(14, 30), QTimeZone::utc());

} // namespace

TEST(NoteFilename, SanitizesTitlesByWholeCharacters)
{
    struct Case {
        const char* what;
        QString input;
        std::optional<QString> expected;
    };
    // Dropping works on whole visible characters: a colon with a combining accent goes together
    // with the accent, and a joined family emoji leaves no parts behind. Pairs of spaces are then
    // replaced once from left to right, so four spaces become two, three become two and two become
    // one. The last is why "Familie møte" has a single space where the emoji stood. Text with
    // nothing left gives std::nullopt, which lets make choose its default words.
    const std::array cases{
        Case{"Norwegian letters stay", u"Ærlig møte på Øya"_s, u"Ærlig møte på Øya"_s},
        Case{"colon and solidus dropped", u"Prosjekt: Q3/Q4"_s, u"Prosjekt Q3Q4"_s},
        Case{"only forbidden and spaces", u"  ?? "_s, std::nullopt},
        Case{"four spaces become two", u"A    B"_s, u"A  B"_s},
        Case{"three spaces become two", u"A   B"_s, u"A  B"_s},
        Case{"emoji with skin tone stays", u"Hei 👍🏽"_s, u"Hei 👍🏽"_s},
        Case{"ZWJ family emoji dropped whole", u"Familie 👨\u200D👩\u200D👧 møte"_s, u"Familie møte"_s},
        Case{"combining mark stays with its letter", u"Cafe\u0301"_s, u"Cafe\u0301"_s},
        Case{"combining mark on a colon drops both", u"a:\u0301b"_s, u"ab"_s},
        Case{"tab and line break dropped", u"Linje\tén\nto"_s, u"Linjeénto"_s},
        Case{"NUL and escape dropped", u"a"_s + QChar(0) + u"b\u001Bc"_s, u"abc"_s},
        Case{"parent-folder path loses its separators", u"../../etc/passwd"_s, u"....etcpasswd"_s},
        Case{"backslash path", u"..\\..\\x"_s, u"....x"_s},
        Case{"empty text", u""_s, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(NoteFilename::sanitize(c.input), c.expected);
    }
    EXPECT_EQ(NoteFilename::sanitize(std::nullopt), std::nullopt);
}

TEST(NoteFilename, BuildsNameFromDateTitleAndTemplate)
{
    // With a usable title the time is left out of the name.
    EXPECT_EQ(NoteFilename::make(fifthOfMarch, u"Prosjekt: Q3/Q4"_s, u"Oppsummering"_s, {}, utc),
              u"2026-03-05 Prosjekt Q3Q4 — Oppsummering.md"_s);
    // This title cleans to nothing, so "Møte" and the time take its place. The template falls back
    // to "Notat", both when it is missing and, in the next check, when it is only a slash.
    EXPECT_EQ(NoteFilename::make(fifthOfMarch, u"  ?? "_s, std::nullopt, {}, utc), u"2026-03-05 Møte 14.30 — Notat.md"_s);
    EXPECT_EQ(NoteFilename::make(fifthOfMarch, std::nullopt, u"/"_s, {}, utc), u"2026-03-05 Møte 14.30 — Notat.md"_s);
}

TEST(NoteFilename, NumbersCollisionsFromTwoAndComparesExactly)
{
    const QString plain = u"2026-03-05 Møte — Notat.md"_s;
    const QString two = u"2026-03-05 Møte — Notat (2).md"_s;
    struct Case {
        const char* what;
        QSet<QString> existing;
        QString expected;
    };
    // Numbering starts at 2 and is used only if the plain name is taken, so a lone (2) leaves the
    // plain name free. Names are compared with their letter case.
    const std::array cases{
        Case{"free", {}, plain},
        Case{"plain taken", {plain}, two},
        Case{"plain and 2 taken", {plain, two}, u"2026-03-05 Møte — Notat (3).md"_s},
        Case{"only 2 taken", {two}, plain},
        Case{"other letter case is free", {u"2026-03-05 møte — notat.md"_s}, plain},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(NoteFilename::make(fifthOfMarch, u"Møte"_s, std::nullopt, c.existing, utc), c.expected);
    }
}

TEST(NoteFilename, ShortensLongNamesOnCharacterBoundariesKeepingEndingAndNumber)
{
    struct Case {
        const char* what;
        QString title;
        QString templateName;
    };
    // Length counts in UTF-8 bytes, not letters: 150 ø take 300 bytes, 40 emoji of 8 bytes take
    // 320, and 120 accented e of 3 bytes take 360. The last row shows that a long template must be
    // cut as well.
    const std::array cases{
        Case{"300 bytes of ASCII", QString(300, u'a'), u"Notat"_s},
        Case{"150 two-byte letters", QString(150, u'ø'), u"Notat"_s},
        Case{"skin-toned emoji", u"👍🏽"_s.repeated(40), u"Notat"_s},
        Case{"combining marks", u"e\u0301"_s.repeated(120), u"Notat"_s},
        Case{"huge template name", u"Kort"_s, QString(300, u'å')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString plain = NoteFilename::make(fifthOfMarch, c.title, c.templateName, {}, utc);
        EXPECT_LE(plain.toUtf8().size(), NoteFilename::maximumNameBytes);
        EXPECT_TRUE(plain.startsWith(u"2026-03-05 "_s));
        EXPECT_TRUE(plain.endsWith(u".md"_s));
        // The cut never splits a character: the name is valid UTF-16 and
        // every kept emoji keeps its skin tone, every e its accent.
        EXPECT_FALSE(plain.isEmpty());
        // Half a surrogate pair cannot be written as UTF-8 and would come back as another
        // character, so the round trip reveals a bad cut.
        EXPECT_EQ(QString::fromUtf8(plain.toUtf8()), plain);
        if (c.title.startsWith(u"👍"_s)) {
            // Equal counts mean that no thumb lost its skin tone at the cut.
            EXPECT_EQ(plain.count(u"👍"_s), plain.count(u"🏽"_s));
        }
        if (c.title.startsWith(u"e"_s)) {
            EXPECT_EQ(plain.count(u'e'), plain.count(QChar(0x0301)));
        }

        // The shortened name is now taken. " (2)" needs four more bytes, so the stem may have to
        // be cut further to stay within the limit, and the number must not be cut off.
        const QString second = NoteFilename::make(fifthOfMarch, c.title, c.templateName, {plain}, utc);
        EXPECT_LE(second.toUtf8().size(), NoteFilename::maximumNameBytes);
        EXPECT_TRUE(second.endsWith(u" (2).md"_s)) << second.toStdString();
        EXPECT_NE(second, plain);
    }
}

TEST(NoteFilename, NameStaysOneEntryInsideTheChosenFolder)
{
    const std::array titles{u"../../../etc/passwd"_s, u".."_s, u"/"_s, u"a/../../b"_s, u"x"_s + QChar(0) + u"/y"_s,
                            u"\u0001\u001F\u007F"_s};
    const QString folder = u"/tmp/orvane-notes"_s;
    for (const QString& title : titles) {
        SCOPED_TRACE(title.toStdString());
        // The template carries separators as well, since it becomes part of the same name.
        const QString name = NoteFilename::make(fifthOfMarch, title, u"../.."_s, {}, utc);
        EXPECT_FALSE(name.contains(u'/'));
        EXPECT_FALSE(name.contains(QChar(0)));
        const QString path = QDir(folder).filePath(name);
        // cleanPath resolves any ".." step, so the parent equals the folder only if the name is
        // one plain entry in it. Nothing is created on disk.
        EXPECT_EQ(QFileInfo(QDir::cleanPath(path)).absolutePath(), folder);
    }
}

TEST(NoteFilename, DatesComeFromTheLocalZoneAcrossMidnight)
{
    const test::ScopedTimeZone oslo("Europe/Oslo");
    // Read after the scoped zone is set, otherwise it would be the zone of the machine running the
    // test.
    const QTimeZone local = QTimeZone::systemTimeZone();
    struct Case {
        const char* what;
        QDateTime instant;
        QString expected;
    };
    // One hour is added in January, so 22:59 becomes 23.59 and 23:30 becomes 00.30 on the 15th.
    // Two are added in June, so 22:15 becomes 00.15 on 1 July. In the last row the year changes
    // too.
    const std::array cases{
        // Winter: UTC+1.
        Case{"22:59 UTC stays on the day", QDateTime(QDate(2026, 1, 14), QTime(22, 59), QTimeZone::utc()),
             u"2026-01-14 Møte 23.59 — Notat.md"_s},
        Case{"23:30 UTC is the next day", QDateTime(QDate(2026, 1, 14), QTime(23, 30), QTimeZone::utc()),
             u"2026-01-15 Møte 00.30 — Notat.md"_s},
        // Summer: UTC+2.
        Case{"22:15 UTC in summer is the next day", QDateTime(QDate(2026, 6, 30), QTime(22, 15), QTimeZone::utc()),
             u"2026-07-01 Møte 00.15 — Notat.md"_s},
        Case{"new year", QDateTime(QDate(2026, 12, 31), QTime(23, 0), QTimeZone::utc()), u"2027-01-01 Møte 00.00 — Notat.md"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without a title the local time is part of the name, so a wrong offset shows even when
        // the date happens to be right.
        EXPECT_EQ(NoteFilename::make(c.instant, std::nullopt, std::nullopt, {}, local), c.expected);
    }
}

/*
 * Checks the rules that turn a session's data into the Norwegian texts and icons of the notes list
 * and the trash, and the counts into the list's subtitle. The tests build small sessions in
 * memory, hand them to plain functions and compare the results, with no window or back-end. Most
 * run through a table of cases and trace the current one, so a failure says which case broke. The
 * time of day and, where it matters, the time zone are fixed so the results hold on any machine.
 */
#include "NotesList/NotesListCount.h"
#include "NotesList/SessionDisplayTitle.h"
#include "NotesList/SessionRows.h"

#include "OrvaneClient/Wire/SessionPrimaryInput.h"

#include "support/ScopedTimeZone.h"

#include <QVariantMap>

#include <gtest/gtest.h>

#include <array>

using namespace orvane;
using namespace orvane::test;
using namespace Qt::StringLiterals;

namespace {

// Sets just the id, the texts and a time six days before the `now` the row tests use. Each test
// adds the fields it is about, so nothing else can influence the row.
SessionListItem session(std::optional<QString> title, std::optional<QString> summary = std::nullopt)
{
    SessionListItem item;
    item.id = u"s-1"_s;
    item.title = std::move(title);
    item.summary = std::move(summary);
    item.createdAt = u"2026-03-14T09:26:00Z"_s;
    return item;
}

// The origin is what the cases vary; the id is a fixed filler.
SessionPrimaryInput input(const QString& origin)
{
    SessionPrimaryInput primary;
    primary.id = u"i-1"_s;
    primary.origin = origin;
    return primary;
}

// Keeps the order of the indicators, which is part of what is tested. An entry without a symbol
// becomes an empty string instead of being dropped, so it still shows up in a comparison.
QStringList symbols(const QVariantList& indicators)
{
    QStringList list;
    for (const QVariant& indicator : indicators)
        list.append(indicator.toMap().value(u"symbol"_s).toString());
    return list;
}

} // namespace

TEST(NotesListRows, ShowASummaryOnlyWhenItSaysMoreThanTheTitle)
{
    struct Case {
        const char* name;
        std::optional<QString> summary;
        QString line;
    };
    // The title is "Styremøte" in each case, so the third summary repeats it and is left out. A
    // blank summary counts as none.
    const std::array cases{
        Case{"none", std::nullopt, u""_s},
        Case{"blank", u"  \n "_s, u""_s},
        Case{"the title again", u"Styremøte"_s, u""_s},
        Case{"runs of white space become one space", u"  Budsjett\n\n\tvedtatt  "_s, u"Budsjett vedtatt"_s},
    };
    const QDateTime now = QDateTime::fromString(u"2026-03-20T12:00:00Z"_s, Qt::ISODate);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SessionRowText::make(session(u"Styremøte"_s, c.summary), now).summaryLine, c.line);
    }
}

TEST(NotesListRows, TheMetaLineShowsTheFractionTheSubtitleOrTheBadgeWithItsDevice)
{
    struct Case {
        const char* name;
        // `origin` is the device the recording came from; without it the session gets no primary
        // input at all.
        std::optional<PresentationState> state;
        qint64 ready;
        qint64 total;
        std::optional<QString> origin;
        QString kind;
        QString text;
        QString originLabel;
        QString originSymbol;
    };
    // With 1 of 3 notes ready the line gives the fraction; with 1 of 1 it falls back to the
    // subtitle. A recording names its device for the phone and web origins but not for mac_app,
    // and the same phone origin names nothing once the state is generating.
    const std::array cases{
        Case{"three notes, one ready", PresentationState::ready, 1, 3, std::nullopt, u"fraction"_s, u"1 av 3 klare"_s, {}, {}},
        Case{"ready with one note", PresentationState::ready, 1, 1, std::nullopt, u"subtitle"_s, {}, {}, {}},
        Case{
            "recording on an iPhone", PresentationState::recording, 0, 0, u"ios_app"_s, u"badge"_s, {}, u"iPhone"_s, u"iphone"_s},
        Case{"recording on the web", PresentationState::recording, 0, 0, u"web"_s, u"badge"_s, {}, u"Web"_s, u"globe"_s},
        Case{"recording on this computer", PresentationState::recording, 0, 0, u"mac_app"_s, u"badge"_s, {}, {}, {}},
        Case{"generating elsewhere names no device", PresentationState::generating, 0, 0, u"ios_app"_s, u"badge"_s, {}, {}, {}},
    };
    const QDateTime now = QDateTime::fromString(u"2026-03-20T12:00:00Z"_s, Qt::ISODate);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SessionListItem item = session(u"Styremøte"_s);
        item.presentation.state = c.state;
        item.presentation.readyNotes = c.ready;
        item.presentation.totalNotes = c.total;
        if (c.origin)
            item.primaryInput = input(*c.origin);
        const SessionRowText text = SessionRowText::make(item, now);
        EXPECT_EQ(text.metaKind, c.kind);
        // The fraction is compared word for word. For the other two kinds it is enough that the
        // matching text is there, and their cases leave `text` empty.
        if (c.kind == u"fraction") {
            EXPECT_EQ(text.metaText, c.text);
        } else if (c.kind == u"subtitle") {
            EXPECT_FALSE(text.metaText.isEmpty());
        } else {
            EXPECT_FALSE(text.badgeLabel.isEmpty());
        }
        // Compared in each case, so the empty values prove that no device is named.
        EXPECT_EQ(text.originLabel, c.originLabel);
        EXPECT_EQ(text.originSymbol, c.originSymbol);
    }
}

TEST(NotesListRows, ShowTheFolderAndTheShareIconsPublicFirst)
{
    const QDateTime now = QDateTime::fromString(u"2026-03-20T12:00:00Z"_s, Qt::ISODate);
    SessionListItem item = session(u"Styremøte"_s);
    EXPECT_TRUE(SessionRowText::make(item, now).shareIndicators.isEmpty());
    EXPECT_TRUE(SessionRowText::make(item, now).folderName.isEmpty());

    // Both kinds of sharing are switched on together, since their order shows just when both icons
    // are present.
    item.folderId = u"f-1"_s;
    item.folderName = u"Styret"_s;
    item.isPublic = true;
    item.isSharedInternally = true;
    const SessionRowText text = SessionRowText::make(item, now);
    EXPECT_EQ(text.folderName, u"Styret"_s);
    EXPECT_EQ(symbols(text.shareIndicators), (QStringList{u"globe"_s, u"person.2"_s}));
    EXPECT_EQ(text.shareIndicators.first().toMap().value(u"label"_s), u"Offentlig lenke"_s);
    EXPECT_EQ(text.shareIndicators.last().toMap().value(u"label"_s), u"Delt internt"_s);
}

TEST(TrashTitles, NameASessionByItsTitleElseByItsDate)
{
    // Oslo is an hour ahead of UTC in January, so 13:30Z reads as 14:30. The zone stays set until
    // the end of the test.
    const ScopedTimeZone oslo("Europe/Oslo");
    struct Case {
        const char* name;
        std::optional<QString> title;
        std::optional<QString> createdAt;
        QString displayTitle;
        std::optional<QString> shortDate;
    };
    // In the second case 13:30 with an offset of +01:00 is 12:30 UTC and so 13:30 again in Oslo;
    // the fraction of a second is dropped. A missing or unreadable time leaves the bare word
    // "Opptak" and no short date.
    const std::array cases{
        Case{"blank title", u"  "_s, u"2026-01-05T13:30:00Z"_s, u"Opptak 5. januar 2026 kl. 14:30"_s, u"5. jan. 14:30"_s},
        Case{"fractional seconds and an offset", std::nullopt, u"2026-01-05T13:30:00.250+01:00"_s,
             u"Opptak 5. januar 2026 kl. 13:30"_s, u"5. jan. 13:30"_s},
        Case{"no time", std::nullopt, std::nullopt, u"Opptak"_s, std::nullopt},
        Case{"an unreadable time", std::nullopt, u"i går"_s, u"Opptak"_s, std::nullopt},
        Case{"a title with blanks around it", u"\n Kundemøte \t"_s, u"2026-01-05T13:30:00Z"_s, u"Kundemøte"_s,
             u"5. jan. 14:30"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SessionListItem item;
        item.id = u"s-1"_s;
        item.title = c.title;
        item.createdAt = c.createdAt;
        EXPECT_EQ(sessionDisplayTitle(item), c.displayTitle);
        // The short date depends on the time alone, so the session with a usable title has one
        // too.
        EXPECT_EQ(sessionShortDateText(item.createdAt), c.shortDate);
    }
}

TEST(NotesListSubtitle, CountsTheRowsShownUntilTheListHasLoadedThenTheTotal)
{
    struct Case {
        bool hasLoaded;
        qsizetype rows;
        qint64 total;
        QString subtitle;
    };
    // Before loading, the rows on screen are counted and the total is ignored: 100 rows of 5006
    // give "100 dokumenter". No rows at that stage give an empty subtitle, because "Ingen
    // dokumenter" would claim something not yet known. After loading, the total decides.
    const std::array cases{
        Case{false, 0, 0, QString()},
        Case{false, 0, 5006, QString()},
        Case{false, 1, 5006, u"1 dokument"_s},
        Case{false, 100, 5006, u"100 dokumenter"_s},
        Case{true, 100, 5006, u"5006 dokumenter"_s},
        Case{true, 0, 0, u"Ingen dokumenter"_s},
        Case{true, 1, 1, u"1 dokument"_s},
        Case{true, 2, 2, u"2 dokumenter"_s},
        // A row taken away at once leaves the total to the next load.
        Case{true, 249, 250, u"250 dokumenter"_s},
    };
    for (const Case& c : cases) {
        // These cases have no name, so the three inputs identify a failing one.
        SCOPED_TRACE(testing::Message() << c.hasLoaded << " " << c.rows << " " << c.total);
        EXPECT_EQ(NotesListCount::subtitle(c.hasLoaded, c.rows, c.total), c.subtitle);
    }
}

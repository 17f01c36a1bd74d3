/*
 * Checks the texts and symbols for notes that others have shared with the user. A row's title
 * falls back from session to note to a fixed Norwegian text, and the note title moves to the
 * subtitle when the session title already heads the row. A separate subtitle says where the share
 * came from, chosen by share type and by which names are left after trimming, with a date text
 * added when there is one. The functions take their input as arguments, so the tests need only
 * fill in a SharedNoteItem.
 */
#include "OrvaneClient/Sharing/SharedWithMePresentation.h"

#include "../Wire/WireFixture.h"

#include <gtest/gtest.h>

#include <array>

using namespace orvane;
using namespace Qt::StringLiterals;

namespace {

using Row = SharedWithMePresentation::Row;

// The id is fixed at "n1", which the expected rows repeat. Share fields are left for the caller to
// set.
SharedNoteItem item(std::optional<QString> sessionTitle, std::optional<QString> noteTitle)
{
    SharedNoteItem i;
    i.noteID = u"n1"_s;
    i.sessionTitle = std::move(sessionTitle);
    i.noteTitle = std::move(noteTitle);
    return i;
}

} // namespace

TEST(SharedWithMePresentation, RowsAreTitledBySessionThenNote)
{
    struct Case {
        const char* name;
        std::optional<QString> sessionTitle;
        std::optional<QString> noteTitle;
        // Holds id, title and subtitle; the subtitle is set only when both titles exist and
        // differ.
        Row row;
    };
    // Titles are compared as text, not by code unit: U+00C5 equals A followed by U+030A, though a
    // plain QString comparison would call them different and show the same title twice. The title
    // keeps the session's own spelling. A session title that is set but empty still wins over the
    // note title, since only nullopt triggers the fallback.
    const std::array cases{
        Case{"equal titles: no subtitle", u"Styremøte"_s, u"Styremøte"_s, {u"n1"_s, u"Styremøte"_s, std::nullopt}},
        Case{"equal as text though composed differently",
             u"\u00C5rsm\u00F8te"_s,
             u"A\u030Arsm\u00F8te"_s,
             {u"n1"_s, u"\u00C5rsm\u00F8te"_s, std::nullopt}},
        Case{"another note title beneath", u"Styremøte"_s, u"Referat"_s, {u"n1"_s, u"Styremøte"_s, u"Referat"_s}},
        Case{"an empty session title still counts", QString(), u"Referat"_s, {u"n1"_s, QString(), u"Referat"_s}},
        Case{"only a note title", std::nullopt, u"Referat"_s, {u"n1"_s, u"Referat"_s, std::nullopt}},
        Case{"neither", std::nullopt, std::nullopt, {u"n1"_s, u"Uten tittel"_s, std::nullopt}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SharedWithMePresentation::row(item(c.sessionTitle, c.noteTitle)), c.row);
    }
    EXPECT_EQ(SharedWithMePresentation::title(std::nullopt, u"Referat"_s), u"Referat"_s);
    EXPECT_EQ(SharedWithMePresentation::title(u"Møte"_s, u"Referat"_s), u"Møte"_s);
    EXPECT_EQ(SharedWithMePresentation::title(std::nullopt, std::nullopt), u"Uten tittel"_s);
}

TEST(SharedWithMePresentation, OriginSubtitleAndSymbol)
{
    struct Case {
        const char* name;
        ShareTargetType type;
        std::optional<QString> sharedBy;
        std::optional<QString> group;
        QString origin;
        QString symbol;
    };
    // The type is looked at first. An organisation share ignores the sharer, and a user share
    // ignores the group name. A group share tries the trimmed group name, then the sharer, then
    // "Delt med deg", so "  Salg\t" reads as Salg while a name of three spaces falls through to
    // Kari. An unknown type gets the same text and symbol as a user share without a sharer.
    const std::array cases{
        Case{"organisation, whoever shared it", ShareTargetType::organisation, u"Kari"_s, std::nullopt,
             u"Delt med organisasjonen"_s, u"building.2"_s},
        Case{"a group with a name", ShareTargetType::group, u"Kari"_s, u"  Salg\t"_s, u"Via gruppen Salg"_s, u"person.2"_s},
        Case{"a group named only by spaces falls back to the sharer", ShareTargetType::group, u"Kari"_s, u"   "_s,
             u"Delt av Kari"_s, u"person.2"_s},
        Case{"a group with neither", ShareTargetType::group, std::nullopt, u" "_s, u"Delt med deg"_s, u"person.2"_s},
        Case{"a user share trims the sharer", ShareTargetType::user, u"  Ola Nordmann "_s, u"Salg"_s, u"Delt av Ola Nordmann"_s,
             u"person"_s},
        Case{"a blank sharer", ShareTargetType::user, u"\t"_s, std::nullopt, u"Delt med deg"_s, u"person"_s},
        Case{"a share type read in capitals", ShareTargetType::fromRawValue(u"GROUP"_s), std::nullopt, u"Ledelsen"_s,
             u"Via gruppen Ledelsen"_s, u"person.2"_s},
        Case{"an unknown type", ShareTargetType::unknownWith(QString()), std::nullopt, std::nullopt, u"Delt med deg"_s,
             u"person"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SharedWithMePresentation::originText(c.type, c.sharedBy, c.group), c.origin);
        EXPECT_EQ(SharedWithMePresentation::symbolName(c.type), c.symbol);
        // Both titles stay unset because this subtitle is made from the share fields and the date
        // text alone.
        SharedNoteItem i = item(std::nullopt, std::nullopt);
        i.shareType = c.type;
        i.sharedByName = c.sharedBy;
        i.groupName = c.group;
        EXPECT_EQ(SharedWithMePresentation::subtitle(i, u"I dag 09:05"_s), c.origin + u" \u00B7 I dag 09:05"_s);
        // An empty date text must also drop the separator, or the line would end in a loose dot.
        EXPECT_EQ(SharedWithMePresentation::subtitle(i, QString()), c.origin);
    }
    // A no-break space is stripped like a space or tab, but a line break is kept.
    // QString::trimmed() removes line breaks too, so it cannot simply take this function's place.
    EXPECT_EQ(SharedWithMePresentation::trimmedNonEmpty(u" \tOla\u00A0"_s), u"Ola"_s);
    EXPECT_EQ(SharedWithMePresentation::trimmedNonEmpty(u"\nOla"_s), u"\nOla"_s);
    // Nothing left gives nullopt instead of empty text, which is what lets blank names fall
    // through to the next choice.
    EXPECT_EQ(SharedWithMePresentation::trimmedNonEmpty(u" \t "_s), std::nullopt);
}

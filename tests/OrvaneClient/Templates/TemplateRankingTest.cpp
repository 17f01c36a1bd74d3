/*
 * Checks how templates are ordered, grouped under category titles and matched to audio input.
 * Builders create templates whose id equals their name, so an expected order can be written as a
 * plain list of names. Ranking compares favourite, last use, use count and then name, and the name
 * step depends on a collator made for a locale. Category grouping and the audio checks are also
 * run on library templates, since the same calls must serve both types.
 */
#include "OrvaneClient/Templates/TemplateRanking.h"
#include "OrvaneClient/Templates/CaseInsensitiveCollator.h"
#include "OrvaneClient/Templates/LibraryTemplate.h"
#include "OrvaneClient/Templates/TemplateCategoryPresentation.h"
#include "OrvaneClient/Templates/TemplateChooserSections.h"
#include "OrvaneClient/Templates/TemplateCompatibility.h"

#include "../Wire/WireFixture.h"

#include <gtest/gtest.h>

#include <array>

using namespace orvane;
using namespace Qt::StringLiterals;

namespace {

// The name doubles as the id, which lets idsOf show the resulting order in readable form.
UserTemplate named(const QString& name, bool favourite = false, std::optional<QString> lastUsedAt = std::nullopt,
                   qint64 useCount = 0)
{
    UserTemplate t;
    t.id = name;
    t.name = name;
    t.isFavorite = favourite;
    t.lastUsedAt = std::move(lastUsedAt);
    t.useCount = useCount;
    return t;
}

UserTemplate inCategory(const QString& id, std::optional<QString> category, std::optional<QString> slug = std::nullopt)
{
    UserTemplate t = named(id);
    t.category = std::move(category);
    t.slug = std::move(slug);
    return t;
}

// Works for any element type with an id member, so the same helper serves ranked lists and section
// contents.
template <typename T>
QStringList idsOf(const QList<T>& templates)
{
    QStringList ids;
    for (const T& t : templates)
        ids << t.id;
    return ids;
}

// Reads the text as UTF-8, because the names contain letters outside ASCII. The names themselves
// must not contain a comma.
QStringList split(const char* names)
{
    return QString::fromUtf8(names).split(QLatin1Char(','));
}

} // namespace

TEST(TemplateRanking, FavouritesThenRecentThenMostUsedThenName)
{
    const QString minuteAgo = u"2025-05-02T10:59:00Z"_s;
    const QString hourAgo = u"2025-05-02T10:00:00Z"_s;
    struct Case {
        const char* name;
        UserTemplate first;
        UserTemplate second;
    };
    // Most rows favour the second template on a lower criterion, so a rule applied too early gives
    // the wrong result. In the first row the favourite Z has never been used and sorts late by
    // name, yet it must beat A with a recent use and a count of 50. The last row ties on
    // everything but the name, and alfa before Beta needs a comparison that ignores case.
    const std::array cases{
        Case{"a favourite never used before one used a minute ago", named(u"Z"_s, true), named(u"A"_s, false, minuteAgo, 50)},
        Case{"the more recently used", named(u"Z"_s, false, minuteAgo, 1), named(u"A"_s, false, hourAgo, 50)},
        Case{"any use before none", named(u"Z"_s, false, hourAgo), named(u"A"_s, false, std::nullopt, 50)},
        Case{"at the same last use, the higher count", named(u"Z"_s, false, hourAgo, 3), named(u"A"_s, false, hourAgo, 2)},
        Case{"then the name", named(u"alfa"_s, false, hourAgo, 2), named(u"Beta"_s, false, hourAgo, 2)},
    };
    const CaseInsensitiveCollator names(QLocale(QLocale::NorwegianBokmal, QLocale::Norway));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(TemplateRanking::areInIncreasingOrder(c.first, c.second, names));
        // The reverse must be false, as a sort needs a strict order in which two elements are
        // never both before each other.
        EXPECT_FALSE(TemplateRanking::areInIncreasingOrder(c.second, c.first, names));
        // The pair is passed in the wrong order, so returning the input unchanged would fail.
        EXPECT_EQ(idsOf(TemplateRanking::ranked({c.second, c.first})), (QStringList{c.first.id, c.second.id}));
    }
    // Names that differ only in letter case tie and keep their input order.
    EXPECT_FALSE(TemplateRanking::areInIncreasingOrder(named(u"Alfa"_s), named(u"alfa"_s), names));
    // With neither name before the other they are equivalent, and keeping their input order is
    // then up to a stable sort.
    EXPECT_FALSE(TemplateRanking::areInIncreasingOrder(named(u"alfa"_s), named(u"Alfa"_s), names));
}

TEST(TemplateRanking, NamesSortAsTheUsersLanguageSortsThem)
{
    // ICU's collation data, so no C library locale needs to be installed.
    struct Case {
        QLocale locale;
        const char* input;
        const char* ranked;
    };
    // In Norwegian Æ, Ø and Å follow Z, and Aa sorts as Å, so Aase ends up last. The second row
    // reverses both pairs: Åse still comes before Aase, which is a real difference, while Alfa and
    // alfa swap with the input because they tie. In English Æ sorts as ae and Å beside A. The C
    // locale also places Æ and Ø before Z, which plain code point order would not.
    const std::array cases{
        Case{QLocale(QLocale::NorwegianBokmal, QLocale::Norway), "Åse,Øye,Aase,Zorro,Ærlig,alfa,Alfa,anders",
             "alfa,Alfa,anders,Zorro,Ærlig,Øye,Åse,Aase"},
        Case{QLocale(QLocale::NorwegianBokmal, QLocale::Norway), "Aase,Åse,Alfa,alfa", "Alfa,alfa,Åse,Aase"},
        Case{QLocale(QLocale::English, QLocale::UnitedStates), "Åse,Øye,Aase,Zorro,Ærlig,alfa,Alfa,anders",
             "Aase,Ærlig,alfa,Alfa,anders,Åse,Øye,Zorro"},
        Case{QLocale::c(), "Øye,Zorro,Ærlig", "Ærlig,Øye,Zorro"},
    };
    for (const Case& c : cases) {
        // Locale and input together identify the row, since two rows share a locale and two share
        // an input.
        SCOPED_TRACE(c.locale.name().toStdString() + " " + c.input);
        QList<UserTemplate> templates;
        for (const QString& name : split(c.input))
            templates << named(name);
        EXPECT_EQ(idsOf(TemplateRanking::ranked(templates, c.locale)), split(c.ranked));
    }
    // Composed and decomposed "Å" are one letter.
    const CaseInsensitiveCollator names(QLocale(QLocale::NorwegianBokmal, QLocale::Norway));
    // The first string holds one code point for the letter and the second holds A plus a combining
    // ring. A result of 0 means they tie in ranking.
    EXPECT_EQ(names.compare(u"\u00C5se"_s, u"A\u030Ase"_s), 0);
    EXPECT_EQ(names.compare(u"\u00C5SE"_s, u"\u00E5se"_s), 0);
    EXPECT_LT(names.compare(u"\u00C6rlig"_s, u"\u00D8ye"_s), 0);
}

TEST(TemplateCategoryPresentation, LabelsOrderAndDictation)
{
    struct LabelCase {
        std::optional<QString> category;
        std::optional<QString> label;
    };
    // Known categories match in any letter case. An unknown or absent category gives no label,
    // which leaves the choice of title to the caller.
    const std::array labels{
        LabelCase{u"MEETING"_s, u"Møte"_s},
        LabelCase{u"dictation"_s, u"Diktering"_s},
        LabelCase{u"Communication"_s, u"Kommunikasjon"_s},
        LabelCase{u"productivity"_s, u"Produktivitet"_s},
        LabelCase{u"specialized"_s, u"Spesialisert"_s},
        LabelCase{u"document"_s, u"Dokument"_s},
        LabelCase{u"sales"_s, std::nullopt},
        LabelCase{std::nullopt, std::nullopt},
    };
    for (const LabelCase& c : labels) {
        SCOPED_TRACE(c.category.value_or(u"<none>"_s).toStdString());
        EXPECT_EQ(TemplateCategoryPresentation::label(c.category), c.label);
    }

    // The input mixes known and unknown categories, spellings that differ in case and one template
    // without a category, in an order unlike the expected one.
    const QList<UserTemplate> templates{inCategory(u"d"_s, u"document"_s), inCategory(u"s"_s, u"Sales"_s),
                                        inCategory(u"m"_s, u"meeting"_s),  inCategory(u"n"_s, std::nullopt),
                                        inCategory(u"s2"_s, u"SALES"_s),   inCategory(u"e"_s, u"e-post oppfølging"_s),
                                        inCategory(u"b"_s, u"Øvrig"_s),    inCategory(u"m2"_s, u"Meeting"_s)};
    // Known categories come first, then the others by name. Names are in lower case, so Sales and
    // SALES merge, and the template without a category adds nothing to the list.
    EXPECT_EQ(TemplateCategoryPresentation::orderedCategories(templates),
              (QStringList{u"meeting"_s, u"document"_s, u"e-post oppfølging"_s, u"sales"_s, u"øvrig"_s}));

    const auto sections = TemplateChooserSections::sections(templates);
    QStringList titles;
    QList<QStringList> members;
    for (const auto& section : sections) {
        titles << section.title;
        members << idsOf(section.templates);
    }
    // Known categories show their label. Others are capitalised word by word, also after a hyphen,
    // as in E-Post. The template without a category, missing from the ordered list, gets a section
    // of its own at the end.
    EXPECT_EQ(titles, (QStringList{u"Møte"_s, u"Dokument"_s, u"E-Post Oppfølging"_s, u"Sales"_s, u"Øvrig"_s, u"Andre"_s}));
    // Within a section the input order is kept: m was given before m2, and s before s2.
    EXPECT_EQ(members, (QList<QStringList>{{u"m"_s, u"m2"_s}, {u"d"_s}, {u"e"_s}, {u"s"_s, u"s2"_s}, {u"b"_s}, {u"n"_s}}));
    EXPECT_TRUE(TemplateChooserSections::sections(QList<UserTemplate>()).isEmpty());

    // The library type goes through the same calls, and its capitalised category must still find
    // the known label.
    LibraryTemplate library;
    library.id = u"l"_s;
    library.category = u"Dictation"_s;
    EXPECT_EQ(TemplateCategoryPresentation::orderedCategories(QList<LibraryTemplate>{library}), QStringList{u"dictation"_s});
    EXPECT_EQ(TemplateChooserSections::sections(QList<LibraryTemplate>{library}).first().title, u"Diktering"_s);

    struct DictationCase {
        const char* name;
        QList<UserTemplate> templates;
        std::optional<QString> id;
    };
    // A matching slug wins even when a category match stands earlier in the list. The slug is
    // compared as a whole word in any case, so dictation-pro does not match and the last row finds
    // nothing.
    const std::array dictation{
        DictationCase{"a slug beats an earlier category",
                      {inCategory(u"byCategory"_s, u"dictation"_s), inCategory(u"bySlug"_s, u"meeting"_s, u"Dictation"_s)},
                      u"bySlug"_s},
        DictationCase{
            "else the first category in any case",
            {inCategory(u"x"_s, u"meeting"_s), inCategory(u"first"_s, u"DICTATION"_s), inCategory(u"second"_s, u"dictation"_s)},
            u"first"_s},
        DictationCase{"none", {inCategory(u"x"_s, u"meeting"_s, u"dictation-pro"_s)}, std::nullopt},
    };
    for (const DictationCase& c : dictation) {
        SCOPED_TRACE(c.name);
        const auto found = TemplateCategoryPresentation::dictationTemplate(c.templates);
        // The id is read only when something was found, so an expected absence is compared as an
        // empty optional.
        EXPECT_EQ(found ? std::optional<QString>(found->id) : std::nullopt, c.id);
    }
}

TEST(TemplateCompatibility, ARecordingSatisfiesTemplatesThatTakeAudioOrNameNoInput)
{
    struct Case {
        const char* name;
        std::optional<QStringList> types;
        bool acceptsAudio;
    };
    // An absent list and an empty one both mean that no input is named, so audio is accepted.
    // Entries are compared without regard to case but are not trimmed, which is why " audio" does
    // not count.
    const std::array cases{
        Case{"absent", std::nullopt, true},
        Case{"empty", QStringList(), true},
        Case{"Audio in capitals among others", QStringList{u"document"_s, u"Audio"_s}, true},
        Case{"only document", QStringList{u"document"_s}, false},
        Case{"audio with spaces is another word", QStringList{u" audio"_s}, false},
    };
    QList<UserTemplate> templates;
    QStringList capable;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UserTemplate t = named(QString::fromLatin1(c.name));
        t.acceptedInputTypes = c.types;
        // The same types are set on a library template, so both overloads are held to one
        // expectation.
        LibraryTemplate l;
        l.acceptedInputTypes = c.types;
        EXPECT_EQ(TemplateCompatibility::acceptsAudio(t), c.acceptsAudio);
        EXPECT_EQ(TemplateCompatibility::acceptsAudio(l), c.acceptsAudio);
        templates << t;
        if (c.acceptsAudio)
            capable << t.id;
    }
    // Filtering must keep the input order, because capable was collected in the order of the
    // cases.
    EXPECT_EQ(idsOf(TemplateCompatibility::audioCapable(templates)), capable);
    EXPECT_EQ(TemplateCompatibility::audioInputTypes(), QSet<QString>{u"audio"_s});
}

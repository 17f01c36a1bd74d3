// The composition views' rules, through their view models: the schema
// form's rows and writes, the chooser's selection, the new-note gallery's
// sections, the composer's chosen templates and title, and the session
// compose pane's attachment wording, failure text and what a second press
// still attaches.
#include "Compose/ComposerPaneModel.h"
#include "Compose/NewNotePaneModel.h"
#include "Forms/SchemaFormModel.h"
#include "Compose/SessionComposeModel.h"
#include "Compose/TemplateChooserModel.h"
#include "Compose/TemplateLibraryModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <array>

using namespace orvane;
using namespace Qt::StringLiterals;

namespace {

using T = SchemaField::FieldType;

// The label is derived from the key, so key "a" is labelled "Felt a". Leaving out the options
// gives the field no option list at all, which is a different state from an empty list.
SchemaFieldEntry entry(const QString& key, T type, bool optional = false, bool advanced = false,
                       std::optional<QStringList> options = std::nullopt)
{
    SchemaField field;
    field.type = type;
    field.label = u"Felt "_s + key;
    field.optional = optional;
    field.advanced = advanced;
    field.options = std::move(options);
    return {key, field};
}

// The name is derived from the id, so id "1" is named "Mal 1". A template without a category
// carries std::nullopt rather than an empty string, and the section tests rely on that to reach
// the "Andre" section.
UserTemplate userTemplate(const QString& id, std::optional<QString> category, bool favourite = false,
                          QList<SchemaFieldEntry> schema = {})
{
    UserTemplate t;
    t.id = id;
    t.name = u"Mal "_s + id;
    t.category = std::move(category);
    t.isFavorite = favourite;
    t.inputSchema = std::move(schema);
    return t;
}

// The keys are read through index() and data(), the way a view reads them. The result is therefore
// the order of the rows on show, and schema entries that got no row are missing from it.
QStringList keysOf(const SchemaFormModel& form)
{
    QStringList keys;
    for (int row = 0; row < form.rowCount(); ++row)
        keys.append(form.data(form.index(row), SchemaFormModel::KeyRole).toString());
    return keys;
}

} // namespace

TEST(SchemaFormModel, ShowsBasicThenAdvancedFormFieldsWithDividersBetweenRowsOfAGroup)
{
    SchemaFormModel form;
    // In Fatal mode the tester aborts the process at the first broken model rule, such as rows
    // that change without their signals. It stays attached through all three setSchema calls, so
    // replacing a filled schema is checked as well.
    QAbstractItemModelTester tester(&form, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // Six entries give four rows: the document and the audio field get none. The advanced field b
    // stands before c in the schema but is listed after it, because the basic fields come first
    // and each group keeps its schema order.
    form.setSchema({entry(u"a"_s, T::string), entry(u"doc"_s, T::document), entry(u"b"_s, T::text, false, true),
                    entry(u"c"_s, T::date), entry(u"rec"_s, T::audio), entry(u"d"_s, T::select, true, true)});
    EXPECT_EQ(keysOf(form), (QStringList{u"a"_s, u"c"_s, u"b"_s, u"d"_s}));
    // The first row of a group has no divider above it. Row 0 (a) opens the basic group and row 2
    // (b) the advanced one, so both are false, while c and d each follow a row of their own group.
    const std::array<bool, 4> dividers{false, true, false, true};
    for (int row = 0; row < 4; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(form.data(form.index(row), SchemaFormModel::DividerRole).toBool(), dividers[row]);
    }
    EXPECT_TRUE(form.hasBasic());
    EXPECT_TRUE(form.hasAdvanced());

    // With nothing but attachment kinds the form counts as empty even though the schema has two
    // entries. Emptiness is judged by the rows, not by the schema.
    form.setSchema({entry(u"only"_s, T::file), entry(u"sound"_s, T::audio)});
    EXPECT_TRUE(form.isEmpty());
    form.setSchema({entry(u"x"_s, T::string, false, true)});
    EXPECT_FALSE(form.hasBasic());
    EXPECT_TRUE(form.hasAdvanced());
}

TEST(SchemaFormModel, WritesEachKindIntoTheMapAndLeavesOtherKeysAlone)
{
    SchemaFormModel form;
    // Today is pinned so that a date row gives the same result whatever day the test runs.
    form.setToday([] { return QDate(2026, 1, 5); });
    // None of the six fields is advanced, so the row numbers equal the schema positions: s is 0, t
    // is 1, d is 2, a is 3, k is 4 and none is 5. The calls below address the fields by these
    // numbers.
    form.setSchema({entry(u"s"_s, T::string), entry(u"t"_s, T::text), entry(u"d"_s, T::date), entry(u"a"_s, T::array),
                    entry(u"k"_s, T::select, false, false, QStringList{u"Intern"_s, u"Kunde"_s}), entry(u"none"_s, T::select)});
    // The key "elsewhere" belongs to no field of the schema and has to survive every edit. The
    // text field t starts with a list, a value of the wrong kind.
    form.setValues({{u"elsewhere"_s, FieldValue::string(u"beholdes"_s)}, {u"t"_s, FieldValue::stringArray({u"x"_s})}});
    // The spy is attached after setValues, so it counts the edits alone.
    QSignalSpy edited(&form, &SchemaFormModel::valuesEdited);

    // A list under a text field shows as empty; typing replaces it.
    EXPECT_EQ(form.data(form.index(1), SchemaFormModel::TextRole).toString(), QString());
    // Blanks are stored exactly as typed. A text of two spaces is still a value here, and the key
    // stays in the map.
    form.setText(0, u"  "_s);
    form.setText(1, u"Linje"_s);
    form.setTokens(3, {u"Kari"_s, u"Ola"_s});
    // Index 0 is the dash, so index 2 is the second option, "Kunde".
    form.chooseIndex(4, 2);
    EXPECT_TRUE(form.setDateText(2, u"29.03.2026"_s));
    // An entry that names no day returns false and leaves the day accepted just before in place.
    EXPECT_FALSE(form.setDateText(2, u"29/03"_s));
    // The whole map is compared, which also shows that the untouched select at row 5 added no key.
    // The day typed as 29.03.2026 is kept in ISO form, as 2026-03-29.
    EXPECT_EQ(form.values(), (QMap<QString, FieldValue>{{u"elsewhere"_s, FieldValue::string(u"beholdes"_s)},
                                                        {u"s"_s, FieldValue::string(u"  "_s)},
                                                        {u"t"_s, FieldValue::string(u"Linje"_s)},
                                                        {u"d"_s, FieldValue::string(u"2026-03-29"_s)},
                                                        {u"a"_s, FieldValue::stringArray({u"Kari"_s, u"Ola"_s})},
                                                        {u"k"_s, FieldValue::string(u"Kunde"_s)}}));
    // Five edits are announced: two texts, the tokens, the choice and the accepted day. The
    // refused day announces nothing.
    EXPECT_EQ(edited.size(), 5);
    EXPECT_EQ(form.data(form.index(2), SchemaFormModel::DateTextRole).toString(), u"29.03.2026"_s);

    // Emptying a control, or the dash, removes its key.
    form.setText(0, QString());
    form.setTokens(3, {});
    form.chooseIndex(4, 0);
    // QMap returns its keys sorted, so the order here is alphabetical and says nothing about the
    // rows.
    EXPECT_EQ(form.values().keys(), (QStringList{u"d"_s, u"elsewhere"_s, u"t"_s}));
    EXPECT_EQ(form.data(form.index(5), SchemaFormModel::ChoicesRole).toStringList(), QStringList{u"\u2013"_s});
}

TEST(SchemaFormModel, ShowsTodayForADateThatIsNotADayAndOffersAStoredChoiceThatIsNoOption)
{
    // A stored value that is no option is appended after the dash and the real options. The index
    // of each real option therefore stays put: "A" is still 1 and "Gammel" becomes 2.
    const SchemaField select = entry(u"k"_s, T::select, false, false, QStringList{u"A"_s}).field;
    EXPECT_EQ(SchemaFormModel::choices(select, FieldValue::string(u"Gammel"_s)), (QStringList{u"\u2013"_s, u"A"_s, u"Gammel"_s}));
    const QDate today(2026, 6, 1);
    struct Case {
        std::optional<FieldValue> value;
        QDate shown;
    };
    // A day is recognised only as a string in ISO form. The display form 29.03.2026 and a list
    // holding an ISO day both fall back to today, just as a missing value does.
    const std::array cases{Case{std::nullopt, today}, Case{FieldValue::string(u"29.03.2026"_s), today},
                           Case{FieldValue::stringArray({u"2026-03-29"_s}), today},
                           Case{FieldValue::string(u"2026-03-29"_s), QDate(2026, 3, 29)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(SchemaFormModel::textOf(c.value).toStdString());
        EXPECT_EQ(SchemaFormModel::dayOf(c.value, today), c.shown);
    }
}

TEST(SchemaFormModel, ATypedDayIsStoredOnlyWhenItNamesADayAndAnEntryThatDoesNotLeavesAHint)
{
    const QString stored = u"2026-12-15"_s;
    struct Case {
        QString typed;
        QString kept;
        bool hint;
    };
    // Where kept equals stored, the entry is refused. A day that does not exist, a two-digit year
    // and plain words are refused with a hint, and blanks are refused without one. Missing leading
    // zeros, surrounding blanks and the ISO form are accepted.
    const std::array cases{
        Case{u"29/03"_s, stored, true},
        Case{u"31.02.2026"_s, stored, true},
        Case{u"15.12.26"_s, stored, true},
        Case{u"i morgen"_s, stored, true},
        Case{u"  "_s, stored, false},
        Case{u"1.2.2026"_s, u"2026-02-01"_s, false},
        Case{u" 29.03.2026 "_s, u"2026-03-29"_s, false},
        Case{u"2026-03-29"_s, u"2026-03-29"_s, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        // Each case gets a new form, so neither a hint nor a stored day carries over from the case
        // before.
        SchemaFormModel form;
        form.setSchema({entry(u"d"_s, T::date)});
        form.setValues({{u"d"_s, FieldValue::string(stored)}});
        QSignalSpy rowChanged(&form, &QAbstractItemModel::dataChanged);
        // No case types the stored day itself, so kept differs from stored exactly where the entry
        // was accepted.
        EXPECT_EQ(form.setDateText(0, c.typed), c.kept != stored);
        EXPECT_EQ(form.values().value(u"d"_s), FieldValue::string(c.kept));
        // The row is told to show the stored day again either way.
        EXPECT_FALSE(rowChanged.isEmpty());
        const QString hint = form.data(form.index(0), SchemaFormModel::DateHintRole).toString();
        EXPECT_EQ(hint.isEmpty(), !c.hint);
        if (c.hint) {
            // The hint quotes the entry trimmed, and the date text goes back to the stored day
            // instead of keeping what was typed.
            EXPECT_EQ(hint, u"«"_s + c.typed.trimmed() + u"» er ikke en gyldig dato. Skriv den som dd.mm.åååå. Datoen er ikke endret."_s);
            EXPECT_EQ(form.data(form.index(0), SchemaFormModel::DateTextRole).toString(), u"15.12.2026"_s);
        }
    }
}

TEST(SchemaFormModel, ADayPickedInTheCalendarIsStoredAndClearsTheHint)
{
    SchemaFormModel form;
    // Today lies in another month than the stored day, so the two sources of the calendar's month
    // can be told apart: row 0 opens at 3 and row 1, which has no value, at 12.
    form.setToday([] { return QDate(2026, 12, 15); });
    form.setSchema({entry(u"d"_s, T::date), entry(u"other"_s, T::date)});
    // The calendar opens at the stored day's month, else at today's.
    form.setValues({{u"d"_s, FieldValue::string(u"2026-03-10"_s)}});
    EXPECT_EQ(form.data(form.index(0), SchemaFormModel::CalendarYearRole).toInt(), 2026);
    EXPECT_EQ(form.data(form.index(0), SchemaFormModel::CalendarMonthRole).toInt(), 3);
    // The key packs the day into one number, year * 10000 + month * 100 + day: 20260000 + 300 + 10
    // = 20260310. A row without a stored day gives 0.
    EXPECT_EQ(form.data(form.index(0), SchemaFormModel::StoredDayKeyRole).toInt(), 20260310);
    EXPECT_EQ(form.data(form.index(1), SchemaFormModel::CalendarMonthRole).toInt(), 12);
    EXPECT_EQ(form.data(form.index(1), SchemaFormModel::StoredDayKeyRole).toInt(), 0);

    // The refused entry leaves its hint on row 0 alone; the other date row shows none.
    EXPECT_FALSE(form.setDateText(0, u"31.02.2026"_s));
    EXPECT_FALSE(form.data(form.index(0), SchemaFormModel::DateHintRole).toString().isEmpty());
    EXPECT_TRUE(form.data(form.index(1), SchemaFormModel::DateHintRole).toString().isEmpty());
    // Picking the very day that is stored still takes the hint away.
    form.pickDay(0, 2026, 3, 10);
    EXPECT_TRUE(form.data(form.index(0), SchemaFormModel::DateHintRole).toString().isEmpty());
    form.pickDay(0, 2026, 4, 14);
    // 30 February names no day, so this pick is ignored and 14 April from the pick before it stays
    // stored.
    form.pickDay(0, 2026, 2, 30);
    EXPECT_EQ(form.values().value(u"d"_s), FieldValue::string(u"2026-04-14"_s));
    EXPECT_EQ(form.data(form.index(0), SchemaFormModel::DateTextRole).toString(), u"14.04.2026"_s);
}

TEST(SchemaFormModel, AFormOfStoredValuesOnlyShowsNoDayThatIsNotStored)
{
    SchemaFormModel form;
    form.setToday([] { return QDate(2026, 12, 15); });
    // The three rows cover a missing value, a stored text that is no ISO day and a proper ISO day.
    form.setSchema({entry(u"none"_s, T::date), entry(u"raw"_s, T::date), entry(u"iso"_s, T::date)});
    form.setValues({{u"raw"_s, FieldValue::string(u"15/12"_s)}, {u"iso"_s, FieldValue::string(u"2026-03-29"_s)}});
    const auto shown = [&form] {
        QStringList texts;
        for (int row = 0; row < form.rowCount(); ++row)
            texts.append(form.data(form.index(row), SchemaFormModel::DateTextRole).toString());
        return texts;
    };
    // By default the missing value and the unreadable text both show today. With the setting off,
    // the missing one is blank and the unreadable one appears as it is stored, while the ISO day
    // looks the same in both modes.
    EXPECT_EQ(shown(), (QStringList{u"15.12.2026"_s, u"15.12.2026"_s, u"29.03.2026"_s}));
    form.setEmptyDateShowsToday(false);
    EXPECT_EQ(shown(), (QStringList{QString(), u"15/12"_s, u"29.03.2026"_s}));
}

TEST(TemplateChooserModel, KeepsTheOrderOfChoiceAndDropsEveryCopyOnToggle)
{
    TemplateChooserModel chooser;
    chooser.toggle(u"B"_s);
    chooser.toggle(u"A"_s);
    EXPECT_EQ(chooser.selectedIDs(), (QStringList{u"B"_s, u"A"_s}));
    chooser.toggle(u"A"_s);
    EXPECT_EQ(chooser.selectedIDs(), QStringList{u"B"_s});
    // X stands twice in the list, and one toggle takes both copies away instead of leaving the
    // second selected.
    EXPECT_EQ(TemplateChooserModel::toggled({u"X"_s, u"Y"_s, u"X"_s}, u"X"_s), QStringList{u"Y"_s});

    chooser.setTemplates(
        {userTemplate(u"1"_s, u"team meeting"_s), userTemplate(u"2"_s, std::nullopt), userTemplate(u"3"_s, u"Meeting"_s)});
    QStringList titles;
    for (const auto& section : chooser.sections()->sections())
        titles.append(section.title);
    // "Meeting" has a wording of its own, "Møte", while "team meeting" is another category and is
    // shown with its words capitalised. The template without a category comes last, under "Andre".
    EXPECT_EQ(titles, (QStringList{u"Møte"_s, u"Team Meeting"_s, u"Andre"_s}));
}

TEST(NewNotePaneModel, ListsFavouritesFirstThenCategoriesAndTheRestLast)
{
    // Templates 2 and 4 spell their category "Meeting" and "meeting" and still have to share one
    // section.
    const QList<UserTemplate> templates{userTemplate(u"1"_s, u"intern"_s), userTemplate(u"2"_s, u"Meeting"_s, true),
                                        userTemplate(u"3"_s, std::nullopt), userTemplate(u"4"_s, u"meeting"_s)};
    QList<QPair<QString, QStringList>> shown;
    for (const auto& section : NewNotePaneModel::gallerySections(templates)) {
        QStringList ids;
        for (const QVariant& card : section.cards)
            ids.append(card.toMap().value(u"templateID"_s).toString());
        shown.append({section.title, ids});
    }
    // The favourite 2 is listed twice, first under "Favoritter" and again in its category. "Møte"
    // comes before "intern" although it sorts after it by letter, and "intern" keeps its own
    // spelling.
    EXPECT_EQ(shown,
              (QList<QPair<QString, QStringList>>{
                  {u"Favoritter"_s, {u"2"_s}}, {u"Møte"_s, {u"2"_s, u"4"_s}}, {u"intern"_s, {u"1"_s}}, {u"Andre"_s, {u"3"_s}}}));
    EXPECT_TRUE(NewNotePaneModel::gallerySections({}).isEmpty());

    // The names are compared without regard to case, so "Alfa" and "alfa" are equal. They come out
    // in the order they were passed, r2 before r3, and both ahead of "beta".
    Routine b{u"r1"_s, u"beta"_s, {}}, a{u"r2"_s, u"Alfa"_s, {}}, a2{u"r3"_s, u"alfa"_s, {}};
    EXPECT_EQ(NewNotePaneModel::sortedRoutines({b, a, a2}), (QList<Routine>{a, a2, b}));
}

TEST(LoadStates, ChooseTheRowsBeforeTheErrorBeforeEmptyBeforeWaiting)
{
    struct Case {
        ListLoadState load;
        NewNotePaneModel::GalleryState gallery;
        TemplateLibraryModel::State library;
    };
    using G = NewNotePaneModel::GalleryState;
    using L = TemplateLibraryModel::State;
    // Rows win over an error: two rows with a failed load still show the content. With no rows and
    // no error, the middle flag alone separates an empty list from one that is still awaited.
    const std::array cases{Case{{2, true, u"feil"_s}, G::Content, L::Content}, Case{{0, true, u"feil"_s}, G::Error, L::Error},
                           Case{{0, true, std::nullopt}, G::Empty, L::Empty},
                           Case{{0, false, std::nullopt}, G::Waiting, L::Loading}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.load.rowCount);
        EXPECT_EQ(NewNotePaneModel::galleryStateOf(c.load), c.gallery);
        EXPECT_EQ(TemplateLibraryModel::stateOf(c.load), c.library);
    }
}

TEST(ComposerPaneModel, UsesItsOwnTemplateWhenNoChosenOneIsListedAndSendsNoBlankTitle)
{
    const UserTemplate own = userTemplate(u"own"_s, std::nullopt);
    const QList<UserTemplate> listed{userTemplate(u"a"_s, std::nullopt), userTemplate(u"b"_s, std::nullopt)};
    // The result follows the order of choice, b before a, and passes over the id that is no longer
    // listed. The pane's own template steps in only when nothing is left.
    EXPECT_EQ(ComposerPaneModel::chosenTemplates({u"b"_s, u"gone"_s, u"a"_s}, listed, own),
              (QList<UserTemplate>{listed[1], listed[0]}));
    EXPECT_EQ(ComposerPaneModel::chosenTemplates({u"gone"_s}, listed, own), QList<UserTemplate>{own});
    EXPECT_EQ(ComposerPaneModel::chosenTemplates({}, listed, own), QList<UserTemplate>{own});

    // A title of nothing but white space is sent as no title rather than as an empty one. Any
    // other title loses the white space at both ends.
    EXPECT_EQ(ComposerPaneModel::titleToSend(u" \n\t "_s), std::nullopt);
    EXPECT_EQ(ComposerPaneModel::titleToSend(u"  Kundemøte\n"_s), u"Kundemøte"_s);
}

TEST(SessionComposeModel, WordsTheAttachmentsAndTheFailedSource)
{
    // The flag picks the wording. With false the attachment is optional and the note can do
    // without it; with true it must be attached first. Several names are joined with a comma
    // inside one pair of quotes.
    EXPECT_EQ(SessionComposeModel::attachmentText({u"Agenda"_s}, false, u"Orvane"_s),
              u"\u00abAgenda\u00bb kan legges ved som PDF/dokument i web-appen. Notatet kan genereres uten her."_s);
    EXPECT_EQ(SessionComposeModel::attachmentText({u"Agenda"_s, u"Kontrakt"_s}, true, u"Orvane"_s),
              u"\u00abAgenda, Kontrakt\u00bb må legges ved før notatet kan lages. Orvane støtter ikke filopplasting ennå "
              u"\u2014 fullfør i web-appen."_s);

    EXPECT_EQ(SessionComposeModel::inputFailureText(u"  Lyden var tom \n"_s, false), u"Lyden var tom"_s);
    EXPECT_EQ(SessionComposeModel::inputFailureText(u"  "_s, true),
              u"Kilden kunne ikke behandles. Du kan prøve på nytt, eller slette den."_s);
    EXPECT_EQ(SessionComposeModel::inputFailureText(std::nullopt, false),
              u"Kilden kunne ikke behandles, og kan ikke prøves på nytt. Du kan slette den."_s);
}

TEST(SessionComposeModel, AttachesOnlyTheTemplatesWithoutANoteOnTheSession)
{
    const QList<UserTemplate> chosen{userTemplate(u"a"_s, std::nullopt), userTemplate(u"b"_s, std::nullopt),
                                     userTemplate(u"c"_s, std::nullopt)};
    // The note from template a takes a out of the list. The note without a template matches none,
    // so b and c remain, in the order chosen.
    NoteSummary fromA{u"n1"_s, u"a"_s, {}};
    NoteSummary withoutTemplate{u"n2"_s, std::nullopt, {}};
    EXPECT_EQ(SessionComposeModel::notYetAttached(chosen, {fromA, withoutTemplate}), (QList<UserTemplate>{chosen[1], chosen[2]}));
    EXPECT_EQ(SessionComposeModel::notYetAttached(chosen, {}), chosen);
}

/*
 * Tests a routine as a list of actions and the draft that is its editable form. The routine keeps
 * its actions as given and derives template ids, folder and local delivery from them. A draft
 * holds those derived values directly and builds a fresh action list from them, so going through a
 * draft puts the actions in a normal form. The JSON shape is checked through shared fixtures for
 * whole routines and apply results, and by exact bytes for single actions.
 */
#include "OrvaneClient/Routines/Routine.h"
#include "OrvaneClient/Routines/RoutineApplyResult.h"
#include "OrvaneClient/Routines/RoutineDraft.h"
#include "OrvaneClient/Wire/WireJson.h"

#include "../Wire/WireFixture.h"

#include <gtest/gtest.h>

#include <array>

using namespace Qt::StringLiterals;

using namespace orvane;

namespace {

// A null templateID gives a generate action with no template, which is a different thing from one
// with empty text.
RoutineAction generate(const char* templateID, std::optional<QString> folder)
{
    return RoutineAction::generate(templateID ? std::optional<QString>(QString::fromUtf8(templateID)) : std::nullopt,
                                   std::move(folder));
}

} // namespace

TEST(Routine, ReadsAndWritesAsTheFixturesSay)
{
    // Pairs each type name with the function that reads a value of that type and writes it back;
    // another type needs its own pair here.
    test::runWireFixtures(QStringLiteral("tests/OrvaneClient/Routines/fixtures/routine_types.json"),
                          {{QStringLiteral("Routine"), &test::readWriteRoundTrip<Routine>},
                           {QStringLiteral("RoutineApplyResult"), &test::readWriteRoundTrip<RoutineApplyResult>}});
}

TEST(Routine, DerivedViewsAndTheDraftsNormalForm)
{
    const QString F = QStringLiteral("F");
    const QString G = QStringLiteral("G");
    struct Case {
        const char* name;
        QList<RoutineAction> actions;
        QStringList templateIDs;
        std::optional<QString> folderID;
        bool deliverLocal;
        QList<RoutineAction> rebuilt;
    };
    // The first generate action alone decides the folder, even when it has none. In the first case
    // B had no folder and gets F from A; in the second B loses G because A has none. In the third
    // the action without a template gives its folder G to B in place of F, then disappears itself.
    // "Generate" and "DELIVER_LOCAL" differ in case from the known types, so they count for
    // nothing, including their template X and folder F.
    const std::array cases{
        Case{"deliver_local, generate(A, F), generate(B)",
             {RoutineAction::deliverLocal(), generate("A", F), generate("B", std::nullopt)},
             {u"A"_s, u"B"_s},
             F,
             true,
             {generate("A", F), generate("B", F), RoutineAction::deliverLocal()}},
        Case{"first generate without folder decides",
             {generate("A", std::nullopt), generate("B", G)},
             {u"A"_s, u"B"_s},
             std::nullopt,
             false,
             {generate("A", std::nullopt), generate("B", std::nullopt)}},
        Case{"generate without template still decides the folder",
             {generate(nullptr, G), generate("B", F)},
             {u"B"_s},
             G,
             false,
             {generate("B", G)}},
        Case{"types compare exactly; repeated template kept",
             {RoutineAction{QStringLiteral("Generate"), {QStringLiteral("X"), F}}, generate("A", std::nullopt),
              generate("A", std::nullopt), RoutineAction{QStringLiteral("DELIVER_LOCAL"), {}}},
             {u"A"_s, u"A"_s},
             std::nullopt,
             false,
             {generate("A", std::nullopt), generate("A", std::nullopt)}},
        Case{"no actions", {}, {}, std::nullopt, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Routine routine{QStringLiteral("r"), QStringLiteral("N"), c.actions};
        EXPECT_EQ(routine.templateIDs(), c.templateIDs);
        EXPECT_EQ(routine.folderID(), c.folderID);
        EXPECT_EQ(routine.deliverLocal(), c.deliverLocal);
        EXPECT_EQ(routine.firstTemplateID(),
                  c.templateIDs.isEmpty() ? std::nullopt : std::optional<QString>(c.templateIDs.first()));
        // The rebuilt list has one generate per template, all with the same folder, and
        // deliver_local last. Going through a draft can thus drop unknown actions and folders that
        // differed.
        EXPECT_EQ(RoutineDraft::fromRoutine(routine).actions(), c.rebuilt);
    }
}

TEST(RoutineDraft, SavingTogglingAndEncoding)
{
    struct Case {
        RoutineDraft draft;
        bool canSave;
    };
    // Saving takes a name that is more than white space and at least one template; local delivery
    // alone does not do. Spaces around a real name are no obstacle.
    const std::array cases{
        Case{{QStringLiteral("  \n "), {u"A"_s}, std::nullopt, false}, false},
        Case{{QStringLiteral("Navn"), {}, std::nullopt, true}, false},
        Case{{QStringLiteral(" Navn "), {u"A"_s}, std::nullopt, false}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.draft.name.toStdString());
        EXPECT_EQ(c.draft.canSave(), c.canSave);
    }

    // Toggling a template that is present removes only its first occurrence, so A, B, A becomes B,
    // A and A is still selected. One that is absent goes to the end.
    RoutineDraft draft{QStringLiteral("N"), {u"A"_s, u"B"_s, u"A"_s}, std::nullopt, false};
    draft.toggleTemplate(QStringLiteral("A"));
    EXPECT_EQ(draft.templateIDs, (QStringList{u"B"_s, u"A"_s}));
    draft.toggleTemplate(QStringLiteral("C"));
    EXPECT_EQ(draft.templateIDs, (QStringList{u"B"_s, u"A"_s, u"C"_s}));

    // Building actions does not depend on canSave: this draft has no template, yet still yields
    // its one action.
    const RoutineDraft onlyLocal{QStringLiteral("N"), {}, std::nullopt, true};
    EXPECT_EQ(onlyLocal.actions(), QList<RoutineAction>{RoutineAction::deliverLocal()});
    // Keys come out in sorted order, config before type. A missing folder is left out, not written
    // as null, while config itself is written even when empty, as the next check shows.
    EXPECT_EQ(WireJson::encode(generate("A", std::nullopt).toJson()),
              QByteArray(R"({"config":{"template_id":"A"},"type":"generate"})"));
    EXPECT_EQ(WireJson::encode(RoutineAction::deliverLocal().toJson()), QByteArray(R"({"config":{},"type":"deliver_local"})"));
}

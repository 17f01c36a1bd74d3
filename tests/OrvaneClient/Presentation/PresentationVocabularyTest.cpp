#include "OrvaneClient/Presentation/LiveCaptureWord.h"
#include "OrvaneClient/Presentation/PostStopWord.h"
#include "OrvaneClient/Presentation/StatusBadge.h"
#include "OrvaneClient/Presentation/VocabularyEntry.h"

#include <gtest/gtest.h>

#include <array>

using namespace orvane;

TEST(VocabularyEntry, EveryStateReadsAsTheWordingTableSays)
{
    struct Case {
        PresentationState state;
        const char* label;
        Tone tone;
    };
    const std::array cases{
        Case{PresentationState::recording, "Tar opp", Tone::live},
        Case{PresentationState::paused, "Pauset", Tone::waiting},
        Case{PresentationState::transcribing, "Skriver ut lyden", Tone::live},
        Case{PresentationState::chooseTemplate, "Venter på mal", Tone::waiting},
        Case{PresentationState::needsDetails, "Trenger detaljer", Tone::waiting},
        Case{PresentationState::generating, "Lager notat", Tone::live},
        Case{PresentationState::readyToGenerate, "Klar til å generere", Tone::waiting},
        Case{PresentationState::ready, "Klar", Tone::done},
        Case{PresentationState::captureFailed, "Opptaket feilet", Tone::failed},
        Case{PresentationState::transcriptionFailed, "Utskriften feilet", Tone::failed},
        Case{PresentationState::noteFailed, "Notatet feilet", Tone::failed},
        Case{PresentationState::cancelled, "Avbrutt", Tone::muted},
        Case{PresentationState::audioDeleted, "Lyden er slettet", Tone::muted},
        Case{PresentationState::empty, "Tomt opptak", Tone::muted},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const VocabularyEntry expected{QString::fromUtf8(c.label), c.tone};
        EXPECT_EQ(describe(c.state), expected);
        // The optional form gives the same entry for a known state.
        EXPECT_EQ(describe(std::optional<PresentationState>(c.state)), expected);
    }
}

TEST(VocabularyEntry, AStateThisClientDoesNotKnowReadsUnknownAndMuted)
{
    // "Recording" differs from a raw value only in case, so it is no state.
    const std::optional<PresentationState> unknown = PresentationStates::fromRawValue(QStringLiteral("Recording"));
    ASSERT_FALSE(unknown);
    EXPECT_EQ(describe(unknown), (VocabularyEntry{QStringLiteral("Ukjent"), Tone::muted}));
}

TEST(LiveCaptureWord, LabelsInDeclarationOrder)
{
    const std::array<const char*, 5> labels{"Starter\u2026", "Tar opp", "Pauset", "Ingen lyd", "Lagrer"};
    for (std::size_t i = 0; i < allLiveCaptureWords.size(); ++i) {
        SCOPED_TRACE(labels[i]);
        EXPECT_EQ(label(allLiveCaptureWords[i]), QString::fromUtf8(labels[i]));
    }
    // One ellipsis character, not three full stops.
    EXPECT_EQ(label(LiveCaptureWord::starting).size(), 8);
    EXPECT_EQ(label(LiveCaptureWord::starting).back(), QChar(0x2026));
}

TEST(PostStopWord, SettlingEqualsOnlySettlingAndStatesCompareByState)
{
    struct Case {
        PostStopWord a;
        PostStopWord b;
        bool equal;
    };
    const std::array cases{
        Case{PostStopWord::settling(), PostStopWord::settling(), true},
        Case{PostStopWord::forState(PresentationState::generating), PostStopWord::forState(PresentationState::generating),
             true},
        Case{PostStopWord::forState(PresentationState::generating),
             PostStopWord::forState(PresentationState::transcribing), false},
        // A settling word is not the state of a recording that still runs.
        Case{PostStopWord::settling(), PostStopWord::forState(PresentationState::recording), false},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(cases[i].a == cases[i].b, cases[i].equal);
        EXPECT_EQ(cases[i].b == cases[i].a, cases[i].equal);
    }
    EXPECT_TRUE(PostStopWord::settling().isSettling());
    EXPECT_FALSE(PostStopWord::forState(PresentationState::paused).isSettling());
}

TEST(StatusBadge, EqualOnlyWhenSymbolKindAndLabelAreEqual)
{
    const StatusBadge badge{QStringLiteral("waveform"), StatusKind::inProgress, QStringLiteral("Skriver ut lyden")};
    EXPECT_EQ(badge, badge);
    EXPECT_NE(badge, (StatusBadge{QString(), StatusKind::inProgress, badge.label}));
    EXPECT_NE(badge, (StatusBadge{badge.symbol, StatusKind::waiting, badge.label}));
    EXPECT_NE(badge, (StatusBadge{badge.symbol, badge.kind, QStringLiteral("Lagrer")}));
}

/*
 * Table-driven checks of the rules that turn session, capture, storage and recording states into
 * the indicator, texts, badges and popover geometry a desktop user sees. Each test lists inputs
 * beside the expected result, walks the rows and calls the rule directly, so no window, recording
 * or file on disk takes part. User-facing texts are spelled out in Norwegian, which makes a change
 * of wording fail here. Where a rule can have nothing to show, the expected value is an empty
 * optional, and that is kept distinct from an empty text or badge. The tests share no state and
 * can run in any order.
 */
#include "OrvaneDesktopAppCore/CaptureSourceState.h"
#include "OrvaneDesktopAppCore/CitationPopoverAnchor.h"
#include "OrvaneDesktopAppCore/DesktopPresentationStyle.h"
#include "OrvaneDesktopAppCore/DamageNotice.h"
#include "OrvaneDesktopAppCore/DurabilityWarning.h"
#include "OrvaneDesktopAppCore/StatusIndicator.h"

#include "OrvaneClient/Presentation/VocabularyEntry.h"

#include <gtest/gtest.h>

#include <array>

using namespace orvane;

// The phase is decided first, and the paused flag then only splits the recording phase in two.
// Rows that set the flag in other phases prove it is ignored there: finishing with true still
// gives working, and ready with true still gives idle.
TEST(StatusIndicator, FollowsThePhaseAndThePausedFlagOnlyWhileRecording)
{
    struct Case {
        SessionPhase phase;
        bool isPaused;
        StatusIndicator indicator;
    };
    // The array type and its length are deduced from the rows, so a new case needs no count to be
    // updated. For that deduction each row has to be spelled as a Case.
    const std::array cases{
        Case{SessionPhase::recording(QStringLiteral("s"), QStringLiteral("i")), false, StatusIndicator::recording},
        Case{SessionPhase::recording(QStringLiteral("s"), QStringLiteral("i")), true, StatusIndicator::paused},
        Case{SessionPhase::signingIn(), false, StatusIndicator::working},
        Case{SessionPhase::startingRecording(), true, StatusIndicator::working},
        Case{SessionPhase::finishing(), true, StatusIndicator::working},
        Case{SessionPhase::signedOut(), false, StatusIndicator::idle},
        Case{SessionPhase::noAccess(QStringLiteral("x")), false, StatusIndicator::idle},
        Case{SessionPhase::orgPicking({}, {}), false, StatusIndicator::idle},
        Case{SessionPhase::ready({}, {}), true, StatusIndicator::idle},
    };
    for (const Case& c : cases) {
        // Folds both inputs into one number that can be read back from a failure: halving gives
        // the phase kind and the remainder gives the flag. A kind of 3 while paused traces as 7,
        // and not paused as 6.
        SCOPED_TRACE(int(c.phase.kind()) * 2 + int(c.isPaused));
        EXPECT_EQ(statusIndicatorFrom(c.phase, c.isPaused), c.indicator);
    }
}

// The rules are tried in a fixed order: enabled, then frames, then activity. A later input counts
// only once the earlier ones are true, so swapping two checks in the implementation would break
// the rows that combine an early false with a later true.
TEST(CaptureSourceState, TheFirstMatchingRuleWinsAndEachStateHasItsLabel)
{
    struct Case {
        bool enabled;
        bool hasFrames;
        bool isActive;
        CaptureSourceState state;
        // Kept as plain UTF-8 bytes in the table and turned into a QString only when compared.
        const char* label;
    };
    const std::array cases{
        // Excluded from the mode: disabled even with frames and sound.
        Case{false, true, true, CaptureSourceState::disabled, "Av"},
        Case{false, false, false, CaptureSourceState::disabled, "Av"},
        // No frame yet: an open gate does not count.
        Case{true, false, true, CaptureSourceState::waiting, "Venter"},
        Case{true, false, false, CaptureSourceState::waiting, "Venter"},
        Case{true, true, false, CaptureSourceState::quiet, "Klar"},
        Case{true, true, true, CaptureSourceState::active, "Lyd"},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(i);
        // The label is looked up from the state just returned, not from the row's expected one, so
        // a wrong state usually shows up as two failures: the state itself and the text the user
        // would have seen.
        const CaptureSourceState state = captureSourceStateFrom(c.enabled, c.hasFrames, c.isActive);
        EXPECT_EQ(state, c.state);
        EXPECT_EQ(label(state), QString::fromUtf8(c.label));
    }
}

// Covers the call with the degradation alone. No degradation must give no message, an unavailable
// key store and unavailable storage each have a text of their own, and a quarantined queue file
// has one text whatever details come with it.
TEST(DurabilityWarning, NamesWhyRecordingsAreNotSecuredLocally)
{
    struct Case {
        std::optional<ChunkQueueDegradation> degradation;
        // Empty means that no warning is shown. An empty optional does not equal an optional
        // holding an empty string, so a rule that returned blank text instead of nothing would
        // fail.
        std::optional<QString> text;
    };
    // The letters outside ASCII and the escaped dash reach fromUtf8 as bytes of a narrow literal,
    // so the comparison needs the compiler to encode such literals as UTF-8.
    const QString quarantined =
        QString::fromUtf8("Opptakskøen var uleselig og er satt til side \u2014 nye opptak sikres lokalt igjen.");
    const std::array cases{
        Case{std::nullopt, std::nullopt},
        Case{ChunkQueueDegradation::keychainUnavailable(),
             QString::fromUtf8("Opptak sikres ikke lokalt: nøkkellageret er utilgjengelig. Lyd kan gå tapt hvis nettet "
                               "faller ut.")},
        Case{ChunkQueueDegradation::storageUnavailable(),
             QString::fromUtf8("Opptak sikres ikke lokalt: lagringen er utilgjengelig. Lyd kan gå tapt hvis nettet "
                               "faller ut.")},
        // Whichever file was set aside, the text is the same.
        Case{ChunkQueueDegradation::corruptFileQuarantined(QStringLiteral("org-a.db")), quarantined},
        Case{ChunkQueueDegradation::corruptFileQuarantined(QStringLiteral("org-b.db.corrupt-2")), quarantined},
        Case{ChunkQueueDegradation::corruptFileQuarantined(QString()), quarantined},
        // One text, whatever could or could not be read out of it.
        Case{ChunkQueueDegradation::corruptFileQuarantined(QStringLiteral("org-a.db"), 43), quarantined},
        Case{ChunkQueueDegradation::corruptFileQuarantined(QStringLiteral("org-a.db"), std::nullopt), quarantined},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(DurabilityWarning::message(cases[i].degradation), cases[i].text);
    }
}

// Adds the state of the live recording's storage and the network to the input. When the live
// storage is failing or paused, its text replaces the one for the degradation: an unavailable key
// store together with failing storage online gives the storage text, not the key store text.
TEST(DurabilityWarning, FailingStoresOfTheLiveRecordingComeFirst)
{
    using LiveStorage = DurabilityWarning::LiveStorage;
    // The same wording as for a queue that reports its storage unavailable, so the user reads one
    // message for both causes while online.
    const QString unavailable = QString::fromUtf8(
        "Opptak sikres ikke lokalt: lagringen er utilgjengelig. Lyd kan gå tapt hvis nettet faller ut.");
    const QString unavailableOffline =
        QString::fromUtf8("Opptak sikres ikke lokalt: lagringen er utilgjengelig og nettet er borte. "
                          "Lyden holdes i minnet til det blir plass på disken eller nettet kommer tilbake.");
    // Offline with a full disk the recording cannot go on until one of the two is solved, so the
    // text names both ways out. The online variant below allows the recording to continue but
    // warns of a new network loss.
    const QString paused = QString::fromUtf8("Opptaket er satt på pause: lagringen er full og nettet er borte. "
                                             "Frigjør plass på disken eller koble til nettet, og fortsett opptaket.");
    const QString pausedOnline = QString::fromUtf8("Opptaket er satt på pause: lagringen er full. Nettet er tilbake, så du "
                                                   "kan fortsette opptaket, men lyd kan gå tapt hvis nettet faller ut igjen.");
    const QString pausedStored = QString::fromUtf8("Opptaket er satt på pause: lagringen var full. Nå er det plass igjen, "
                                                   "og lyden er sikret \u2014 fortsett opptaket.");
    struct Case {
        std::optional<ChunkQueueDegradation> degradation;
        LiveStorage live;
        // Changes the text only for failing and pausedFull. With working storage there is no
        // warning either way, and pausedStoredAgain reads the same in both because the audio is
        // already secured.
        bool online;
        std::optional<QString> text;
    };
    const std::array cases{
        Case{std::nullopt, LiveStorage::working, true, std::nullopt},
        Case{std::nullopt, LiveStorage::working, false, std::nullopt},
        Case{std::nullopt, LiveStorage::failing, true, unavailable},
        // The network is already gone: the warning says what holds the audio.
        Case{std::nullopt, LiveStorage::failing, false, unavailableOffline},
        Case{std::nullopt, LiveStorage::pausedFull, false, paused},
        Case{std::nullopt, LiveStorage::pausedFull, true, pausedOnline},
        Case{std::nullopt, LiveStorage::pausedStoredAgain, false, pausedStored},
        Case{std::nullopt, LiveStorage::pausedStoredAgain, true, pausedStored},
        Case{ChunkQueueDegradation::keychainUnavailable(), LiveStorage::failing, true, unavailable},
        Case{ChunkQueueDegradation::corruptFileQuarantined(QStringLiteral("org-a.db")), LiveStorage::pausedFull, false, paused},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(DurabilityWarning::message(cases[i].degradation, cases[i].live, cases[i].online), cases[i].text);
    }
}

// Joins up to two independent parts, settings first and queue second. Each part is absent when
// nothing was damaged there, and with both absent there is no notice at all instead of an empty
// one.
TEST(DamageNotice, TellsWhatWasSetAsideAndWhatItMeans)
{
    using Settings = DamageNotice::Settings;
    // Two outcomes of the same damage: plain reset, or a return to the settings as they were at
    // the previous start. The notice has to tell them apart because the user has different things
    // to check afterwards.
    const QString reset = QString::fromUtf8("Innstillingsfilen var skadet og er satt til side: innstillingene ble tilbakestilt.");
    const QString restored = QString::fromUtf8("Innstillingsfilen var skadet og er satt til side: innstillingene ble "
                                               "tilbakestilt til slik de var ved forrige oppstart.");
    // A quarantined queue uses the same sentence as the live durability warning. The count of 43
    // passed along in the rows below does not appear in it, whereas pendingAudioLost puts its 7
    // into the text as seconds.
    const QString queueLost =
        QString::fromUtf8("Opptakskøen var uleselig og er satt til side \u2014 nye opptak sikres lokalt igjen.");
    struct Case {
        Settings settings;
        std::optional<ChunkQueueDegradation> queue;
        std::optional<QString> text;
    };
    // The last row fixes how two parts are joined: the settings sentence, one space, then the
    // queue sentence. Both already end with a full stop, so no other separator is expected.
    const std::array cases{
        Case{Settings::intact, std::nullopt, std::nullopt},
        // The live warning tells of these; nothing was set aside.
        Case{Settings::intact, ChunkQueueDegradation::keychainUnavailable(), std::nullopt},
        Case{Settings::intact, ChunkQueueDegradation::storageUnavailable(), std::nullopt},
        Case{Settings::reset, std::nullopt, reset},
        Case{Settings::restoredFromPreviousStart, std::nullopt, restored},
        Case{Settings::intact, ChunkQueueDegradation::corruptFileQuarantined(QStringLiteral("org-a.db"), 43), queueLost},
        Case{Settings::intact, ChunkQueueDegradation::pendingAudioLost(7),
             QString::fromUtf8("Opptakskøen var skadet \u2014 7 sekunder usendt lyd kunne ikke leses.")},
        Case{Settings::reset, ChunkQueueDegradation::corruptFileQuarantined(QStringLiteral("org-a.db"), 43), reset + QLatin1Char(' ') + queueLost},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(DamageNotice::text(cases[i].settings, cases[i].queue), cases[i].text);
    }
}

// The mapping is one to one over these five tones, but two names change on the way: live becomes
// inProgress and muted becomes neutral. The other three keep their names.
TEST(DesktopPresentationStyle, ToneMapsToTheBadgeKind)
{
    struct Case {
        Tone tone;
        StatusKind kind;
    };
    const std::array cases{
        Case{Tone::live, StatusKind::inProgress}, Case{Tone::waiting, StatusKind::waiting}, Case{Tone::done, StatusKind::done},
        Case{Tone::failed, StatusKind::failed},   Case{Tone::muted, StatusKind::neutral},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.tone));
        EXPECT_EQ(DesktopPresentationStyle::kind(c.tone), c.kind);
    }
}

// Builds the whole expected badge per state and holds four routes to it: the symbol alone, the
// full badge, the vocabulary label and the badge used after a stop. They have to agree, so a new
// symbol or label must reach each of them.
TEST(DesktopPresentationStyle, EachStateGetsItsSymbolItsToneKindAndItsVocabularyLabel)
{
    struct Case {
        PresentationState state;
        // Symbols may repeat between states. The three failures share one triangle and the same
        // kind, so only the label tells the user which step failed.
        const char* symbol;
        StatusKind kind;
        const char* label;
    };
    const std::array cases{
        Case{PresentationState::recording, "record.circle.fill", StatusKind::inProgress, "Tar opp"},
        Case{PresentationState::paused, "pause.circle", StatusKind::waiting, "Pauset"},
        Case{PresentationState::transcribing, "waveform", StatusKind::inProgress, "Skriver ut lyden"},
        Case{PresentationState::chooseTemplate, "doc.badge.plus", StatusKind::waiting, "Venter på mal"},
        Case{PresentationState::needsDetails, "square.and.pencil", StatusKind::waiting, "Trenger detaljer"},
        Case{PresentationState::generating, "sparkles", StatusKind::inProgress, "Lager notat"},
        Case{PresentationState::readyToGenerate, "sparkles.rectangle.stack", StatusKind::waiting, "Klar til å generere"},
        Case{PresentationState::ready, "checkmark.circle", StatusKind::done, "Klar"},
        Case{PresentationState::captureFailed, "exclamationmark.triangle", StatusKind::failed, "Opptaket feilet"},
        Case{PresentationState::transcriptionFailed, "exclamationmark.triangle", StatusKind::failed, "Utskriften feilet"},
        Case{PresentationState::noteFailed, "exclamationmark.triangle", StatusKind::failed, "Notatet feilet"},
        Case{PresentationState::cancelled, "xmark.circle", StatusKind::neutral, "Avbrutt"},
        Case{PresentationState::audioDeleted, "speaker.slash", StatusKind::neutral, "Lyden er slettet"},
        Case{PresentationState::empty, "tray", StatusKind::neutral, "Tomt opptak"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.symbol);
        // The fields are filled by position: symbol, kind, label.
        const StatusBadge expected{QString::fromUtf8(c.symbol), c.kind, QString::fromUtf8(c.label)};
        EXPECT_EQ(DesktopPresentationStyle::symbolName(c.state), expected.symbol);
        EXPECT_EQ(DesktopPresentationStyle::badge(c.state), expected);
        // The label is the vocabulary's, not a copy of its own.
        EXPECT_EQ(expected.label, describe(c.state).label);
        // A word made from a state takes over that state's ordinary badge unchanged. This holds
        // for recording and paused too, although the banner rule uses the settling word for those
        // two after a stop.
        EXPECT_EQ(DesktopPresentationStyle::postStopBadge(PostStopWord::forState(c.state)), expected);
    }
}

// Covers the two inputs that no presentation state stands for: a state that is not known, and the
// moment after a stop when the audio is still being saved. Both yield a real badge, so a caller
// always has something to draw for them.
TEST(DesktopPresentationStyle, UnknownStateAndSettlingWordHaveBadgesOfTheirOwn)
{
    // The extra parentheses around the expected badge are required: the preprocessor does not
    // treat braces as grouping, and the commas inside them would otherwise split the value into
    // several macro arguments.
    EXPECT_EQ(DesktopPresentationStyle::badge(std::nullopt),
              (StatusBadge{QStringLiteral("questionmark.circle"), StatusKind::neutral, QStringLiteral("Ukjent")}));
    EXPECT_EQ(DesktopPresentationStyle::postStopBadge(PostStopWord::settling()),
              (StatusBadge{QStringLiteral("arrow.down.circle"), StatusKind::inProgress, QStringLiteral("Lagrer")}));
}

// The live recording has its own set of badges, separate from the one for presentation states. A
// paused live recording shows pause.fill, while the paused presentation state shows pause.circle,
// so the two tables cannot be merged without changing what is drawn.
TEST(DesktopPresentationStyle, LiveRecordingBadgeUsesTheRecordingStatusLabels)
{
    struct Case {
        RecordingStatus status;
        // Idle is the one status without a badge.
        std::optional<StatusBadge> badge;
    };
    const std::array cases{
        Case{RecordingStatus::idle, std::nullopt},
        // An empty symbol asks for a spinner; it is a badge, not none.
        Case{RecordingStatus::starting, StatusBadge{QString(), StatusKind::inProgress, QStringLiteral("Starter\u2026")}},
        Case{RecordingStatus::recording,
             StatusBadge{QStringLiteral("record.circle.fill"), StatusKind::inProgress, QStringLiteral("Tar opp")}},
        Case{RecordingStatus::paused, StatusBadge{QStringLiteral("pause.fill"), StatusKind::waiting, QStringLiteral("Pauset")}},
        Case{RecordingStatus::finishing, StatusBadge{QString(), StatusKind::inProgress, QStringLiteral("Lagrer")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.status));
        EXPECT_EQ(DesktopPresentationStyle::liveRecordingBadge(c.status), c.badge);
        // Idle has no badge to look into, and reading through an empty optional is undefined, so
        // the label comparison runs only for the other statuses. It ties the badge text to
        // liveLabel instead of to the literals above alone.
        if (c.badge) {
            EXPECT_EQ(c.badge->label, liveLabel(c.status));
        }
    }
}

// Converts a point to coordinates measured from the top left. An already flipped point passes
// through unchanged; otherwise y becomes height minus y while x stays: with height 200, a y of 30
// becomes 170.
TEST(CitationPopoverAnchor, TopLeftPointMirrorsOnlyUnflippedCoordinates)
{
    struct Case {
        QPointF converted;
        qreal height;
        bool isFlipped;
        QPointF expected;
    };
    // The last row shows that the result is not clamped: a y of 250 in a height of 200 gives 200 -
    // 250 = -50. The origin row shows the other end, where 0 becomes the full height.
    const std::array cases{
        Case{{12, 30}, 200, true, {12, 30}},
        Case{{12, 30}, 200, false, {12, 170}},
        Case{{0, 0}, 200, false, {0, 200}},
        Case{{5.5, 250}, 200, false, {5.5, -50}},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        // QPointF compares its coordinates approximately, so tiny rounding differences in the
        // subtraction do not fail a row.
        EXPECT_EQ(CitationPopoverAnchor::topLeftPoint(cases[i].converted, cases[i].height, cases[i].isFlipped),
                  cases[i].expected);
    }
}

// The click is moved into the citation's own coordinates by subtracting the frame's top left
// corner, and the anchor is a rectangle of 1 by 1 at that point. For the click at 130, 45 that is
// 130 - 100 = 30 and 45 - 40 = 5. Without a click, or with one outside the frame, there is no
// anchor.
TEST(CitationPopoverAnchor, AnchorsAOnePointRectangleAtTheClickRelativeToTheCitation)
{
    const QRectF citation(100, 40, 60, 20); // right edge at x 160, bottom edge at y 60
    struct Case {
        const char* name;
        std::optional<QPointF> click;
        QRectF frame;
        std::optional<QRectF> anchor;
    };
    // Frames without a positive size are refused even when the click touches them. The negative
    // width row covers x 80 to 100 if the frame were normalised, and the click at x 90 would lie
    // in it, yet no anchor is expected. At the bottom right corner the anchor starts on the edge
    // and so reaches one point past the frame.
    const std::array cases{
        Case{"inside", QPointF(130, 45), citation, QRectF(30, 5, 1, 1)},
        Case{"no click", std::nullopt, citation, std::nullopt},
        Case{"left of the citation", QPointF(99.5, 45), citation, std::nullopt},
        Case{"below the citation", QPointF(130, 60.5), citation, std::nullopt},
        // The edges count as inside, all four of them.
        Case{"top-left corner", QPointF(100, 40), citation, QRectF(0, 0, 1, 1)},
        Case{"bottom-right corner", QPointF(160, 60), citation, QRectF(60, 20, 1, 1)},
        Case{"zero width", QPointF(100, 45), QRectF(100, 40, 0, 20), std::nullopt},
        Case{"zero height", QPointF(130, 40), QRectF(100, 40, 60, 0), std::nullopt},
        Case{"negative width", QPointF(90, 45), QRectF(100, 40, -20, 20), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CitationPopoverAnchor::anchorRect(c.click, c.frame), c.anchor);
    }
}

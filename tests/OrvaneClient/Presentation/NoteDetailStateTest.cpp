/*
 * Checks the rules that turn wire data and errors into what the user sees: the state of a note,
 * status labels and badges, retry decisions, the spinner limit and the difference between a
 * cancelled and a failed load. Most tests are tables run in a loop, with a trace that names the
 * failing row. Small helpers build the notes, session rows and exceptions. Statuses are mostly
 * parsed from raw text, so words outside the known set are covered as well.
 */
#include "OrvaneClient/Presentation/NoteDetailState.h"
#include "OrvaneClient/Api/DravikClient.h"
#include "OrvaneClient/Presentation/SpinnerTimeout.h"
#include "OrvaneClient/Presentation/StatusPresentation.h"
#include "OrvaneClient/Presentation/TaskCancellation.h"
#include "OrvaneClient/Wire/NoteContent.h"
#include "OrvaneClient/Wire/SessionInput.h"
#include "OrvaneClient/Wire/SessionListItem.h"
#include "OrvaneClient/Wire/WireJson.h"
#include "OrvanePlatform/CancelledError.h"

#include <gtest/gtest.h>

#include <array>
#include <stdexcept>

using namespace orvane;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

NoteContent note(const char* status, QString markdown, std::optional<QString> aiError = std::nullopt, qint64 retries = 0)
{
    NoteContent content;
    // Parsing the raw text lets an unknown word such as "reviewing" take the same route as the
    // known statuses.
    content.status = NoteStatus::fromRawValue(QString::fromUtf8(status));
    content.markdown = std::move(markdown);
    content.aiError = std::move(aiError);
    content.retryCount = retries;
    return content;
}

TEST(NoteDetailState, ByStatusAndContent)
{
    using S = NoteDetailState;
    struct Case {
        const char* name;
        NoteContent note;
        S state;
    };
    // Finished notes return their markdown untouched, blanks included, but markdown of blanks
    // alone counts as empty. Failure reasons are trimmed, and a blank one becomes no reason.
    // Partial text is withheld while generating, and old text is dropped on failure. The retry
    // count splits queued into first time (0) and again (2). An unknown status is judged by
    // content: text makes it ready, no text makes it generating.
    const std::array cases{
        Case{"draft keeps its blanks", note("draft", u"  # Møte\n"_s), S::ready(u"  # Møte\n"_s)},
        Case{"finalized but blank", note("finalized", u" \n\t\n"_s), S::empty()},
        Case{"cancelled with text", note("cancelled", u"tekst"_s), S::ready(u"tekst"_s)},
        Case{"generating", note("generating", u"delvis"_s), S::generating()},
        Case{"processing", note("processing", QString()), S::generating()},
        Case{"queued first time", note("queued", QString(), std::nullopt, 0), S::queued()},
        Case{"queued again", note("queued", QString(), std::nullopt, 2), S::queuedRetry()},
        Case{"failed with a reason", note("failed", QString(), u"\n Modellen svarte ikke \n"_s),
             S::failed(u"Modellen svarte ikke"_s)},
        Case{"failed with a blank reason", note("failed", QString(), u"  \n"_s), S::failed(std::nullopt)},
        Case{"failed without a reason", note("failed", u"gammel"_s), S::failed(std::nullopt)},
        Case{"unknown status with text", note("reviewing", u"tekst"_s), S::ready(u"tekst"_s)},
        Case{"unknown status, empty", note("reviewing", QString()), S::generating()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(S::forNote(c.note), c.state);
    }
}

TEST(StatusPresentation, NoteStatusMenuWords)
{
    struct Case {
        const char* status;
        QString label;
        QString symbol;
    };
    const QString spinning = u"arrow.triangle.2.circlepath"_s;
    const QString warning = u"exclamationmark.triangle"_s;
    // The last row is a word outside the known statuses. It gets the label "Ukjent" and the same
    // warning symbol as failed and cancelled.
    const std::array cases{
        Case{"draft", u"Utkast"_s, u"pencil.line"_s},
        Case{"generating", u"Genereres"_s, spinning},
        Case{"processing", u"Prosesseres"_s, spinning},
        Case{"queued", u"I kø"_s, spinning},
        Case{"finalized", u"Ferdigstilt"_s, u"checkmark.circle"_s},
        Case{"failed", u"Feilet"_s, warning},
        Case{"cancelled", u"Avbrutt"_s, warning},
        Case{"archived", u"Ukjent"_s, warning},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        const NoteStatus status = NoteStatus::fromRawValue(QString::fromUtf8(c.status));
        EXPECT_EQ(StatusPresentation::noteStatusMenuLabel(status), c.label);
        EXPECT_EQ(StatusPresentation::noteStatusMenuSymbol(status), c.symbol);
    }
    const auto& selectable = StatusPresentation::userSelectableNoteStatuses();
    // The order is part of the check: draft comes first, then finalized.
    EXPECT_EQ(selectable[0], NoteStatus(NoteStatus::draft));
    EXPECT_EQ(selectable[1], NoteStatus(NoteStatus::finalized));
}

TEST(StatusPresentation, InputBadges)
{
    const QString warning = u"exclamationmark.triangle"_s;
    const QString check = u"checkmark.circle"_s;
    struct Case {
        std::optional<QString> status;
        StatusBadge badge;
    };
    // An unknown status shows its own raw text, as "rewinding" does, while a missing one shows a
    // dash. The symbol does not follow from the kind: unrecoverable has the warning symbol of
    // failed but counts as waiting, and cancelled and purged are both neutral though only purged
    // has a symbol.
    const std::array cases{
        Case{u"active"_s, {QString(), StatusKind::inProgress, u"Tar opp\u2026"_s}},
        Case{u"paused"_s, {u"pause.circle"_s, StatusKind::waiting, u"Pauset"_s}},
        Case{u"processing"_s, {QString(), StatusKind::inProgress, u"Transkriberer\u2026"_s}},
        Case{u"transcribed"_s, {check, StatusKind::done, u"Transkribert"_s}},
        Case{u"completed"_s, {check, StatusKind::done, u"Ferdig"_s}},
        Case{u"failed"_s, {warning, StatusKind::failed, u"Feilet"_s}},
        Case{u"cancelled"_s, {QString(), StatusKind::neutral, u"Avbrutt"_s}},
        Case{u"purged"_s, {u"trash"_s, StatusKind::neutral, u"Slettet"_s}},
        Case{u"unrecoverable"_s, {warning, StatusKind::waiting, u"Ufullstendig"_s}},
        Case{u"rewinding"_s, {QString(), StatusKind::neutral, u"rewinding"_s}},
        Case{std::nullopt, {QString(), StatusKind::neutral, u"\u2013"_s}},
    };
    for (const Case& c : cases) {
        // The label names the case, because the last row has no status to print.
        SCOPED_TRACE(c.badge.label.toStdString());
        EXPECT_EQ(StatusPresentation::inputBadge(InputStatus::fromRawValue(c.status)), c.badge);
    }
}

SessionListItem row(const char* json)
{
    return SessionListItem::fromJson(WireJson::parse(json));
}

TEST(StatusPresentation, ListsKeepRefreshingWhileARowIsLive)
{
    const auto rows = [](std::initializer_list<const char*> states) {
        QList<SessionListItem> list;
        // The joined JSON text is a temporary that lasts until the end of the full expression, so
        // the pointer handed to row stays valid while it is parsed.
        for (const char* state : states)
            list.append(row(QByteArray("{\"id\":\"s\",\"presentation\":{\"state\":\"") + state + "\"}}"));
        return list;
    };
    EXPECT_FALSE(StatusPresentation::anyNonTerminal({}));
    // None of these keeps the refresh going. "Recording" with a capital is not the live state
    // "recording", since states match by exact text.
    EXPECT_FALSE(StatusPresentation::anyNonTerminal(rows({"ready", "paused", "Recording", "note_failed"})));
    // One live row is enough, whatever the others are.
    EXPECT_TRUE(StatusPresentation::anyNonTerminal(rows({"ready", "transcribing"})));
    EXPECT_TRUE(StatusPresentation::anyNonTerminal(rows({"generating"})));
    EXPECT_TRUE(StatusPresentation::anyNonTerminal(rows({"recording"})));
}

TEST(StatusPresentation, FailureSentenceAndRetryFlags)
{
    // A given reason is trimmed and used as the whole sentence. A blank or missing one falls back
    // to a fixed sentence, and the flag then decides whether that sentence offers a new attempt.
    EXPECT_EQ(StatusPresentation::failureMessage(u"  Filen var tom \n"_s, false), u"Filen var tom"_s);
    EXPECT_EQ(StatusPresentation::failureMessage(u"  "_s, false),
              u"Kilden kunne ikke behandles, og kan ikke prøves på nytt. Du kan slette den."_s);
    EXPECT_EQ(StatusPresentation::failureMessage(std::nullopt, true),
              u"Kilden kunne ikke behandles. Du kan prøve på nytt, eller slette den."_s);

    // The flag has three values: yes, no and not stated. The helpers wrap each input in an
    // optional because the input itself may be absent too.
    const auto primary = [](std::optional<bool> retryable) {
        SessionPrimaryInput input;
        input.retryable = retryable;
        return std::optional<SessionPrimaryInput>(input);
    };
    const auto failed = [](std::optional<bool> retryable) {
        SessionInput input;
        input.retryable = retryable;
        return std::optional<SessionInput>(input);
    };
    // Only an explicit true allows a retry. No input, no stated flag and false all refuse it.
    EXPECT_FALSE(StatusPresentation::canRetry(std::nullopt));
    EXPECT_FALSE(StatusPresentation::canRetry(primary(std::nullopt)));
    EXPECT_FALSE(StatusPresentation::canRetry(primary(false)));
    EXPECT_TRUE(StatusPresentation::canRetry(primary(true)));
    // With two inputs the first one's flag wins whenever it is stated, in both directions. Only
    // when it is not stated does the primary input decide, and with neither present the answer is
    // no.
    EXPECT_FALSE(StatusPresentation::canRetry(failed(false), primary(true)));
    EXPECT_TRUE(StatusPresentation::canRetry(failed(true), primary(false)));
    EXPECT_TRUE(StatusPresentation::canRetry(failed(std::nullopt), primary(true)));
    EXPECT_FALSE(StatusPresentation::canRetry(std::nullopt, std::nullopt));
}

TEST(SpinnerTimeout, ExpiresAtExactlyThreeMinutes)
{
    // A start other than zero makes the result depend on the elapsed time and not on the clock
    // value. The limit is inclusive: 179.9 s has not expired, 180 s has.
    const Clock::duration start = 1000s;
    EXPECT_FALSE(SpinnerTimeout::hasExpired(start, start + 179'900ms));
    EXPECT_TRUE(SpinnerTimeout::hasExpired(start, start + 180s));
    EXPECT_TRUE(SpinnerTimeout::hasExpired(start, start + 1h));
}

std::exception_ptr transport(QNetworkReply::NetworkError code)
{
    // The failure kind is the same for every code, so an aborted and a timed out request can be
    // told apart only by the network error.
    return std::make_exception_ptr(
        DravikClient::APIError::transport(DravikClient::APIError::NetworkFailure::other, u"x"_s, code));
}

// A transport error that carries the one before it.
std::exception_ptr wrapping(std::exception_ptr inner, int depth)
{
    for (int i = 0; i < depth; ++i) {
        try {
            // Rethrowing makes inner the exception being handled, and that is what
            // throw_with_nested attaches to the new one. Outside a handler there would be nothing
            // to attach.
            std::rethrow_exception(inner);
        } catch (...) {
            try {
                std::throw_with_nested(DravikClient::APIError::transport(DravikClient::APIError::NetworkFailure::other,
                                                                         u"wrapped"_s, QNetworkReply::UnknownNetworkError));
            } catch (...) {
                // Has to be read inside this handler. Once it ends, the current exception is the
                // unwrapped one again and the new layer would be lost.
                inner = std::current_exception();
            }
        }
    }
    // Depth 0 returns the exception unchanged, while depth 2 gives a transport error around a
    // transport error around the original.
    return inner;
}

TEST(TaskCancellation, TellsACancelledLoadFromAFailedOne)
{
    const std::exception_ptr aborted = transport(QNetworkReply::OperationCanceledError);
    struct Case {
        const char* name;
        std::exception_ptr error;
        bool cancelled;
    };
    // The search through nested errors is bounded. Under seven wrappers the cancellation is the
    // eighth exception in the chain and is found, while under eight it is the ninth and the load
    // counts as failed. The wrappers carry an unknown network error, so they never look cancelled
    // themselves. A null pointer is no cancellation.
    const std::array cases{
        Case{"cancelled task", std::make_exception_ptr(CancelledError()), true},
        Case{"aborted request", aborted, true},
        Case{"timed out request", transport(QNetworkReply::TimeoutError), false},
        Case{"server error", std::make_exception_ptr(DravikClient::APIError::http(500, u"boom"_s)), false},
        Case{"not signed in", std::make_exception_ptr(DravikClient::APIError::notAuthenticated()), false},
        Case{"other error", std::make_exception_ptr(std::runtime_error("disk full")), false},
        Case{"aborted request two transports deep", wrapping(aborted, 2), true},
        Case{"cancelled task seven transports deep", wrapping(std::make_exception_ptr(CancelledError()), 7), true},
        Case{"cancelled task eight transports deep", wrapping(std::make_exception_ptr(CancelledError()), 8), false},
        Case{"nothing", nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TaskCancellation::isCancellation(c.error), c.cancelled);
    }
}

} // namespace

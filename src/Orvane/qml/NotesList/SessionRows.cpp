/*
 * Words a session for its row in the list. SessionRowText::make() gathers title, summary, section,
 * folder and sharing marks, and lets the row decision choose between a fraction, a subtitle and a
 * badge. SessionRows::text() keeps the last wording, so repeated questions about the same session
 * do not word it again.
 */
#include "NotesList/SessionRows.h"

#include "OrvaneClient/Presentation/OriginPresentation.h"
#include "OrvaneClient/Presentation/RecordingRowText.h"
#include "OrvaneClient/Presentation/SessionRowDecision.h"
#include "OrvaneClient/Sharing/SessionSharePresentation.h"
#include "OrvaneDesktopAppCore/DesktopPresentationStyle.h"

#include <QVariantMap>

#include <optional>

using namespace Qt::StringLiterals;

namespace orvane {

namespace {

// Sessions recorded on this computer never name their device.
std::optional<QString> deviceLabel(const SessionListItem& session)
{
    if (!session.primaryInput)
        return std::nullopt;
    const std::optional<QString>& origin = session.primaryInput->origin;
    // An origin that is missing altogether is not this client's, and goes on to be labelled.
    if (origin == OriginPresentation::thisClientOrigin())
        return std::nullopt;
    return OriginPresentation::label(origin, session.presentation.state);
}

} // namespace

const SessionRowText& SessionRows::text(const SessionListItem& session)
{
    struct Worded {
        SessionListItem session;
        qint64 atMSecs = 0;
        SessionRowText text;
    };
    // Main thread only, like the models that ask. Words older than a second
    // are worded again, so a row never reads a stale day for long.
    static std::optional<Worded> last;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // Worded again for another or changed session, after a second, or when the clock was set back,
    // which would otherwise keep old words until it caught up.
    if (!last || now - last->atMSecs >= 1000 || now < last->atMSecs || !(last->session == session))
        last = Worded{session, now, SessionRowText::make(session, QDateTime::fromMSecsSinceEpoch(now))};
    // The reference points into the single kept entry: the next call may overwrite it, so a caller
    // must copy what it needs for longer.
    return last->text;
}

QString SessionRows::section(const SessionListItem& session)
{
    return RecordingRowText::sectionTitle(session.createdAt, QDateTime::currentDateTime(), RecordingRowText::defaultCalendar());
}

SessionRowText SessionRowText::make(const SessionListItem& session, const QDateTime& now)
{
    const RecordingRowText::Calendar calendar = RecordingRowText::defaultCalendar();
    const RecordingRowText::Row row = RecordingRowText::make(session, now, calendar);
    SessionRowText text;
    text.title = row.title;
    // Line breaks and runs of spaces become single spaces, so the summary fits one line. One equal
    // to the title is left out, not shown twice.
    const QString summary = session.summary.value_or(QString()).simplified();
    if (!summary.isEmpty() && summary != row.title)
        text.summaryLine = summary;
    text.section = RecordingRowText::sectionTitle(session.createdAt, now, calendar);

    const SessionRowDecision decision = SessionRowDecision::forRow(session.presentation);
    // The kind decides which fields are filled: the badge and origin fields keep their defaults
    // for a fraction or a subtitle.
    switch (decision.kind) {
    case SessionRowDecision::Kind::fraction:
        text.metaKind = u"fraction"_s;
        text.metaText = SessionRowDecision::fractionLabel(decision.ready, decision.total);
        break;
    case SessionRowDecision::Kind::subtitle:
        text.metaKind = u"subtitle"_s;
        text.metaText = row.subtitle;
        break;
    case SessionRowDecision::Kind::badge: {
        text.metaKind = u"badge"_s;
        const StatusBadge badge = DesktopPresentationStyle::badge(decision.state);
        text.badgeKind = int(badge.kind);
        text.badgeSymbol = badge.symbol;
        text.badgeLabel = badge.label;
        // deviceLabel() answers only when there is a primary input, so the origin can be read from
        // it below.
        if (const std::optional<QString> origin = deviceLabel(session)) {
            text.originLabel = *origin;
            text.originSymbol = session.primaryInput->origin == u"ios_app"_s ? u"iphone"_s : u"globe"_s;
        }
        break;
    }
    }
    if (session.folderName && !session.folderName->isEmpty())
        text.folderName = *session.folderName;
    for (const SessionSharePresentation::Indicator& indicator : SessionSharePresentation::indicators(session))
        text.shareIndicators.append(QVariantMap{{u"symbol"_s, indicator.symbolName}, {u"label"_s, indicator.accessibilityLabel}});
    return text;
}

} // namespace orvane

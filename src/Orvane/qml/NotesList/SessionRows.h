#pragma once

#include "OrvaneAppCore/Stores/StoreListModel.h"
#include "OrvaneClient/Wire/SessionListItem.h"

#include <QDateTime>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <array>

namespace orvane {

// What a notes-list row shows, worded by the presentation rules. Dates are
// read against `now` in the system's time zone.
struct SessionRowText {
    QString title;
    // Empty when the session has no summary or it repeats the title.
    QString summaryLine;
    QString section;
    // "fraction", "subtitle" or "badge".
    QString metaKind;
    // The fraction or the subtitle.
    QString metaText;
    int badgeKind = 0;
    QString badgeSymbol;
    QString badgeLabel;
    QString originLabel;
    QString originSymbol;
    QString folderName;
    // Of each share icon: { symbol, label }.
    QVariantList shareIndicators;

    static SessionRowText make(const SessionListItem& session, const QDateTime& now);

    friend bool operator==(const SessionRowText&, const SessionRowText&) = default;
};

// The roles of the notes list's rows.
struct SessionRows {
    static QString key(const SessionListItem& session) { return session.id; }

    // A delegate asks for every role of its row in turn: the row is worded
    // once for all of them, against the clock of the moment.
    static const SessionRowText& text(const SessionListItem& session);
    // The same section, worded alone: the list also asks for the sections of
    // the rows beside those it builds, which would word each of them whole.
    static QString section(const SessionListItem& session);

    static constexpr std::array roles{
        StoreListRole<SessionListItem>{"sessionID", [](const SessionListItem& s) { return QVariant(s.id); }},
        StoreListRole<SessionListItem>{"title", [](const SessionListItem& s) { return QVariant(text(s).title); }},
        StoreListRole<SessionListItem>{"summaryLine", [](const SessionListItem& s) { return QVariant(text(s).summaryLine); }},
        StoreListRole<SessionListItem>{"section", [](const SessionListItem& s) { return QVariant(section(s)); }},
        StoreListRole<SessionListItem>{"metaKind", [](const SessionListItem& s) { return QVariant(text(s).metaKind); }},
        StoreListRole<SessionListItem>{"metaText", [](const SessionListItem& s) { return QVariant(text(s).metaText); }},
        StoreListRole<SessionListItem>{"badgeKind", [](const SessionListItem& s) { return QVariant(text(s).badgeKind); }},
        StoreListRole<SessionListItem>{"badgeSymbol", [](const SessionListItem& s) { return QVariant(text(s).badgeSymbol); }},
        StoreListRole<SessionListItem>{"badgeLabel", [](const SessionListItem& s) { return QVariant(text(s).badgeLabel); }},
        StoreListRole<SessionListItem>{"originLabel", [](const SessionListItem& s) { return QVariant(text(s).originLabel); }},
        StoreListRole<SessionListItem>{"originSymbol", [](const SessionListItem& s) { return QVariant(text(s).originSymbol); }},
        StoreListRole<SessionListItem>{"folderName", [](const SessionListItem& s) { return QVariant(text(s).folderName); }},
        StoreListRole<SessionListItem>{"hasFolder", [](const SessionListItem& s) { return QVariant(s.folderId.has_value()); }},
        StoreListRole<SessionListItem>{"shareIndicators",
                                       [](const SessionListItem& s) { return QVariant(text(s).shareIndicators); }},
    };
};

using SessionRowsModel = StoreListModel<SessionListItem, SessionRows>;

} // namespace orvane

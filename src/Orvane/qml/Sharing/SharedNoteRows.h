/*
 * Describes how the shared-with-me list turns a SharedNoteItem into a row: the key that identifies
 * it and the table of named roles that views read. StoreListModel takes this struct as its policy,
 * and each role pairs a name with a function that computes the value from the item.
 */
#pragma once

#include "OrvaneAppCore/Stores/StoreListModel.h"
#include "OrvaneClient/Presentation/RecordingRowText.h"
#include "OrvaneClient/Sharing/SharedNoteItem.h"
#include "OrvaneClient/Sharing/SharedWithMePresentation.h"

#include <QDateTime>
#include <QVariant>

#include <array>

namespace orvane {

// The roles of the shared-with-me list's rows, dated against the clock now.
struct SharedNoteRows {
    static QString key(const SharedNoteItem& item) { return item.noteID; }

    // The clock is read on every call and the text is not stored, so the date wording is right for
    // the moment a view asks, not for when the list was loaded.
    static QString originLine(const SharedNoteItem& item)
    {
        const QString date =
            RecordingRowText::timestamp(item.sharedAt, QDateTime::currentDateTime(), RecordingRowText::defaultCalendar());
        return SharedWithMePresentation::subtitle(item, date);
    }

    // The lambdas capture nothing, which lets the table be a compile-time constant. A missing
    // subtitle becomes an empty string, so views get a string either way.
    static constexpr std::array roles{
        StoreListRole<SharedNoteItem>{"noteID", [](const SharedNoteItem& i) { return QVariant(i.noteID); }},
        StoreListRole<SharedNoteItem>{"title",
                                      [](const SharedNoteItem& i) { return QVariant(SharedWithMePresentation::row(i).title); }},
        StoreListRole<SharedNoteItem>{
            "subtitle",
            [](const SharedNoteItem& i) { return QVariant(SharedWithMePresentation::row(i).subtitle.value_or(QString())); }},
        StoreListRole<SharedNoteItem>{
            "symbol", [](const SharedNoteItem& i) { return QVariant(SharedWithMePresentation::symbolName(i.shareType)); }},
        StoreListRole<SharedNoteItem>{"originLine", [](const SharedNoteItem& i) { return QVariant(originLine(i)); }},
    };
};

using SharedNoteRowsModel = StoreListModel<SharedNoteItem, SharedNoteRows>;

} // namespace orvane

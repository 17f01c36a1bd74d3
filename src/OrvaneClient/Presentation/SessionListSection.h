#pragma once

#include "OrvaneClient/Wire/SessionListItem.h"

#include <QList>
#include <QString>

namespace orvane {

// A dated group of the notes list. Titles are unique within one grouping,
// so the title is the section's identity for the views.
struct SessionListSection {
    QString title;
    QList<SessionListItem> sessions;

    const QString& id() const { return title; }

    friend bool operator==(const SessionListSection&, const SessionListSection&) = default;
};

} // namespace orvane

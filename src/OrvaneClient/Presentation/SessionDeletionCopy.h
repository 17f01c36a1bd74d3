#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace orvane {

// The confirmations before a session or one of its notes is deleted.
struct SessionDeletionCopy {
    // noteNames: each note's title, else its template name, else "Notat".
    // Names up to six notes and counts the rest.
    static QString deleteDocumentMessage(const QStringList& noteNames);
    // otherCount: the notes the session keeps.
    static QString deleteSingleNoteMessage(qint64 otherCount);
};

} // namespace orvane

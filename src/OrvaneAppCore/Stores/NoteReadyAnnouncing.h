#pragma once

#include "OrvaneAppCore/Stores/NoteReadyAnnouncement.h"

#include <QString>
#include <QUrl>

namespace orvane {

// Whoever tells the user that notes are ready (the desktop notifier).
class NoteReadyAnnouncing {
public:
    virtual ~NoteReadyAnnouncing() = default;

    // Returns at once: any slow work runs in a task of the announcer's own.
    virtual void announce(const NoteReadyAnnouncement& announcement) = 0;
    // A file saved for a session after its announcement, so that a click on
    // that earlier notification still finds the file.
    virtual void rememberSavedFile(const QString& sessionID, const QUrl& fileURL) = 0;

protected:
    NoteReadyAnnouncing() = default;
    NoteReadyAnnouncing(const NoteReadyAnnouncing&) = default;
    NoteReadyAnnouncing& operator=(const NoteReadyAnnouncing&) = default;
};

} // namespace orvane

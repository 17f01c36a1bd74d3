#pragma once

#include "OrvaneClient/Wire/NoteContent.h"
#include "OrvaneRecordingCore/Coordinator/RecordingActionOutcome.h"
#include "OrvaneRecordingCore/Status/RecordingStatus.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class QNetworkAccessManager;

namespace orvane {

class AppViewModel;
class Clock;
class NotesStore;

// What a note detail pane uses of the application. of() fills it from the
// application model; tests point it at the peers.
struct NoteDetailServices {
    NotesStore* notesStore = nullptr;
    // The note's current content; throws.
    std::function<QCoro::Task<NoteContent>(QString)> fetchNote;
    // The organisation cache's copy; none without a cache or a copy.
    std::function<std::optional<NoteContent>(QString)> cachedNote;
    // The session of the session coordinator's recording phase.
    std::function<std::optional<QString>()> recordingPhaseSessionID;
    std::function<RecordingStatus()> recordingPhase;
    // The session whose recording this application stopped last, until its
    // notes are ready.
    std::function<std::optional<QString>()> stoppedSessionID;
    // The session of this application's own live or paused recording.
    std::function<std::optional<QString>()> ownRecordingSessionID;
    std::function<QCoro::Task<void>()> stopOwnRecording;
    // Stops this application's recording and deletes its session.
    std::function<QCoro::Task<RecordingActionOutcome>()> discardRecording;
    std::function<void()> increaseSessionsRevision;
    // The application's log, for the lines the commands write on failure.
    std::function<void(const QString&)> log;
    // Measures the live refresh and the copied mark.
    Clock* continuousClock = nullptr;
    QNetworkAccessManager* network = nullptr;
    // Where an export goes, none when the user cancels; without it the
    // pane asks through its exportFileChooser.
    std::function<QCoro::Task<std::optional<QUrl>>(QString fileName, QString message)> chooseSaveFile;

    // Each service reaches the model weakly: one asked after the model went
    // away answers as if nothing were recorded or cached.
    static NoteDetailServices of(AppViewModel& model);
};

} // namespace orvane

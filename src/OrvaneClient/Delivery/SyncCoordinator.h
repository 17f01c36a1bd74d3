#pragma once

#include "OrvaneClient/Api/NoteFetching.h"
#include "OrvaneClient/Delivery/AutoSaveSettings.h"
#include "OrvaneClient/Delivery/DeliveryRuleStore.h"
#include "OrvaneClient/Delivery/DownloadFolderStore.h"
#include "OrvaneClient/Delivery/FileWriting.h"
#include "OrvaneClient/Delivery/NoteSaveReporting.h"
#include "OrvaneClient/Delivery/SavedNotesStore.h"
#include "OrvaneClient/Delivery/SessionDeliveryTracking.h"
#include "OrvanePlatform/Clock.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace orvane {

// Writes finished notes as local Markdown files: into the download folder
// while auto-save is on, and into the directory of the delivery rule of the
// session's folder whether auto-save is on or not. Each note is written once;
// a note whose text changes on the back-end is written again over its own
// file. Sessions with notes still unwritten stay pending across launches and
// are worked through again by processPendingSessions().
//
// Main thread only. Nothing here reaches the user or the log: a failed
// delivery is left for the next completion report or pending run.
class SyncCoordinator : public QObject, public SessionDeliveryTracking {
    Q_OBJECT

public:
    struct Tracked {
        // From the latest tracking call that gave one.
        std::optional<QString> title;
        // From the first tracking call; names the files.
        QDateTime date;
        // From the latest tracking call that gave one.
        std::optional<QString> folderID;

        friend bool operator==(const Tracked&, const Tracked&) = default;
    };

    // The names of a directory's entries; empty when it cannot be read.
    using FileLister = std::function<QSet<QString>(const QString& directory)>;

    // `wallClock` dates the files of sessions not tracked in this run.
    SyncCoordinator(NoteFetching& fetcher, std::unique_ptr<const FileWriting> writer, DownloadFolderStore folderStore,
                    AutoSaveSettings settings, SavedNotesStore savedStore, DeliveryRuleStore ruleStore,
                    NoteSaveReporting& notifier, FileLister fileLister, Clock& wallClock, QObject* parent = nullptr);
    ~SyncCoordinator() override;

    // Every entry name of the directory, hidden ones included.
    static QSet<QString> listDirectory(const QString& directory);

    // expectedNotes is what the caller asked the back-end to write; delivery
    // does not depend on it.
    void track(const QString& sessionID, const std::optional<QString>& title, const QDateTime& date, int expectedNotes,
               const std::optional<QString>& folderID) override;
    // Saved-note records and written files stay.
    void untrack(const QString& sessionID) override;
    // A later name wins for an id already known.
    void mergeTemplateNames(const QMap<QString, QString>& names) override;

    std::optional<Tracked> tracked(const QString& sessionID) const;
    const QMap<QString, QString>& templateNames() const { return m_templateNames; }

    // Never throws.
    QCoro::Task<void> handleNoteCompleted(QString noteID, QString sessionID);
    // Never throws.
    QCoro::Task<void> processPendingSessions();

private:
    std::optional<QString> folderID(const QString& sessionID) const;
    std::optional<QString> ruleDirectory(const QString& sessionID) const;
    std::optional<QString> destination(const QString& sessionID) const;
    // True when the note's current text is on disk.
    QCoro::Task<bool> deliverNote(QString noteID, QString sessionID);
    // The part of a delivery after the fetch; runs without a suspension, so
    // overlapping deliveries of one note write one file.
    bool deliverFetched(const NoteContent& note, const QString& noteID, const QString& sessionID, const QString& directory);
    // Whether the text reached the file; the writer makes missing folders.
    bool writeFile(const QString& text, const QString& filePath) const;
    QCoro::Task<void> removePendingIfAllSaved(QString sessionID);
    QCoro::Task<void> processPendingSession(QString sessionID);

    NoteFetching& m_fetcher;
    std::unique_ptr<const FileWriting> m_writer;
    DownloadFolderStore m_folderStore;
    AutoSaveSettings m_settings;
    SavedNotesStore m_savedStore;
    DeliveryRuleStore m_ruleStore;
    NoteSaveReporting& m_notifier;
    FileLister m_fileLister;
    Clock& m_wallClock;

    QMap<QString, Tracked> m_tracked;
    QMap<QString, QString> m_templateNames;
};

} // namespace orvane

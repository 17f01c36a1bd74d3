#pragma once

#include "OrvaneClient/Config/OrvaneEnvironment.h"
#include "OrvanePlatform/UserDefaults.h"

#include <QMap>
#include <QSet>

namespace orvane {

// Per environment: which notes were written where, and which sessions still
// wait for some of their notes, with the folder each is filed in.
struct SavedNotesStore {
    struct Entry {
        QString filePath;
        // SHA-256 of the written text, 64 lower-case hexadecimal digits.
        QString contentHash;

        friend bool operator==(const Entry&, const Entry&) = default;
    };

    SavedNotesStore(UserDefaults* defaults, OrvaneEnvironment environment);

    QString savedKey;
    QString pendingKey;
    QString pendingFolderIDKey;
    UserDefaults* defaults = nullptr;

    // A record that does not decode is skipped (and logged); the others stay.
    QMap<QString, Entry> entries() const;
    void setEntries(const QMap<QString, Entry>& entries) const;
    std::optional<Entry> entry(const QString& noteID) const;
    void setEntry(const Entry& entry, const QString& noteID) const;

    QSet<QString> pendingSessions() const;
    void setPendingSessions(const QSet<QString>& sessions) const;
    void addPendingSession(const QString& sessionID) const;
    // Also drops the session's pending folder id.
    void removePendingSession(const QString& sessionID) const;

    QMap<QString, QString> pendingFolderIDs() const;
    void setPendingFolderIDs(const QMap<QString, QString>& folderIDs) const;
    std::optional<QString> pendingFolderID(const QString& sessionID) const;
    void setPendingFolderID(const QString& folderID, const QString& sessionID) const;
};

} // namespace orvane

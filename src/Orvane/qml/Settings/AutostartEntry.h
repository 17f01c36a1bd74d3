#pragma once

#include <QString>

namespace orvane {

// The login item of the desktop: an XDG autostart entry, a desktop file in
// the user's autostart folder that the session starts at login. Its presence
// is the only record; the application keeps no flag of its own.
class AutostartEntry {
public:
    enum class Status { notRegistered, enabled };

    // folder: where the session looks for autostart entries; executable:
    // the program the entry starts.
    AutostartEntry(QString folder, QString executable);

    // The user's folder: $XDG_CONFIG_HOME/autostart, ~/.config/autostart
    // when the variable is unset or not absolute.
    static QString userFolder();

    QString filePath() const;
    // Enabled only for an entry the session would start: one that exists,
    // reads as a desktop entry and is neither hidden nor switched off.
    Status status() const;
    // Writes the entry atomically, replacing whatever was there; false when
    // the folder or the file cannot be written.
    bool registerEntry() const;
    // False when an entry is there and cannot be removed.
    bool unregisterEntry() const;

    // The entry's text.
    QString contents() const;
    // The program as the Exec key of a desktop entry quotes it.
    static QString execValue(const QString& program);

private:
    QString m_folder;
    QString m_executable;
};

} // namespace orvane

#pragma once

#include "OrvaneAppCore/Application/InterruptedRecordingAnnouncing.h"
#include "OrvaneAppCore/Stores/NoteReadyAnnouncing.h"

#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace orvane {

// Tells the user through the desktop's notification server
// (org.freedesktop.Notifications) that the notes of a session are ready.
// A click on such a notification shows the Markdown file local delivery
// saved for the session, selected in the file manager; for a session with
// no saved file it does nothing.
//
// It also tells of a recording the last run's death interrupted, with the
// actions "Fortsett" and "Avslutt opptak".
//
// Main thread only. The saved files are known for as long as the notifier
// lives: a notification left over from an earlier run shows nothing.
class SaveNotifier final : public QObject, public NoteReadyAnnouncing, public InterruptedRecordingAnnouncing {
    Q_OBJECT

public:
    using Log = std::function<void(const QString&)>;

    explicit SaveNotifier(Log log, QDBusConnection bus = QDBusConnection::sessionBus(), QObject* parent = nullptr);

    // Posts the notification; the server answers later.
    void announce(const NoteReadyAnnouncement& announcement) override;
    void rememberSavedFile(const QString& sessionID, const QUrl& fileURL) override;

    void announceInterrupted(const QString& title, const QString& text, std::function<void(Choice)> chosen) override;
    void withdrawInterrupted() override;

    // The last file saved for a session, if one is known.
    std::optional<QString> savedFilePath(const QString& sessionID) const;

    static inline const QString service = QStringLiteral("org.freedesktop.Notifications");
    static inline const QString path = QStringLiteral("/org/freedesktop/Notifications");
    static inline const QString interface = QStringLiteral("org.freedesktop.Notifications");
    // The freedesktop sound theme's name for an arriving message.
    static inline const QString soundName = QStringLiteral("message-new-instant");
    static inline const QString defaultAction = QStringLiteral("default");
    static inline const QString resumeAction = QStringLiteral("resume");
    static inline const QString finishAction = QStringLiteral("finish");

private Q_SLOTS:
    void onActionInvoked(uint notificationID, const QString& actionKey);

private:
    Log m_log;
    QDBusConnection m_bus;
    QHash<QString, QString> m_pathBySession;
    // The server's id of each notification posted; a notification kept in
    // the desktop's list can be clicked long after it left the screen.
    QHash<uint, QString> m_sessionByNotification;
    // The server's id of the interrupted recording's notification, once it
    // answered, and what its actions do.
    uint m_interruptedNotification = 0;
    bool m_interruptedWithdrawn = false;
    std::function<void(Choice)> m_interruptedChosen;
};

} // namespace orvane

/*
 * Posts desktop notifications over D-Bus and acts on the buttons and clicks that come back. Notify
 * calls are asynchronous, so the server's id for a notification is known once its reply arrives;
 * until then a click cannot be matched. Session notifications go from id to session to saved path,
 * two lookups made at click time. The interrupted-recording notification has one id, one callback
 * and one withdrawn flag, which together cover a withdrawal that comes before the reply.
 */
#include "SaveNotifier.h"

#include "OrvaneClient/Presentation/NoteReadyWord.h"
#include "OrvaneDesktopAppCore/FileManagerReveal.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QGuiApplication>
#include <QVariantMap>

#include <utility>

namespace orvane {

using namespace Qt::StringLiterals;

SaveNotifier::SaveNotifier(Log log, QDBusConnection bus, QObject* parent)
    : QObject(parent),
      m_log(std::move(log)),
      m_bus(std::move(bus))
{
    // Only the server that owns the name is heard, not any client that
    // emits a signal of the same shape.
    m_bus.connect(service, path, interface, u"ActionInvoked"_s, this, SLOT(onActionInvoked(uint, QString)));
}

void SaveNotifier::announce(const NoteReadyAnnouncement& announcement)
{
    // Stored before posting, so the path is known by the time a click can arrive. An announcement
    // without a URL leaves an earlier path for the session in place.
    if (announcement.fileURL)
        m_pathBySession.insert(announcement.sessionID, announcement.fileURL->toLocalFile());
    const QString title = NoteReadyWord::body(announcement.sessionTitle);
    const QString body =
        NoteReadyWord::heading(announcement.readyNotes, announcement.totalNotes, announcement.fileURL.has_value());

    QVariantMap hints;
    hints.insert(u"sound-name"_s, soundName);
    if (const QString entry = QGuiApplication::desktopFileName(); !entry.isEmpty())
        hints.insert(u"desktop-entry"_s, entry);
    QDBusMessage notify = QDBusMessage::createMethodCall(service, path, interface, u"Notify"_s);
    // The id 0 asks for a new notification rather than replacing one, and -1 leaves the display
    // time to the server. The "default" key is what the server reports for a click on the
    // notification itself, so its label can be empty.
    notify.setArguments({QGuiApplication::applicationDisplayName(), uint(0), QString(), title, body,
                         QStringList{defaultAction, QString()}, hints, qint32(-1)});

    // Copied because the reply arrives after this method has returned, when the announcement
    // reference may no longer be valid.
    const QString sessionID = announcement.sessionID;
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(notify), this);
    // With the notifier as context object, the lambda is not run once the notifier is destroyed.
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, sessionID] {
        watcher->deleteLater();
        const QDBusPendingReply<uint> reply = *watcher;
        if (reply.isError()) {
            m_log(u"note-ready notification failed session=%1 — %2"_s.arg(sessionID, reply.error().message()));
            return;
        }
        m_sessionByNotification.insert(reply.value(), sessionID);
        m_log(u"note-ready notification delivered session="_s + sessionID);
    });
}

// Passes the id of the previous interrupted notification, if any, so the server replaces that one
// instead of stacking a second. With no earlier id it passes 0 and gets a new one.
void SaveNotifier::announceInterrupted(const QString& title, const QString& text, std::function<void(Choice)> chosen)
{
    m_interruptedChosen = std::move(chosen);
    // Cleared here, or the reply to this call would close the new notification because of an
    // earlier withdrawal.
    m_interruptedWithdrawn = false;
    QVariantMap hints;
    if (const QString entry = QGuiApplication::desktopFileName(); !entry.isEmpty())
        hints.insert(u"desktop-entry"_s, entry);
    QDBusMessage notify = QDBusMessage::createMethodCall(service, path, interface, u"Notify"_s);
    notify.setArguments({QGuiApplication::applicationDisplayName(), m_interruptedNotification, QString(), title, text,
                         QStringList{resumeAction, tr("Fortsett"), finishAction, tr("Avslutt opptak")}, hints,
                         // Stays until answered: the user decides what becomes of the recording.
                         qint32(0)});
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(notify), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher] {
        watcher->deleteLater();
        const QDBusPendingReply<uint> reply = *watcher;
        if (reply.isError()) {
            m_log(u"interrupted-recording notification failed — "_s + reply.error().message());
            return;
        }
        // The id must be stored before the withdrawn check below, since withdrawInterrupted()
        // needs it to close the notification.
        m_interruptedNotification = reply.value();
        m_log(u"interrupted-recording notification delivered"_s);
        // Answered in the panel before the server had answered here.
        if (m_interruptedWithdrawn)
            withdrawInterrupted();
    });
}

// Drops the callback at once, so a late click does nothing. If the server has not yet answered
// there is no id to close, and the flag makes the reply handler call this again.
void SaveNotifier::withdrawInterrupted()
{
    m_interruptedWithdrawn = true;
    m_interruptedChosen = nullptr;
    if (m_interruptedNotification == 0)
        return;
    QDBusMessage close = QDBusMessage::createMethodCall(service, path, interface, u"CloseNotification"_s);
    // Zeroing the id while reading it makes a second withdrawal send nothing and lets the next
    // announcement start a fresh notification.
    close.setArguments({std::exchange(m_interruptedNotification, 0u)});
    m_bus.asyncCall(close);
}

void SaveNotifier::rememberSavedFile(const QString& sessionID, const QUrl& fileURL)
{
    m_pathBySession.insert(sessionID, fileURL.toLocalFile());
}

std::optional<QString> SaveNotifier::savedFilePath(const QString& sessionID) const
{
    const auto found = m_pathBySession.constFind(sessionID);
    if (found == m_pathBySession.constEnd())
        return std::nullopt;
    return *found;
}

void SaveNotifier::onActionInvoked(uint notificationID, const QString& actionKey)
{
    if (notificationID != 0 && notificationID == m_interruptedNotification) {
        // Works on a copy because the callback may lead to withdrawInterrupted(), which clears the
        // member while the function is still running.
        const std::function<void(Choice)> chosen = m_interruptedChosen;
        if (!chosen)
            return;
        if (actionKey == resumeAction)
            chosen(Choice::resume);
        else if (actionKey == finishAction)
            chosen(Choice::finish);
        return;
    }
    // Other applications' notifications raise the same signal.
    const auto found = m_sessionByNotification.constFind(notificationID);
    if (found == m_sessionByNotification.constEnd() || actionKey != defaultAction)
        return;
    // The path is read at click time, so a file remembered after the announcement is the one
    // revealed.
    if (const std::optional<QString> file = savedFilePath(*found))
        FileManagerReveal::reveal(*file, m_bus);
}

} // namespace orvane

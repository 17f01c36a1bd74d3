#pragma once

#include "Updates/UpdateChannelStore.h"
#include "Updates/UpdateFeed.h"

#include "OrvanePlatform/Clock.h"

#include <QCoro/QCoroTask>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace orvane {

class UserDefaults;

// The application's own updater. It reads the update feed named in the
// information header, takes the newest release of the default channel and
// of the extra channels allowed (beta, when chosen), and for a release
// newer than this one offers its download page, which it opens in the
// browser when the user asks. It never downloads or runs anything itself.
//
// A check the user starts shows the update dialog from the first moment
// (checking, then the outcome); the checks made on the controller's own
// schedule (at start, then once a day while the process runs) speak only
// when they find a newer version. One check runs at a time: canCheckForUpdates is
// false while it runs. Main thread only.
class UpdateController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made once by the application")
    Q_PROPERTY(bool canCheckForUpdates READ canCheckForUpdates NOTIFY canCheckForUpdatesChanged)
    // The chosen channel by its stored value, "stable" or "beta".
    Q_PROPERTY(QString channel READ channel WRITE setChannel NOTIFY channelChanged)
    // The picker's options: { value, label } per channel, stable first.
    Q_PROPERTY(QVariantList channelOptions READ channelOptions CONSTANT)
    Q_PROPERTY(Status status READ status NOTIFY statusChanged)
    Q_PROPERTY(bool dialogShown READ dialogShown NOTIFY dialogShownChanged)
    Q_PROPERTY(QString dialogTitle READ dialogTitle NOTIFY statusChanged)
    Q_PROPERTY(QString dialogMessage READ dialogMessage NOTIFY statusChanged)
    Q_PROPERTY(QString offeredVersion READ offeredVersion NOTIFY statusChanged)
    Q_PROPERTY(QString windowTitle READ windowTitle CONSTANT)
    Q_PROPERTY(QString downloadLabel READ downloadLabel CONSTANT)
    Q_PROPERTY(QString laterLabel READ laterLabel CONSTANT)
    Q_PROPERTY(QString closeLabel READ closeLabel CONSTANT)

public:
    enum class Status { Idle, Checking, UpToDate, UpdateAvailable, Failed };
    Q_ENUM(Status)

    // Why a check failed: the feed could not be fetched, or what came back
    // is not a feed.
    enum class Failure { none, unreachable, unreadable };

    using UrlOpener = std::function<void(const QUrl&)>;

    // The time between two checks of the controller's own.
    static constexpr std::chrono::hours checkInterval{24};

    // installedVersion: this build's version (the information header's).
    // clock: a clock that keeps counting while the machine sleeps, so a
    // day spent asleep still counts towards the next check.
    UpdateController(UpdateChannelStore& channels, UserDefaults& defaults, QUrl feedURL, QString installedVersion,
                     Clock& clock, QObject* parent = nullptr);
    ~UpdateController() override;

    // The extra channels the feed may offer besides the default one, read
    // from the stored choice at every check: {"beta"} when it is exactly
    // "beta", else none.
    static QSet<QString> allowedChannels(const UserDefaults& defaults);

    // The wording of the dialog for an outcome.
    static QString title(Status status, const QString& brand);
    static QString message(Status status, Failure failure, const QString& brand, const QString& installedVersion,
                           const QString& offeredVersion);

    // The browser unless a test says otherwise.
    void setUrlOpener(UrlOpener opener) { m_urlOpener = std::move(opener); }

    // Checks now and then every checkInterval; those checks are silent
    // unless they find a newer version.
    void start();

    bool canCheckForUpdates() const { return m_canCheckForUpdates; }
    QString channel() const;
    void setChannel(const QString& rawValue);
    QVariantList channelOptions() const;
    Status status() const { return m_status; }
    Failure failure() const { return m_failure; }
    bool dialogShown() const { return m_dialogShown; }
    QString dialogTitle() const;
    QString dialogMessage() const;
    QString offeredVersion() const { return m_offer ? m_offer->version : QString(); }
    std::optional<UpdateFeed::Item> offer() const { return m_offer; }
    QUrl feedURL() const { return m_feedURL; }

    static QString windowTitle() { return QStringLiteral("Programvareoppdatering"); }
    static QString downloadLabel() { return QStringLiteral("Åpne nedlastingssiden"); }
    static QString laterLabel() { return QStringLiteral("Senere"); }
    static QString closeLabel() { return QStringLiteral("OK"); }

    // A check the user started; nothing while one runs.
    Q_INVOKABLE void checkForUpdates();
    // Opens the offered release's download page and closes the dialog.
    Q_INVOKABLE void openDownloadPage();
    // Closes the dialog; a running check goes on silently.
    Q_INVOKABLE void dismiss();

Q_SIGNALS:
    void canCheckForUpdatesChanged();
    void channelChanged();
    void statusChanged();
    void dialogShownChanged();
    // A check ended, with whatever outcome.
    void checkFinished();

private:
    static QCoro::Task<void> runCheck(QPointer<UpdateController> self, bool userStarted);
    QCoro::Task<QByteArray> fetchFeed();
    void finish(Status status, Failure failure, std::optional<UpdateFeed::Item> offer, bool userStarted);
    void setCanCheckForUpdates(bool can);
    void setDialogShown(bool shown);
    void scheduleNextCheck();

    UpdateChannelStore& m_channels;
    UserDefaults& m_defaults;
    QUrl m_feedURL;
    QString m_installedVersion;
    Clock& m_clock;
    std::unique_ptr<Clock::Alarm> m_nextCheck;
    QNetworkAccessManager m_network;
    // The feed request of the running check, cut short when the controller
    // goes; the check then ends without touching it.
    QPointer<QNetworkReply> m_reply;
    bool m_closing = false;
    UrlOpener m_urlOpener;
    bool m_canCheckForUpdates = true;
    Status m_status = Status::Idle;
    Failure m_failure = Failure::none;
    std::optional<UpdateFeed::Item> m_offer;
    bool m_dialogShown = false;
    // The dialog of a user-started check stays quiet once dismissed.
    bool m_userWaiting = false;
};

} // namespace orvane

/*
 * Fetches the update feed over HTTP, compares its newest permitted release with the installed
 * version and drives the dialog that reports the result. start() and an alarm that re-arms itself
 * begin background checks, checkForUpdates() a user's; both go through the runCheck() coroutine,
 * which awaits fetchFeed() and passes the outcome to finish(). m_canCheckForUpdates keeps checks
 * from overlapping: the callers test it, runCheck() clears it and finish() sets it again.
 */
#include "Updates/UpdateController.h"

#include "OrvaneClient/Config/OrvaneBrand.h"
#include "OrvanePlatform/UserDefaults.h"
#include "Updates/UpdatesLogging.h"

#include <QCoro/QCoroNetworkReply>
#include <QDesktopServices>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <chrono>
#include <memory>

namespace orvane {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// A transport failure or an answer outside 200 to 299; caught apart from
// the feed's own errors, by where it is thrown.
class FeedUnreachable : public UpdateFeed::Error {
public:
    using UpdateFeed::Error::Error;
};

} // namespace

UpdateController::UpdateController(UpdateChannelStore& channels, UserDefaults& defaults, QUrl feedURL, QString installedVersion,
                                   Clock& clock, QObject* parent)
    : QObject(parent),
      m_channels(channels),
      m_defaults(defaults),
      m_feedURL(std::move(feedURL)),
      m_installedVersion(std::move(installedVersion)),
      m_clock(clock),
      m_urlOpener([](const QUrl& url) { QDesktopServices::openUrl(url); })
{
    // The channel property notifies through this object, so the store's signal is passed on; a
    // change made directly on the store reaches QML too.
    connect(&m_channels, &UpdateChannelStore::channelChanged, this, &UpdateController::channelChanged);
}

UpdateController::~UpdateController()
{
    // abort() emits finished at once, which can resume runCheck() inside this destructor. Its
    // QPointer is not null yet, as that happens only in ~QObject, so this flag is what makes it
    // return before finish().
    m_closing = true;
    // Ends the running check now, while every member still stands.
    if (m_reply)
        m_reply->abort();
}

QSet<QString> UpdateController::allowedChannels(const UserDefaults& defaults)
{
    if (defaults.stringValue(UpdateChannelStore::key) == u"beta"_s)
        return {u"beta"_s};
    return {};
}

QString UpdateController::title(Status status, const QString& brand)
{
    switch (status) {
    case Status::Idle:
    case Status::Checking:
        return u"Ser etter oppdateringer…"_s;
    case Status::UpToDate:
        return u"Du har den nyeste versjonen"_s;
    case Status::UpdateAvailable:
        return u"En ny versjon av "_s + brand + u" er tilgjengelig"_s;
    case Status::Failed:
        return u"Kunne ikke se etter oppdateringer"_s;
    }
    // Reached only by a value outside the enumerators. With no default label, a compiler can warn
    // when a new Status has no case.
    return {};
}

QString UpdateController::message(Status status, Failure failure, const QString& brand, const QString& installedVersion,
                                  const QString& offeredVersion)
{
    switch (status) {
    case Status::Idle:
    case Status::Checking:
        return {};
    case Status::UpToDate:
        return brand + u" "_s + installedVersion + u" er den nyeste versjonen som er tilgjengelig."_s;
    case Status::UpdateAvailable:
        return brand + u" "_s + offeredVersion + u" kan lastes ned. Du har versjon "_s + installedVersion + u"."_s;
    case Status::Failed:
        // Any Failure other than unreadable, none included, gets the network wording.
        return failure == Failure::unreadable ? u"Oppdateringsinformasjonen kunne ikke leses. Prøv igjen senere."_s
                                              : u"Nettverksfeil. Sjekk tilkoblingen og prøv igjen."_s;
    }
    return {};
}

QString UpdateController::channel() const
{
    return UpdateChannelStore::rawValue(m_channels.channel());
}

void UpdateController::setChannel(const QString& rawValue)
{
    m_channels.setChannel(UpdateChannelStore::fromStored(rawValue));
}

QVariantList UpdateController::channelOptions() const
{
    QVariantList options;
    for (UpdateChannelStore::Channel channel : UpdateChannelStore::allCases())
        options << QVariantMap{{u"value"_s, UpdateChannelStore::rawValue(channel)},
                               {u"label"_s, UpdateChannelStore::label(channel)}};
    return options;
}

QString UpdateController::dialogTitle() const
{
    return title(m_status, OrvaneBrand::displayName());
}

QString UpdateController::dialogMessage() const
{
    return message(m_status, m_failure, OrvaneBrand::displayName(), m_installedVersion, offeredVersion());
}

void UpdateController::start()
{
    if (m_canCheckForUpdates)
        (void)runCheck(QPointer<UpdateController>(this), false);
    scheduleNextCheck();
}

void UpdateController::scheduleNextCheck()
{
    // The deadline counts from now, not from the previous deadline: an alarm handled an hour late,
    // at hour 25, puts the next one at hour 49.
    m_nextCheck = m_clock.arm(m_clock.now() + checkInterval, [this] {
        // A check the user started meanwhile counts as this one.
        if (m_canCheckForUpdates)
            (void)runCheck(QPointer<UpdateController>(this), false);
        scheduleNextCheck();
    });
}

void UpdateController::checkForUpdates()
{
    if (m_canCheckForUpdates)
        (void)runCheck(QPointer<UpdateController>(this), true);
}

// Static and given a QPointer because the controller may be destroyed while the feed is awaited.
// After the co_await, self must be tested before it is used.
QCoro::Task<void> UpdateController::runCheck(QPointer<UpdateController> self, bool userStarted)
{
    // This runs before the first suspension, so the check counts as running by the time the caller
    // gets control back.
    self->setCanCheckForUpdates(false);
    if (userStarted) {
        self->m_userWaiting = true;
        // The status changes before the dialog is shown, so it opens on the checking text and not
        // on the last outcome.
        self->m_status = Status::Checking;
        self->m_failure = Failure::none;
        Q_EMIT self->statusChanged();
        self->setDialogShown(true);
    }
    QByteArray document;
    try {
        document = co_await self->fetchFeed();
    } catch (const std::exception& error) {
        if (!self || self->m_closing)
            co_return;
        qCWarning(updatesLog).noquote() << u"update check: feed unreachable — %1"_s.arg(describeError(error));
        self->finish(Status::Failed, Failure::unreachable, std::nullopt, userStarted);
        co_return;
    }
    if (!self || self->m_closing)
        co_return;
    try {
        const UpdateFeed feed = UpdateFeed::parse(document);
        // A feed with no item for the permitted channels gives no newest, which ends as UpToDate
        // and not as a failure.
        const std::optional<UpdateFeed::Item> newest = UpdateFeed::newest(feed.items, allowedChannels(self->m_defaults));
        qCInfo(updatesLog).noquote() << u"update check: installed=%1 newest=%2"_s.arg(self->m_installedVersion,
                                                                                      newest ? newest->version : u"none"_s);
        if (newest && UpdateFeed::isNewer(*newest, self->m_installedVersion))
            self->finish(Status::UpdateAvailable, Failure::none, newest, userStarted);
        else
            self->finish(Status::UpToDate, Failure::none, std::nullopt, userStarted);
    } catch (const UpdateFeed::Error& error) {
        qCWarning(updatesLog).noquote() << u"update check: %1"_s.arg(error.description());
        self->finish(Status::Failed, Failure::unreadable, std::nullopt, userStarted);
    }
}

QCoro::Task<QByteArray> UpdateController::fetchFeed()
{
    QNetworkRequest request(m_feedURL);
    request.setTransferTimeout(int(std::chrono::milliseconds(30s).count()));
    // Released with deleteLater() because the coroutine may be resumed from the reply's own
    // finished signal, where deleting it outright would destroy the sender in mid-emission.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(m_network.get(request),
                                                                   [](QNetworkReply* r) { r->deleteLater(); });
    m_reply = reply.get();
    co_await reply.get();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Qt reports an error for a 404 as well, but then a status exists and the next test throws
    // "HTTP 404". This one takes failures without any HTTP status, such as a refused connection.
    if (reply->error() != QNetworkReply::NoError && !status.isValid())
        throw FeedUnreachable(reply->errorString());
    if (status.isValid() && (status.toInt() < 200 || status.toInt() > 299))
        throw FeedUnreachable(u"HTTP %1"_s.arg(status.toInt()));
    co_return reply->readAll();
}

// When the user dismissed the dialog during the check, userStarted is true but m_userWaiting
// false: UpToDate or Failed then changes nothing shown, while UpdateAvailable opens the dialog
// again.
void UpdateController::finish(Status status, Failure failure, std::optional<UpdateFeed::Item> offer, bool userStarted)
{
    // A background check that found nothing new leaves what is shown alone.
    const bool speaks = (userStarted && m_userWaiting) || status == Status::UpdateAvailable;
    if (userStarted)
        m_userWaiting = false;
    if (speaks) {
        // Title, message and offered version all notify through statusChanged, so the three
        // members are set before it is emitted.
        m_status = status;
        m_failure = failure;
        m_offer = std::move(offer);
        Q_EMIT statusChanged();
        setDialogShown(true);
    }
    // Freed before checkFinished, so a slot on that signal can start another check straight away.
    setCanCheckForUpdates(true);
    Q_EMIT checkFinished();
}

void UpdateController::openDownloadPage()
{
    // A new user check sets Checking but leaves the previous m_offer in place; the status test
    // keeps that older page from being opened meanwhile.
    if (m_status != Status::UpdateAvailable || !m_offer)
        return;
    qCInfo(updatesLog).noquote() << u"update: opening the download page of %1"_s.arg(m_offer->version);
    if (m_urlOpener)
        m_urlOpener(m_offer->downloadPage);
    dismiss();
}

void UpdateController::dismiss()
{
    m_userWaiting = false;
    setDialogShown(false);
}

void UpdateController::setCanCheckForUpdates(bool can)
{
    if (can == m_canCheckForUpdates)
        return;
    m_canCheckForUpdates = can;
    Q_EMIT canCheckForUpdatesChanged();
}

void UpdateController::setDialogShown(bool shown)
{
    if (shown == m_dialogShown)
        return;
    m_dialogShown = shown;
    Q_EMIT dialogShownChanged();
}

} // namespace orvane

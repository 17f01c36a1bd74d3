/*
 * Builds the realtime change feed and connects its events to the application model, the
 * organisation's content and the chunk queue. start() replaces any earlier feed, creates a new one
 * from callbacks, announces it and then starts it. The callbacks may outlive the model, so they
 * hold it weakly and check it before they use the model, the content or the services' log.
 */
#include "OrvaneAppCore/Application/AppLiveUpdates.h"

#include "OrvaneAppCore/Application/AppServices.h"
#include "OrvaneAppCore/Application/AppViewModel.h"
#include "OrvaneAppCore/Application/MainThread.h"
#include "OrvaneAppCore/Application/OrganisationContent.h"
#include "OrvaneAppCore/Application/OrganisationFlow.h"
#include "OrvaneAppCore/LiveUpdates/SessionLiveUpdates.h"
#include "OrvaneClient/Config/AppVersion.h"
#include "OrvaneClient/Realtime/OrvaneSocket.h"
#include "OrvaneRecordingCore/Coordinator/ChunkQueueStoreHandle.h"

#include <QPointer>

namespace orvane {

using namespace Qt::StringLiterals;

AppLiveUpdates::AppLiveUpdates(AppViewModel& model, AppServices& services, OrganisationContent& content,
                               OrganisationFlow& organisation)
    : m_model(model),
      m_services(services),
      m_content(content),
      m_organisation(organisation)
{
}

// Defined here because destroying the unique_ptr needs the complete SessionLiveUpdates type, which
// the header only forward-declares.
AppLiveUpdates::~AppLiveUpdates() = default;

void AppLiveUpdates::stop()
{
    if (m_feed)
        m_feed->stop();
}

void AppLiveUpdates::start()
{
    if (m_feed) {
        // Stopped first, as the old feed stays alive until the event loop deletes it and would
        // otherwise run beside the new one.
        m_feed->stop();
        // The old feed may be inside one of its own callbacks.
        m_feed.release()->deleteLater();
    }
    const QPointer<AppViewModel> self(&m_model);
    AppServices* services = &m_services;
    OrganisationContent* content = &m_content;
    // A copy taken once per start: sockets this feed makes later use the same configuration, and a
    // changed one takes effect at the next start().
    const Configuration feedConfiguration = m_services.configuration();
    OfflineSimulation* offline = &m_services.offlineSimulation();
    m_feed = std::make_unique<SessionLiveUpdates>(
        [feedConfiguration, offline, self, services]() -> std::shared_ptr<OrvaneSocketProtocol> {
            auto socket = std::make_shared<OrvaneSocket>(feedConfiguration, AppVersion::fullVersion(),
                                                         AppServices::clientPlatformText, *offline);
            // Lines are passed to the main thread, and the model is checked there again because it
            // may have been destroyed in between.
            socket->setLogger([self, services](const QString& line) {
                onMainThread(self, [self, services, line] {
                    if (self)
                        services->log(u"live: "_s + line);
                });
            });
            return socket;
        },
        m_services.renewableCredentials(),
        [self](const QSet<RealtimeTopic>&) {
            if (self)
                self->increaseSessionsRevision();
        },
        [self, content](const QString& sessionID, const QString& noteID) {
            if (self)
                content->noteCompleted(sessionID, noteID);
        },
        [self] {
            // Both checks belong inside the inner function, since the model or its queue handle
            // may disappear before it runs.
            onMainThread(self, [self] {
                if (self && self->chunkQueueHandle())
                    self->chunkQueueHandle()->recoverAfterReconnect();
            });
        },
        [self, services](const QString& line) {
            if (self)
                services->log(line);
        },
        m_services.continuousClock());
    // Emitted between creation and start, so that listeners can pick up the new feed before it
    // begins to run.
    Q_EMIT m_model.liveUpdatesChanged();
    m_feed->start();
}

} // namespace orvane

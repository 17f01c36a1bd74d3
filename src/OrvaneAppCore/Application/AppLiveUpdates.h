#pragma once

#include <memory>

namespace orvane {

class AppServices;
class AppViewModel;
class OrganisationContent;
class OrganisationFlow;
class SessionLiveUpdates;

// The application model's realtime change feed: made over the services'
// configuration and credentials, it reloads the session lists on a change,
// hands a completed note to the organisation's content, and after a
// reconnect recovers the chunk queue and retries the start-up fetches.
//
// Owned by the application model. Main thread only.
class AppLiveUpdates {
public:
    AppLiveUpdates(AppViewModel& model, AppServices& services, OrganisationContent& content, OrganisationFlow& organisation);
    ~AppLiveUpdates();

    // None until the first start.
    SessionLiveUpdates* feed() const { return m_feed.get(); }
    // (Re)creates the feed; at most one runs.
    void start();
    void stop();

private:
    AppViewModel& m_model;
    AppServices& m_services;
    OrganisationContent& m_content;
    OrganisationFlow& m_organisation;
    std::unique_ptr<SessionLiveUpdates> m_feed;
};

} // namespace orvane

/*
 * Decides whether a live header is shown by comparing the pane's session ID with the one in the
 * coordinator's Recording phase. A new app, a new session ID or a phase change leads to follow(),
 * which signals only when the answer flips.
 */
#include "Tray/SessionLiveHeader.h"

#include "Tray/LiveRecording.h"
#include "Tray/MicrophoneMenuModel.h"

#include "OrvaneAppCore/Application/AppViewModel.h"
#include "OrvaneAppCore/Session/SessionCoordinator.h"

namespace orvane {

SessionLiveHeader::SessionLiveHeader(QObject* parent) : QObject(parent) {}

// Defined here, where the types held by the unique_ptr members are complete.
SessionLiveHeader::~SessionLiveHeader() = default;

std::optional<QString> SessionLiveHeader::recordingSessionID(const SessionCoordinator& session)
{
    if (const auto* recording = std::get_if<SessionPhase::Recording>(&session.phase().value))
        return recording->sessionID;
    return std::nullopt;
}

AppViewModel* SessionLiveHeader::app() const
{
    return m_app;
}

void SessionLiveHeader::setApp(AppViewModel* app)
{
    if (app == m_app)
        return;
    // The old app's connection and helper objects go before the new ones are built, so its phase
    // changes no longer reach follow().
    disconnect(m_phaseConnection);
    m_microphones.reset();
    m_live.reset();
    m_app = app;
    if (app) {
        m_live = std::make_unique<LiveRecording>(LiveRecording::sourcesOf(*app));
        m_microphones = std::make_unique<MicrophoneMenuModel>(app->micDevices(), &app->recording(), true);
        m_phaseConnection = connect(&app->session(), &SessionCoordinator::phaseChanged, this, &SessionLiveHeader::follow);
    }
    // live and microphones share this signal, so it waits until both are replaced.
    Q_EMIT appChanged();
    follow();
}

void SessionLiveHeader::setSessionID(const QString& sessionID)
{
    if (sessionID == m_sessionID)
        return;
    m_sessionID = sessionID;
    Q_EMIT sessionIDChanged();
    follow();
}

void SessionLiveHeader::follow()
{
    const bool shown = m_app && !m_sessionID.isEmpty() && recordingSessionID(m_app->session()) == m_sessionID;
    if (shown == m_shown)
        return;
    m_shown = shown;
    Q_EMIT shownChanged();
}

} // namespace orvane

#pragma once

#include "OrvaneAppCore/Application/ModelField.h"
#include "OrvaneClient/Presentation/PresentationState.h"
#include "OrvaneClient/Presentation/SessionPresentation.h"
#include "OrvanePlatform/CancellationToken.h"
#include "OrvanePlatform/Clock.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace orvane {

class DravikClient;

// The progress of the last finished recording as the server presents it,
// until its notes are ready, and the sidebar's two counts: the sessions that
// need the user and all sessions of the library. Both refresh one second
// after the last change of the session lists; every change of the finished
// session's state is logged once. Request failures keep the values as they
// were. Main thread only.
class PostStopState : public QObject {
    Q_OBJECT

public:
    using Log = std::function<void(const QString&)>;

    // The model's fields this state keeps current.
    struct State {
        ModelField<int> needsYouCount = ModelField<int>::held(0);
        ModelField<int> libraryCount = ModelField<int>::held(0);
        ModelField<std::optional<QString>> lastFinishedSessionID = ModelField<std::optional<QString>>::held();
        ModelField<std::optional<SessionPresentation>> lastFinishedPresentation =
            ModelField<std::optional<SessionPresentation>>::held();
        ModelField<std::optional<PresentationState>> lastLoggedFinishedState =
            ModelField<std::optional<PresentationState>>::held();
    };

    static constexpr std::chrono::seconds refreshDelay{1};

    // The client and the clock must outlive the state; the clock paces the
    // delay and keeps running while the computer sleeps.
    PostStopState(DravikClient& client, Clock& continuousClock, Log log, State state, QObject* parent = nullptr);
    ~PostStopState() override;

    State& state() { return m_state; }

    // The session lists changed: the pending refresh is replaced by one that
    // runs after the delay, so a burst of changes refreshes once.
    void sessionsRevisionChanged();
    bool refreshPending() const { return m_pending.has_value(); }
    // The two counts, then the finished session; without delay.
    QCoro::Task<void> refreshSidebarCounts(CancellationToken token = CancellationToken::none());
    QCoro::Task<void> refreshLastFinishedPresentation(CancellationToken token = CancellationToken::none());

    // A recording started finishing: its session is followed from now on.
    void beginFollowing(std::optional<QString> sessionID);
    // The followed session is forgotten (discarded, or its notes are ready).
    void forgetLastFinished();
    // The organisation was dropped: no refresh runs on and both counts are 0.
    // A refresh that comes due while the client has no organisation does
    // nothing either.
    void resetCounts();

private:
    static QCoro::Task<void> delayedRefresh(QPointer<PostStopState> self, Clock* clock, CancellationToken token);
    void applyPresentation(const QString& sessionID, const SessionPresentation& presentation);
    void cancelPending();

    DravikClient& m_client;
    Clock& m_clock;
    Log m_log;
    State m_state;
    // Whether a state of the followed session was logged yet.
    bool m_loggedFinishedState = false;
    std::optional<CancellationToken> m_pending;
};

} // namespace orvane

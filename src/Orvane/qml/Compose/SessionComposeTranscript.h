#pragma once

#include "OrvaneAppCore/Stores/LiveRefresh.h"
#include "OrvaneClient/Wire/SessionInput.h"
#include "OrvaneClient/Wire/TranscriptSegment.h"
#include "OrvanePlatform/KeyedTask.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace orvane {

class AppViewModel;
class SessionComposeModel;

// The transcript side panel of the compose pane: whether it is open,
// whether a live recording has any transcript to show yet, and what it
// shows (the loaded inputs and segments, none until loaded), kept fresh
// while the recording runs and the pane is on screen.
class SessionComposeTranscript : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The compose pane makes its own.")
    Q_PROPERTY(bool shown READ isShown WRITE setShown NOTIFY changed)
    Q_PROPERTY(bool available READ isAvailable NOTIFY changed)

public:
    explicit SessionComposeTranscript(SessionComposeModel& compose);

    bool isShown() const { return m_shown; }
    void setShown(bool shown);
    bool isAvailable() const;
    const std::optional<QList<SessionInput>>& inputs() const { return m_inputs; }
    const std::optional<QList<TranscriptSegment>>& segments() const { return m_segments; }
    std::optional<SessionInput> failedInput() const;
    // Inputs loaded for the failure block, which the panel is never shown
    // beside; the panel is not told.
    void keepInputs(QList<SessionInput> inputs) { m_inputs = std::move(inputs); }
    // A retried input's state and its transcript are stale; both are
    // fetched again.
    void forgetInputsAndSegments();
    // The session's live input finished: what was loaded belonged to it.
    void sessionTranscribed();

    // Whether the live refresh may stop: the transcript it waits for is there.
    bool liveRefreshSettled() const;
    // The live refresh's task restarts when this changes.
    QString liveRefreshKey() const;
    void restartLiveRefresh();
    void stopLiveRefresh();

    Q_INVOKABLE void toggle() { setShown(!m_shown); }

Q_SIGNALS:
    void changed();

private:
    static QCoro::Task<void> loadTranscript(QPointer<SessionComposeTranscript> self, QPointer<AppViewModel> model,
                                            QString sessionID);
    static QCoro::Task<void> refreshLive(QPointer<SessionComposeTranscript> self, QPointer<AppViewModel> model,
                                         QString sessionID);
    static QCoro::Task<LiveRefresh::Outcome> startLiveRefresh(QPointer<SessionComposeTranscript> self,
                                                              QPointer<AppViewModel> model, QString sessionID,
                                                              CancellationToken token);
    static QCoro::Task<void> liveRefreshOf(QPointer<SessionComposeTranscript> self, QPointer<AppViewModel> model,
                                           QString sessionID, CancellationToken token);

    SessionComposeModel& m_compose;
    bool m_shown = false;
    std::optional<QList<SessionInput>> m_inputs;
    std::optional<QList<TranscriptSegment>> m_segments;
    bool m_availabilityResolved = false;
    std::optional<QString> m_liveRefreshKey;
    KeyedTask<QString> m_liveRefresh;
};

} // namespace orvane

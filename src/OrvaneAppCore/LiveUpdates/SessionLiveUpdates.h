#pragma once

#include "OrvaneClient/Realtime/OrvaneSocketEvent.h"
#include "OrvaneClient/Realtime/OrvaneSocketProtocol.h"
#include "OrvaneClient/Realtime/RealtimeTopic.h"
#include "OrvanePlatform/CancellationToken.h"
#include "OrvanePlatform/Channel.h"
#include "OrvanePlatform/Clock.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace orvane {

// Keeps a realtime socket of its own open while a user is signed in, so that
// changes made elsewhere reach the application at once. It only listens: it
// never joins a recording nor sends audio. It turns the socket's events into
// three callbacks and reconnects by itself, at once after a good connection
// dropped and then after 1, 2, 4, 8, 16 and from then on 30 s, without a
// limit; the count starts again only when a connection succeeds. A token the
// back-end refused at the handshake is named to the token provider at the
// next connection, which then hands out another; a connection that merely
// dropped asks for no new token.
// Main thread only; its tasks hold it weakly, so dropping it ends them.
class SessionLiveUpdates : public QObject {
    Q_OBJECT

public:
    using MakeSocket = std::function<std::shared_ptr<OrvaneSocketProtocol>()>;
    // The access token for each connect, given the token the back-end last
    // refused (if it refused one since the last connection); may fail.
    using TokenProvider = std::function<QCoro::Task<QString>(std::optional<QString> refusedToken)>;
    using OnChange = std::function<void(const QSet<RealtimeTopic>& topics)>;
    using OnNoteCompleted = std::function<void(const QString& sessionID, const QString& noteID)>;
    using OnConnected = std::function<void()>;
    using Log = std::function<void(const QString&)>;

    static constexpr std::chrono::seconds longestReconnectDelay{30};

    // Nothing starts. clock paces the reconnects: the application passes the
    // continuous clock, which keeps counting while the machine sleeps; it
    // must outlive this object.
    SessionLiveUpdates(MakeSocket makeSocket, TokenProvider tokenProvider, OnChange onChange, OnNoteCompleted onNoteCompleted,
                       OnConnected onConnected, Log log, Clock& clock, QObject* parent = nullptr);
    ~SessionLiveUpdates() override;

    // Opens the socket unless one is open.
    void start();
    // Ends everything; a token that arrives later is dropped.
    void stop();

    // The wait before the reconnect scheduled with the given count of earlier
    // reconnects (the log line numbers it count + 1).
    static std::chrono::seconds reconnectDelay(std::int64_t earlierReconnects);

    const std::shared_ptr<OrvaneSocketProtocol>& socket() const { return m_socket; }
    std::int64_t reconnectAttempt() const { return m_reconnectAttempt; }
    bool isStopped() const { return m_isStopped; }
    bool isConnecting() const { return m_isConnecting; }
    bool isReconnectPending() const { return m_reconnectTask.has_value(); }

private:
    void handleEvent(const OrvaneSocketEvent& event);
    void scheduleReconnect();
    void connectSocket(std::shared_ptr<OrvaneSocketProtocol> socket);
    void tokenArrived(const std::shared_ptr<OrvaneSocketProtocol>& socket, const QString& token, std::exception_ptr failure,
                      const std::optional<QString>& namedRefusal);
    void handshakeRefused();
    void reconnectDue(const std::shared_ptr<OrvaneSocketProtocol>& socket, std::int64_t earlierReconnects,
                      const CancellationToken& token);
    void userDataChanged(const QList<RealtimeTopic>& topics);
    void tearDown();
    void log(const QString& line) const;

    static bool deliver(std::optional<OrvaneSocketEvent> event, const QPointer<SessionLiveUpdates>& self,
                        const CancellationToken& token);
    static QCoro::Task<void> observe(QPointer<SessionLiveUpdates> self, Channel<OrvaneSocketEvent> events,
                                     CancellationToken token);
    static QCoro::Task<void> fetchTokenAndConnect(QPointer<SessionLiveUpdates> self, std::shared_ptr<OrvaneSocketProtocol> socket,
                                                  TokenProvider provider, std::optional<QString> refusedToken);
    static QCoro::Task<void> reconnectAfterDelay(QPointer<SessionLiveUpdates> self, std::shared_ptr<OrvaneSocketProtocol> socket,
                                                 std::int64_t earlierReconnects, CancellationToken token, Clock& clock);

    MakeSocket m_makeSocket;
    TokenProvider m_tokenProvider;
    OnChange m_onChange;
    OnNoteCompleted m_onNoteCompleted;
    OnConnected m_onConnected;
    Log m_log;
    Clock& m_clock;
    std::shared_ptr<OrvaneSocketProtocol> m_socket;
    // The running observation and the pending reconnect, each as the token
    // that ends it.
    std::optional<CancellationToken> m_observeTask;
    std::optional<CancellationToken> m_reconnectTask;
    std::int64_t m_reconnectAttempt = 0;
    bool m_isStopped = false;
    bool m_isConnecting = false;
    // The token of the last connect, and the last one the back-end refused
    // since the last connection.
    std::optional<QString> m_attemptToken;
    std::optional<QString> m_refusedToken;
};

} // namespace orvane

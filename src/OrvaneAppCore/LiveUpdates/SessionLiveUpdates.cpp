#include "OrvaneAppCore/LiveUpdates/SessionLiveUpdates.h"

#include "OrvaneClient/Auth/AuthError.h"
#include "OrvaneClient/Auth/TokenStore.h"
#include "OrvaneClient/Wire/LocalDeliveryTrigger.h"
#include "OrvanePlatform/CancelledError.h"
#include "OrvanePlatform/OrvaneError.h"
#include "OrvanePlatform/Sleep.h"

#include <QStringList>

#include <algorithm>
#include <type_traits>
#include <variant>

namespace orvane {

using namespace Qt::StringLiterals;

namespace {

const QString prefix = u"live-updates socket: "_s;

// The token store's "nothing stored" and a missing refresh token both mean
// that nobody is signed in: retrying cannot help until the next sign-in.
bool meansNoCredentials(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const TokenStore::TokenError& error) {
        return error.kind() == TokenStore::TokenError::Case::empty;
    } catch (const AuthError& error) {
        return error.kind() == AuthError::Case::missingRefreshToken;
    } catch (...) {
    }
    return false;
}

} // namespace

SessionLiveUpdates::SessionLiveUpdates(MakeSocket makeSocket, TokenProvider tokenProvider, OnChange onChange,
                                       OnNoteCompleted onNoteCompleted, OnConnected onConnected, Log log, Clock& clock,
                                       QObject* parent)
    : QObject(parent),
      m_makeSocket(std::move(makeSocket)),
      m_tokenProvider(std::move(tokenProvider)),
      m_onChange(std::move(onChange)),
      m_onNoteCompleted(std::move(onNoteCompleted)),
      m_onConnected(std::move(onConnected)),
      m_log(std::move(log)),
      m_clock(clock)
{
}

SessionLiveUpdates::~SessionLiveUpdates()
{
    // The tasks hold this object weakly and end by themselves; cancelling
    // spares the clock a sleeper nobody waits for.
    if (m_reconnectTask)
        m_reconnectTask->cancel();
    if (m_observeTask)
        m_observeTask->cancel();
}

std::chrono::seconds SessionLiveUpdates::reconnectDelay(std::int64_t earlierReconnects)
{
    if (earlierReconnects < 1)
        return std::chrono::seconds(0);
    const std::int64_t exponent = std::min<std::int64_t>(earlierReconnects - 1, 5);
    return std::min(std::chrono::seconds(std::int64_t(1) << exponent), longestReconnectDelay);
}

void SessionLiveUpdates::log(const QString& line) const
{
    if (m_log)
        m_log(line);
}

void SessionLiveUpdates::start()
{
    if (m_socket)
        return;
    m_isStopped = false;
    m_reconnectAttempt = 0;
    m_attemptToken.reset();
    m_refusedToken.reset();
    m_socket = m_makeSocket();
    const CancellationToken token;
    m_observeTask = token;
    observe(QPointer<SessionLiveUpdates>(this), m_socket->events(), token);
    m_isConnecting = true;
    connectSocket(m_socket);
}

void SessionLiveUpdates::stop()
{
    m_isStopped = true;
    tearDown();
}

void SessionLiveUpdates::tearDown()
{
    if (m_reconnectTask) {
        m_reconnectTask->cancel();
        m_reconnectTask.reset();
    }
    if (m_observeTask) {
        m_observeTask->cancel();
        m_observeTask.reset();
    }
    if (m_socket) {
        // Moved out first: disconnect() may report back through the socket.
        const std::shared_ptr<OrvaneSocketProtocol> socket = std::move(m_socket);
        m_socket.reset();
        socket->disconnect();
    }
}

bool SessionLiveUpdates::deliver(std::optional<OrvaneSocketEvent> event, const QPointer<SessionLiveUpdates>& self,
                                 const CancellationToken& token)
{
    // A value still buffered when the observation was cancelled belongs to
    // a socket that is gone or replaced: dropped.
    if (!event || !self || token.isCancelled())
        return false;
    self->handleEvent(*event);
    return true;
}

QCoro::Task<void> SessionLiveUpdates::observe(QPointer<SessionLiveUpdates> self, Channel<OrvaneSocketEvent> events,
                                              CancellationToken token)
{
    // The event stays a temporary of one full expression: g++ 12 has
    // destroyed optionals held as coroutine locals across a return twice.
    bool more = true;
    while (more) {
        try {
            more = deliver(co_await events.next(token), self, token);
        } catch (const CancelledError&) {
            more = false;
        }
    }
}

void SessionLiveUpdates::connectSocket(std::shared_ptr<OrvaneSocketProtocol> socket)
{
    fetchTokenAndConnect(QPointer<SessionLiveUpdates>(this), std::move(socket), m_tokenProvider, m_refusedToken);
}

QCoro::Task<void> SessionLiveUpdates::fetchTokenAndConnect(QPointer<SessionLiveUpdates> self,
                                                           std::shared_ptr<OrvaneSocketProtocol> socket, TokenProvider provider,
                                                           std::optional<QString> refusedToken)
{
    QString token;
    std::exception_ptr failure;
    try {
        token = co_await provider(refusedToken);
    } catch (...) {
        failure = std::current_exception();
    }
    if (self)
        self->tokenArrived(socket, token, failure, refusedToken);
}

void SessionLiveUpdates::tokenArrived(const std::shared_ptr<OrvaneSocketProtocol>& socket, const QString& token,
                                      std::exception_ptr failure, const std::optional<QString>& namedRefusal)
{
    // Only for the socket that asked, and only while running.
    const bool current = !m_isStopped && m_socket == socket;
    if (!failure) {
        if (current && m_refusedToken == token && namedRefusal != m_refusedToken) {
            // Refused while it was on its way: the provider is asked again,
            // now knowing it; a provider that has no other is not asked twice.
            connectSocket(socket);
            return;
        }
        if (current) {
            m_attemptToken = token;
            socket->connect(token);
            log(prefix + u"connecting"_s);
        }
    } else if (current && meansNoCredentials(failure)) {
        log(prefix + u"no credentials — live updates off until next sign-in"_s);
        tearDown();
    } else if (current) {
        log(prefix + u"token fetch failed — "_s + describeError(failure) + u"; "_s + u"polling covers the gap, retrying"_s);
        // Cleared before scheduling: the reconnect waits for no fetch in flight.
        m_isConnecting = false;
        scheduleReconnect();
    }
    m_isConnecting = false;
}

void SessionLiveUpdates::handleEvent(const OrvaneSocketEvent& event)
{
    const QPointer<SessionLiveUpdates> self(this);
    if (const auto completed = LocalDeliveryTrigger::completedNote(event)) {
        const auto& [noteID, sessionID] = *completed;
        if (m_onNoteCompleted)
            m_onNoteCompleted(sessionID, noteID);
        if (!self)
            return;
    }
    std::visit(
        [this](const auto& value) {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, OrvaneSocketEvent::Disconnected> ||
                          std::is_same_v<T, OrvaneSocketEvent::ClientError>) {
                scheduleReconnect();
            } else if constexpr (std::is_same_v<T, OrvaneSocketEvent::ServerError>) {
                // Only the server's refusal says anything of the token; a
                // connection that failed on its way says nothing of it.
                if (value.handshakeRefused)
                    handshakeRefused();
            } else if constexpr (std::is_same_v<T, OrvaneSocketEvent::JobUpdate> ||
                                 std::is_same_v<T, OrvaneSocketEvent::RecordingUpdated> ||
                                 std::is_same_v<T, OrvaneSocketEvent::InputUpdated>) {
                if (m_onChange)
                    m_onChange({RealtimeTopic::sessions});
            } else if constexpr (std::is_same_v<T, OrvaneSocketEvent::UserDataChanged>) {
                userDataChanged(value.topics);
            } else if constexpr (std::is_same_v<T, OrvaneSocketEvent::Connected>) {
                const QPointer<SessionLiveUpdates> alive(this);
                m_reconnectAttempt = 0;
                m_refusedToken.reset();
                if (m_onChange)
                    m_onChange({RealtimeTopic::sessions, RealtimeTopic::folders, RealtimeTopic::shares});
                if (alive && m_onConnected)
                    m_onConnected();
            }
            // Acks, segment mismatches, other server errors and status pushes
            // belong to a recording's own socket.
        },
        event.value);
}

void SessionLiveUpdates::handshakeRefused()
{
    if (!m_attemptToken || m_refusedToken == m_attemptToken)
        return;
    m_refusedToken = m_attemptToken;
    log(prefix + u"token refused — the next connection asks for a new one"_s);
}

void SessionLiveUpdates::userDataChanged(const QList<RealtimeTopic>& topics)
{
    QStringList unknown;
    QSet<RealtimeTopic> known;
    for (const RealtimeTopic& topic : topics) {
        if (topic.isKnown())
            known.insert(topic);
        else
            unknown << topic.rawValue();
    }
    if (!unknown.isEmpty())
        log(prefix + u"ignoring unknown topics "_s + u"["_s + unknown.join(u", "_s) + u"]"_s);
    if (!known.isEmpty() && m_onChange)
        m_onChange(known);
}

void SessionLiveUpdates::scheduleReconnect()
{
    if (m_isStopped || m_isConnecting || !m_socket || m_reconnectTask)
        return;
    const std::int64_t earlier = m_reconnectAttempt;
    m_reconnectAttempt = earlier + 1;
    const CancellationToken token;
    // Set before the task starts: without a wait it runs up to its first
    // suspension right here.
    m_reconnectTask = token;
    reconnectAfterDelay(QPointer<SessionLiveUpdates>(this), m_socket, earlier, token, m_clock);
}

QCoro::Task<void> SessionLiveUpdates::reconnectAfterDelay(QPointer<SessionLiveUpdates> self,
                                                          std::shared_ptr<OrvaneSocketProtocol> socket,
                                                          std::int64_t earlierReconnects, CancellationToken token, Clock& clock)
{
    if (earlierReconnects >= 1) {
        try {
            co_await sleep(clock, reconnectDelay(earlierReconnects), token);
        } catch (const CancelledError&) {
            // Ended early; the check below ends the task.
        }
    }
    if (self)
        self->reconnectDue(socket, earlierReconnects, token);
}

void SessionLiveUpdates::reconnectDue(const std::shared_ptr<OrvaneSocketProtocol>& socket, std::int64_t earlierReconnects,
                                      const CancellationToken& token)
{
    if (m_isStopped || token.isCancelled())
        return;
    m_reconnectTask.reset();
    log(prefix + u"reconnecting (attempt "_s + QString::number(earlierReconnects + 1) + u")"_s);
    m_isConnecting = true;
    connectSocket(socket);
}

} // namespace orvane

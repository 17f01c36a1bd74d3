#pragma once

#include <QJsonObject>
#include <QObject>

#include <functional>
#include <optional>

namespace orvane {

// The auth payload of the namespace connect and the source that renews it
// before each connect.
class SocketIoAuthPayload {
public:
    // Answers the request for a payload once, now or later, with the payload
    // or with nothing (the last payload is then sent again).
    using Answer = std::function<void(std::optional<QJsonObject>)>;
    using Source = std::function<void(Answer)>;

    void setSource(Source source) { m_source = std::move(source); }
    void set(const QJsonObject& payload) { m_payload = payload; }
    const QJsonObject& payload() const { return m_payload; }

    // Asks the source (when there is one), then runs send. An answer is
    // dropped once owner is gone, a later request has been made, or
    // stillWanted says the connect is no longer awaited.
    void request(QObject* owner, std::function<bool()> stillWanted, std::function<void()> send);

private:
    Source m_source;
    // Counts the requests, so that a late answer to an earlier one (the
    // transport closed or was replaced meanwhile) is dropped.
    quint64 m_request = 0;
    QJsonObject m_payload;
};

} // namespace orvane

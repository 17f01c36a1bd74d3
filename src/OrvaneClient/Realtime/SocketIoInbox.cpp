/*
 * Turns the signals of a WebSocket into one ordered queue of frames and feeds them to a handler
 * from queued calls on the context object. push() schedules a drain when none is pending, and
 * drain() handles up to 32 frames, then schedules the next: 70 waiting frames take three turns of
 * 32, 32 and 6.
 */
#include "OrvaneClient/Realtime/SocketIoInbox.h"

#include <QMetaObject>
#include <QObject>
#include <QWebSocket>

namespace orvane {

namespace {
constexpr int batchSize = 32;
} // namespace

SocketIoInbox::SocketIoInbox(QObject* context, Handler handler)
    : m_context(context),
      m_handler(std::move(handler))
{
}

void SocketIoInbox::listen(QWebSocket* socket)
{
    m_socket = socket;
    using Kind = Frame::Kind;
    QObject::connect(socket, &QWebSocket::textMessageReceived, m_context, [this, socket](const QString& text) {
        push({Kind::text, socket, text, {}});
    });
    QObject::connect(socket, &QWebSocket::binaryMessageReceived, m_context, [this, socket](const QByteArray& bytes) {
        push({Kind::binary, socket, {}, bytes});
    });
    QObject::connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), m_context,
                     [this, socket](QAbstractSocket::SocketError) { push({Kind::error, socket, socket->errorString(), {}}); });
    QObject::connect(socket, &QWebSocket::disconnected, m_context, [this, socket] {
        // An unknown error or an empty error string falls back to the fixed text, so the frame
        // always carries a reason.
        const bool failed = socket->error() != QAbstractSocket::UnknownSocketError && !socket->errorString().isEmpty();
        push({Kind::closed, socket, failed ? socket->errorString() : QStringLiteral("connection failed"), {}});
    });
}

void SocketIoInbox::clear()
{
    m_frames.clear();
    m_socket = nullptr;
}

void SocketIoInbox::push(Frame frame)
{
    // listen() and clear() leave the old socket's connections in place, so its late signals still
    // arrive and are dropped here.
    if (frame.socket != m_socket)
        return;
    m_frames.push_back(std::move(frame));
    if (!m_scheduled)
        schedule();
}

void SocketIoInbox::schedule()
{
    m_scheduled = true;
    // A call queued on the owner is dropped with it, so this inbox is alive
    // whenever the call runs.
    QMetaObject::invokeMethod(m_context, [this] { drain(); }, Qt::QueuedConnection);
}

void SocketIoInbox::drain()
{
    // Reset before the handlers run, so a frame pushed by one of them can schedule a drain; the
    // check at the end then adds no second one.
    m_scheduled = false;
    // The handler may destroy this inbox along with its owner.
    const Handler handler = m_handler;
    for (int handled = 0; handled < batchSize && !m_frames.empty(); ++handled) {
        const Frame frame = std::move(m_frames.front());
        m_frames.pop_front();
        if (!handler(frame))
            return;
    }
    if (!m_frames.empty() && !m_scheduled)
        schedule();
}

} // namespace orvane

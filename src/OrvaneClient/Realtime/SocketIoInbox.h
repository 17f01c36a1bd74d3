#pragma once

#include <QByteArray>
#include <QPointer>
#include <QString>

#include <deque>
#include <functional>

class QObject;
class QWebSocket;

namespace orvane {

// Incoming frames of a transport, handled a small batch per turn of the
// event loop, so that a consumer of what the handlers publish runs between
// batches instead of after the whole backlog of one socket read.
class SocketIoInbox {
public:
    struct Frame {
        enum class Kind { text, binary, error, closed };
        Kind kind;
        QPointer<QWebSocket> socket;
        QString text;
        QByteArray bytes;
    };
    // Handles one frame; false when the handler destroyed the owner of this
    // inbox, which then must not be touched again.
    using Handler = std::function<bool(const Frame&)>;

    // The batches run as queued calls on context, the owner of this inbox,
    // which also receives the socket's signals.
    SocketIoInbox(QObject* context, Handler handler);

    // Takes in the frames of this socket from now on, no longer those of
    // the one before.
    void listen(QWebSocket* socket);
    // Drops the queued frames and stops taking in any.
    void clear();

private:
    void push(Frame frame);
    void schedule();
    void drain();

    QObject* m_context;
    Handler m_handler;
    QPointer<QWebSocket> m_socket;
    std::deque<Frame> m_frames;
    bool m_scheduled = false;
};

} // namespace orvane

#pragma once

#include <QHash>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

struct pa_context;
struct pa_operation;
struct pa_proplist;
struct pa_threaded_mainloop;

namespace orvane {

// One connection to the sound server (PulseAudio, or PipeWire's pulse
// server) on its own threaded main loop. Every capture component owns its
// own, so that stopping a component releases its thread and socket.
// libpulse calls back on the loop thread; callers take Lock around every
// libpulse call made from any other thread.
class SoundServerConnection {
public:
    struct ServerDefaults {
        QString defaultSourceName;
        QString defaultSinkName;
    };

    struct SourceDescription {
        std::uint32_t index = 0;
        QString name;
        QString description;
        // The sink this source monitors; nullopt for a real input.
        std::optional<std::uint32_t> monitorOfSink;
        int channels = 0;
        bool running = false;
        QHash<QString, QString> properties;
    };

    // A record stream of some client.
    struct SourceOutputDescription {
        std::uint32_t index = 0;
        std::uint32_t source = 0;
        bool corked = false;
        QHash<QString, QString> properties;
    };

    struct SinkDescription {
        std::uint32_t index = 0;
        QString name;
        QString monitorSourceName;
        std::uint32_t monitorSourceIndex = 0;
    };

    using Deadline = std::chrono::steady_clock::time_point;

    // How long a thread other than the loop's waits for the server's answer
    // to a connect or a query. A server that hangs (stopped, not killed)
    // never answers nor closes its socket; the waiting thread is mostly the
    // GUI thread, which must keep drawing. A server that is up answers
    // these from its main loop in a few milliseconds, but on a machine
    // that is busy with more than the program its answer can come late:
    // taken for a hung server, it would cost a reconnect.
    static constexpr std::chrono::milliseconds replyBound{250};
    // How long a new record stream may take to run: the server may have to
    // open (resume) its device first, which a headset takes its time for.
    static constexpr std::chrono::milliseconds streamStartBound{5000};
    static Deadline deadlineIn(std::chrono::milliseconds bound) { return std::chrono::steady_clock::now() + bound; }

    // Connects and waits until the server answers, at most replyBound for
    // each step of the handshake; throws SoundServerError (PA_ERR_TIMEOUT
    // when it did not answer).
    explicit SoundServerConnection(const QString& clientName = QStringLiteral("Orvane"));
    ~SoundServerConnection();
    SoundServerConnection(const SoundServerConnection&) = delete;
    SoundServerConnection& operator=(const SoundServerConnection&) = delete;

    pa_threaded_mainloop* mainloop() const { return m_mainloop; }
    pa_context* context() const { return m_context; }
    bool isLoopThread() const;
    // False once the server has gone away.
    bool isConnected() const;
    // Called once, loop lock held, when the server goes away under the ready
    // connection (killed, restarted) with libpulse's error code, on the loop
    // thread; or with PA_ERR_TIMEOUT on a waiting thread when the server
    // stopped answering. The connection is dead from then on: its owner
    // makes a new one from another thread. Must not block.
    void setOnLost(std::function<void(int code)> onLost);

    // Holds the loop lock; a no-op on the loop thread, which holds it already.
    class Lock {
    public:
        explicit Lock(const SoundServerConnection& connection);
        ~Lock();
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

    private:
        pa_threaded_mainloop* m_mainloop;
        bool m_locked;
    };

    // Callbacks wake the waiter with signal(); wait() needs the lock held.
    // A wait returns on a signal (or spuriously) and at the deadline at the
    // latest; false once the deadline has passed, and the connection is
    // then lost as if the server had gone away.
    void signal() const;
    bool wait(Deadline deadline) const;
    // Waits (lock held) until the operation is done, at most replyBound;
    // false when the server went away or did not answer meanwhile.
    // Releases the operation.
    bool complete(pa_operation* operation) const;
    // libpulse's code of the last failure, PA_ERR_TIMEOUT when the server
    // did not answer in time. Lock held.
    int lastError() const;

    // Introspection; each takes the lock itself and throws CoreAudioError
    // (propertyRead with the given selector and libpulse's error) when the
    // server does not answer.
    ServerDefaults serverDefaults() const;
    std::vector<SourceDescription> sources(std::uint32_t selector) const;
    std::optional<SourceDescription> sourceByName(const QString& name, std::uint32_t selector) const;
    std::optional<SourceDescription> sourceByIndex(std::uint32_t index, std::uint32_t selector) const;
    std::vector<SourceOutputDescription> sourceOutputs(std::uint32_t selector) const;
    std::optional<SinkDescription> sinkByName(const QString& name, std::uint32_t selector) const;

    static QHash<QString, QString> properties(const pa_proplist* list);

private:
    static void contextStateChanged(pa_context* context, void* userdata);
    // Lock held: ends a connection whose server stopped answering.
    void giveUp() const;

    pa_threaded_mainloop* m_mainloop = nullptr;
    pa_context* m_context = nullptr;
    // Loop thread (or the loop lock held).
    bool m_wasReady = false;
    // Set (lock held) when a waiter gave up on the server.
    mutable bool m_unanswered = false;
    std::function<void(int code)> m_onLost;
};

} // namespace orvane

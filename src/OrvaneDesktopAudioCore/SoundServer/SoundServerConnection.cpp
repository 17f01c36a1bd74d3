/*
 * Holds one libpulse context on its own loop thread and makes its asynchronous queries look
 * synchronous. A query takes the loop lock, starts an operation with a result struct on its own
 * stack, and sleeps in complete() until a callback on the loop thread has filled the struct and
 * signalled. Waits have a deadline; when it passes, giveUp() disconnects the context, so a silent
 * server is handled like a lost one. The loop lock guards the context and the loss state. Since
 * queries sleep until the loop thread answers, they must be called from another thread.
 */
#include "OrvaneDesktopAudioCore/SoundServer/SoundServerConnection.h"

#include "OrvaneDesktopAudioCore/SoundServer/CoreAudioError.h"
#include "OrvaneDesktopAudioCore/SoundServer/SoundServerError.h"

#include <pulse/pulseaudio.h>

namespace orvane {

namespace {

// Copies everything out, because libpulse's info struct and its strings are valid only while the
// callback runs.
SoundServerConnection::SourceDescription describe(const pa_source_info* info)
{
    SoundServerConnection::SourceDescription source;
    source.index = info->index;
    source.name = QString::fromUtf8(info->name);
    source.description = QString::fromUtf8(info->description ? info->description : "");
    // PA_INVALID_INDEX marks a source that is no sink's monitor; monitorOfSink then keeps its
    // initial value.
    if (info->monitor_of_sink != PA_INVALID_INDEX)
        source.monitorOfSink = info->monitor_of_sink;
    source.channels = info->channel_map.channels;
    source.running = info->state == PA_SOURCE_RUNNING;
    source.properties = SoundServerConnection::properties(info->proplist);
    return source;
}

struct SourceQuery {
    const SoundServerConnection* connection;
    std::vector<SoundServerConnection::SourceDescription> found;
};

// Called once per source with eol 0, then once more with a non-zero eol for the end of the list or
// a failure. Only that last call signals; without it the waiter would sleep until its deadline.
// The loop thread holds the lock until the operation has been marked done, so the woken waiter
// sees the final state.
void sourceListed(pa_context*, const pa_source_info* info, int eol, void* userdata)
{
    auto* query = static_cast<SourceQuery*>(userdata);
    if (eol == 0 && info)
        query->found.push_back(describe(info));
    else
        query->connection->signal();
}

struct SourceOutputQuery {
    const SoundServerConnection* connection;
    std::vector<SoundServerConnection::SourceOutputDescription> found;
};

void sourceOutputListed(pa_context*, const pa_source_output_info* info, int eol, void* userdata)
{
    auto* query = static_cast<SourceOutputQuery*>(userdata);
    if (eol == 0 && info) {
        query->found.push_back({info->index, info->source, info->corked != 0, SoundServerConnection::properties(info->proplist)});
    } else {
        query->connection->signal();
    }
}

// Holds one sink at most, as it serves only lookups by name; a second entry would replace the
// first.
struct SinkQuery {
    const SoundServerConnection* connection;
    std::optional<SoundServerConnection::SinkDescription> found;
};

void sinkListed(pa_context*, const pa_sink_info* info, int eol, void* userdata)
{
    auto* query = static_cast<SinkQuery*>(userdata);
    if (eol == 0 && info) {
        SoundServerConnection::SinkDescription sink;
        sink.index = info->index;
        sink.name = QString::fromUtf8(info->name);
        sink.monitorSourceName = QString::fromUtf8(info->monitor_source_name ? info->monitor_source_name : "");
        sink.monitorSourceIndex = info->monitor_source;
        query->found = sink;
    } else {
        query->connection->signal();
    }
}

struct ServerQuery {
    const SoundServerConnection* connection;
    std::optional<SoundServerConnection::ServerDefaults> found;
};

void serverAnswered(pa_context*, const pa_server_info* info, void* userdata)
{
    auto* query = static_cast<ServerQuery*>(userdata);
    // A failed request comes with null info. found then stays empty, which serverDefaults() turns
    // into an exception.
    if (info) {
        query->found =
            SoundServerConnection::ServerDefaults{QString::fromUtf8(info->default_source_name ? info->default_source_name : ""),
                                                  QString::fromUtf8(info->default_sink_name ? info->default_sink_name : "")};
    }
    query->connection->signal();
}

// Runs a query for one entity (loop lock held). An unknown name or index
// fails the operation with "no such entity", which is an answer, not an
// error: false. Any other failure throws.
bool completeLookup(const SoundServerConnection& connection, pa_operation* operation, std::uint32_t selector)
{
    if (connection.complete(operation))
        return true;
    // The context's own code is compared here, while the throw below uses lastError(), so that a
    // wait given up on is reported as a timeout. The status is the negated libpulse code:
    // PA_ERR_TIMEOUT, 8, becomes -8.
    if (pa_context_errno(connection.context()) == PA_ERR_NOENTITY)
        return false;
    throw CoreAudioError::propertyRead(selector, -connection.lastError());
}

} // namespace

// Returns only once the context is ready. The destructor does not run when a constructor throws,
// so each failing path frees what it has created so far.
SoundServerConnection::SoundServerConnection(const QString& clientName)
{
    m_mainloop = pa_threaded_mainloop_new();
    if (!m_mainloop)
        throw SoundServerError(SoundServerError::Kind::connect, PA_ERR_INTERNAL);
    pa_proplist* props = pa_proplist_new();
    pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, clientName.toUtf8().constData());
    m_context = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(m_mainloop), nullptr, props);
    // The context has made its own copy of the properties.
    pa_proplist_free(props);
    if (!m_context) {
        pa_threaded_mainloop_free(m_mainloop);
        throw SoundServerError(SoundServerError::Kind::connect, PA_ERR_INTERNAL);
    }
    pa_context_set_state_callback(m_context, &SoundServerConnection::contextStateChanged, this);

    int error = PA_OK;
    // The loop thread is not running yet, so the context can be used without the lock up to the
    // start of the loop. NOAUTOSPAWN keeps libpulse from launching a server when none is running.
    if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        error = pa_context_errno(m_context);
    } else if (pa_threaded_mainloop_start(m_mainloop) < 0) {
        error = PA_ERR_INTERNAL;
    } else {
        pa_threaded_mainloop_lock(m_mainloop);
        // Each step of the handshake is one answer of the server's, and each
        // gets the bound: a busy server is slow, a hung one silent.
        Deadline deadline = deadlineIn(replyBound);
        pa_context_state_t reached = pa_context_get_state(m_context);
        for (;;) {
            const pa_context_state_t state = pa_context_get_state(m_context);
            if (state == PA_CONTEXT_READY)
                break;
            // Progress renews the deadline, so the bound applies to each state and not to the
            // whole handshake.
            if (state != reached) {
                reached = state;
                deadline = deadlineIn(replyBound);
            }
            if (!PA_CONTEXT_IS_GOOD(state)) {
                error = pa_context_errno(m_context);
                // A context that has failed without a code must still leave error non-zero, or the
                // check below would take the attempt for a success.
                if (error == PA_OK)
                    error = PA_ERR_CONNECTIONREFUSED;
                break;
            }
            if (!wait(deadline)) {
                error = PA_ERR_TIMEOUT;
                break;
            }
        }
        pa_threaded_mainloop_unlock(m_mainloop);
    }
    if (error != PA_OK) {
        // Stopping joins the loop thread, after which the context can be taken apart without the
        // lock. If the loop never started, the stop does nothing.
        pa_threaded_mainloop_stop(m_mainloop);
        pa_context_set_state_callback(m_context, nullptr, nullptr);
        pa_context_disconnect(m_context);
        pa_context_unref(m_context);
        pa_threaded_mainloop_free(m_mainloop);
        throw SoundServerError(SoundServerError::Kind::connect, error);
    }
}

SoundServerConnection::~SoundServerConnection()
{
    pa_threaded_mainloop_lock(m_mainloop);
    // The callbacks go first because disconnecting changes the context's state, which would
    // otherwise call into an object being destroyed. The lock must be released before the stop,
    // since the loop thread needs it to finish.
    pa_context_set_state_callback(m_context, nullptr, nullptr);
    pa_context_set_subscribe_callback(m_context, nullptr, nullptr);
    pa_context_disconnect(m_context);
    pa_threaded_mainloop_unlock(m_mainloop);
    pa_threaded_mainloop_stop(m_mainloop);
    pa_context_unref(m_context);
    pa_threaded_mainloop_free(m_mainloop);
}

// Runs with the loop lock held, on the loop thread or, through giveUp(), on the thread whose wait
// ran out. The signal wakes waiters so that they look at the new state instead of sleeping on to
// their deadline.
void SoundServerConnection::contextStateChanged(pa_context* context, void* userdata)
{
    auto* self = static_cast<SoundServerConnection*>(userdata);
    switch (pa_context_get_state(context)) {
    case PA_CONTEXT_READY:
        self->m_wasReady = true;
        pa_threaded_mainloop_signal(self->m_mainloop, 0);
        break;
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED:
        pa_threaded_mainloop_signal(self->m_mainloop, 0);
        // Only a connection that was up can be lost; a failed connect is
        // the constructor's to report.
        if (self->m_wasReady && self->m_onLost) {
            // Cleared before the call, so one loss is reported once. The handler runs under the
            // loop lock, possibly on the loop thread, and so must not destroy the connection,
            // which would have that thread wait for itself.
            self->m_wasReady = false;
            self->m_onLost(self->m_unanswered ? PA_ERR_TIMEOUT : pa_context_errno(context));
        }
        break;
    default:
        break;
    }
}

// A loss that came before the handler was set is not reported afterwards; isConnected() shows it.
void SoundServerConnection::setOnLost(std::function<void(int code)> onLost)
{
    Lock lock(*this);
    m_onLost = std::move(onLost);
}

bool SoundServerConnection::isLoopThread() const
{
    return pa_threaded_mainloop_in_thread(m_mainloop) != 0;
}

bool SoundServerConnection::isConnected() const
{
    Lock lock(*this);
    return pa_context_get_state(m_context) == PA_CONTEXT_READY;
}

SoundServerConnection::Lock::Lock(const SoundServerConnection& connection)
    : m_mainloop(connection.m_mainloop),
      m_locked(!connection.isLoopThread())
{
    // The loop thread already holds the lock while it runs callbacks, and libpulse forbids it to
    // lock again. The choice is kept in m_locked so that the destructor undoes exactly what was
    // done here.
    if (m_locked)
        pa_threaded_mainloop_lock(m_mainloop);
}

SoundServerConnection::Lock::~Lock()
{
    if (m_locked)
        pa_threaded_mainloop_unlock(m_mainloop);
}

// Wakes every thread waiting on this loop, whichever query it belongs to, so each waiter has to
// check its own condition again.
void SoundServerConnection::signal() const
{
    pa_threaded_mainloop_signal(m_mainloop, 0);
}

namespace {
void deadlineReached(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* userdata)
{
    pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(userdata), 0);
}
} // namespace

// libpulse's threaded loop has no timed wait: a timer on the loop itself
// wakes the waiter at the deadline.
bool SoundServerConnection::wait(Deadline deadline) const
{
    // Rounded down to whole microseconds: 400 ns left counts as none, and the connection is given
    // up.
    const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
        giveUp();
        return false;
    }
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(m_mainloop);
    // The deadline is on the steady clock and the timer on libpulse's, so only the remaining time
    // is carried over: 2 s left becomes libpulse's now plus 2,000,000.
    pa_time_event* timer =
        pa_context_rttime_new(m_context, pa_rtclock_now() + pa_usec_t(left.count()), deadlineReached, m_mainloop);
    // Releases the lock while asleep and holds it again on return, so other threads and the loop
    // can change the context's state meanwhile.
    pa_threaded_mainloop_wait(m_mainloop);
    if (timer)
        api->time_free(timer);
    // True means only that something woke the thread in time, not that the awaited answer is
    // there.
    if (std::chrono::steady_clock::now() < deadline)
        return true;
    giveUp();
    return false;
}

// The server is taken as gone: its owner's recovery then tries again as it
// does after a crash of the server, and no later wait on this connection
// blocks.
void SoundServerConnection::giveUp() const
{
    if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(m_context)))
        return;
    // Set before the disconnect, whose state callback reads it to report a timeout instead of the
    // context's own code.
    m_unanswered = true;
    pa_context_disconnect(m_context);
}

int SoundServerConnection::lastError() const
{
    return m_unanswered ? PA_ERR_TIMEOUT : pa_context_errno(m_context);
}

// Takes over the caller's reference to the operation, which must not be used afterwards. A null
// operation, which libpulse returns when it cannot send the request, counts as failed. The loop
// lock must be held.
bool SoundServerConnection::complete(pa_operation* operation) const
{
    if (!operation)
        return false;
    // One deadline for the whole operation: wake-ups meant for other queries do not extend it.
    const Deadline deadline = deadlineIn(replyBound);
    while (pa_operation_get_state(operation) == PA_OPERATION_RUNNING) {
        if (pa_context_get_state(m_context) != PA_CONTEXT_READY || !wait(deadline))
            break;
    }
    // A query given up on must not call back into its caller's gone frame.
    if (pa_operation_get_state(operation) == PA_OPERATION_RUNNING)
        pa_operation_cancel(operation);
    const bool done = pa_operation_get_state(operation) == PA_OPERATION_DONE;
    pa_operation_unref(operation);
    return done;
}

SoundServerConnection::ServerDefaults SoundServerConnection::serverDefaults() const
{
    Lock lock(*this);
    ServerQuery query{this, std::nullopt};
    if (!complete(pa_context_get_server_info(m_context, serverAnswered, &query)) || !query.found)
        throw CoreAudioError::propertyRead(fourCharCode("dIn "), -lastError());
    return *query.found;
}

std::vector<SoundServerConnection::SourceDescription> SoundServerConnection::sources(std::uint32_t selector) const
{
    Lock lock(*this);
    SourceQuery query{this, {}};
    if (!complete(pa_context_get_source_info_list(m_context, sourceListed, &query)))
        throw CoreAudioError::propertyRead(selector, -lastError());
    // A member of a local is not moved on return by itself; without the move the whole list would
    // be copied.
    return std::move(query.found);
}

std::optional<SoundServerConnection::SourceDescription> SoundServerConnection::sourceByName(const QString& name,
                                                                                            std::uint32_t selector) const
{
    Lock lock(*this);
    SourceQuery query{this, {}};
    const QByteArray utf8 = name.toUtf8();
    if (!completeLookup(*this, pa_context_get_source_info_by_name(m_context, utf8.constData(), sourceListed, &query), selector))
        return std::nullopt;
    // An operation can also complete without having listed anything, which equally means that
    // there is no such source.
    if (query.found.empty())
        return std::nullopt;
    return query.found.front();
}

std::optional<SoundServerConnection::SourceDescription> SoundServerConnection::sourceByIndex(std::uint32_t index,
                                                                                             std::uint32_t selector) const
{
    Lock lock(*this);
    SourceQuery query{this, {}};
    if (!completeLookup(*this, pa_context_get_source_info_by_index(m_context, index, sourceListed, &query), selector))
        return std::nullopt;
    if (query.found.empty())
        return std::nullopt;
    return query.found.front();
}

std::vector<SoundServerConnection::SourceOutputDescription> SoundServerConnection::sourceOutputs(std::uint32_t selector) const
{
    Lock lock(*this);
    SourceOutputQuery query{this, {}};
    if (!complete(pa_context_get_source_output_info_list(m_context, sourceOutputListed, &query)))
        throw CoreAudioError::propertyRead(selector, -lastError());
    return std::move(query.found);
}

std::optional<SoundServerConnection::SinkDescription> SoundServerConnection::sinkByName(const QString& name,
                                                                                        std::uint32_t selector) const
{
    Lock lock(*this);
    SinkQuery query{this, std::nullopt};
    const QByteArray utf8 = name.toUtf8();
    if (!completeLookup(*this, pa_context_get_sink_info_by_name(m_context, utf8.constData(), sinkListed, &query), selector))
        return std::nullopt;
    return query.found;
}

QHash<QString, QString> SoundServerConnection::properties(const pa_proplist* list)
{
    QHash<QString, QString> result;
    if (!list)
        return result;
    void* state = nullptr;
    // The iterator starts from a null state and moves only that, so casting away const changes
    // nothing in the list. pa_proplist_gets() returns null for a value that is not valid UTF-8
    // text, and such keys are left out.
    while (const char* key = pa_proplist_iterate(const_cast<pa_proplist*>(list), &state)) {
        if (const char* value = pa_proplist_gets(list, key))
            result.insert(QString::fromUtf8(key), QString::fromUtf8(value));
    }
    return result;
}

} // namespace orvane

#pragma once

#include "OrvanePlatform/CancellationToken.h"
#include "OrvanePlatform/CancelledError.h"
#include "OrvanePlatform/PlatformLogging.h"

#include <QCoro/QCoroTask>
#include <QDebug>

#include <concepts>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace orvane {

// One coroutine at a time, tied to a key, like a view's task that restarts
// when its identity changes:
//  - start() with a key equal to the running task's key keeps the running
//    task and ignores the new work;
//  - start() with another key (or when nothing runs) cancels the running
//    task's token and starts the new work at once, without waiting for the
//    old one to wind down;
//  - when a task ends by itself its key is forgotten, so the same key starts
//    anew next time;
//  - cancel() and the destructor cancel the running task.
// A CancelledError ending the work is the normal way out; any other exception
// is logged, since nobody awaits the work. Use it from one thread.
template <std::equality_comparable Key>
class KeyedTask {
public:
    using Work = std::function<QCoro::Task<void>(CancellationToken)>;

    KeyedTask() = default;
    ~KeyedTask() { cancel(); }
    KeyedTask(const KeyedTask&) = delete;
    KeyedTask& operator=(const KeyedTask&) = delete;

    // Returns true when the work was started, false when the running task
    // already has this key.
    bool start(Key key, Work work)
    {
        if (m_slot->key && *m_slot->key == key)
            return false;
        cancel();
        const std::uint64_t generation = ++m_slot->generation;
        m_slot->key = std::move(key);
        m_slot->token = CancellationToken();
        // The work runs eagerly up to its first suspension, possibly to its
        // end, so the slot must describe it before it is called.
        drive(m_slot, generation, m_slot->token, std::move(work));
        return true;
    }

    void cancel()
    {
        if (!m_slot->key)
            return;
        m_slot->token.cancel();
        m_slot->key.reset();
        ++m_slot->generation;
    }

    bool isRunning() const { return m_slot->key.has_value(); }
    const std::optional<Key>& key() const { return m_slot->key; }

private:
    struct Slot {
        std::optional<Key> key;
        CancellationToken token = CancellationToken::none();
        std::uint64_t generation = 0;
    };

    // Holds the slot, not the KeyedTask, so it may outlive its owner.
    static QCoro::Task<void> drive(std::shared_ptr<Slot> slot, std::uint64_t generation, CancellationToken token, Work work)
    {
        try {
            co_await work(token);
        } catch (const CancelledError&) {
        } catch (const std::exception& error) {
            qCWarning(lcPlatform).noquote() << "A keyed task ended with an error:" << error.what();
        } catch (...) {
            qCWarning(lcPlatform) << "A keyed task ended with an unknown error";
        }
        if (slot->generation == generation)
            slot->key.reset();
    }

    std::shared_ptr<Slot> m_slot = std::make_shared<Slot>();
};

} // namespace orvane

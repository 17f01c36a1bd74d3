#pragma once

#include <cstdint>
#include <functional>

namespace orvane {

// The process-wide notice that one of our capture streams changed under us
// (moved to another device, suspended, lost): every microphone capture posts
// here and every route monitor listens, whatever stream it came from.
// Observers run on the posting thread, without any lock held; one that is
// removed while a post is running on another thread may still be called
// once, so observers hold their owners weakly.
class EngineConfigurationCenter {
public:
    using Token = std::uint64_t;
    using Observer = std::function<void(const void* sender)>;

    // sender nullptr observes every sender.
    static Token addObserver(const void* sender, Observer observer);
    static void removeObserver(Token token);
    static void post(const void* sender);
};

} // namespace orvane

/*
 * Keeps a process-wide table of observers and calls the matching ones on the thread that posts.
 * One mutex guards the table and the token counter.
 */
#include "OrvaneDesktopAudioCore/Devices/EngineConfigurationCenter.h"

#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace orvane {

namespace {
struct Registry {
    std::mutex lock;
    // Starts at 1, which leaves 0 free for holders to mean "not registered".
    EngineConfigurationCenter::Token next = 1;
    std::map<EngineConfigurationCenter::Token, std::pair<const void*, EngineConfigurationCenter::Observer>> observers;
};

Registry& registry()
{
    static Registry instance;
    return instance;
}
} // namespace

EngineConfigurationCenter::Token EngineConfigurationCenter::addObserver(const void* sender, Observer observer)
{
    auto& r = registry();
    std::lock_guard guard(r.lock);
    const Token token = r.next++;
    r.observers.emplace(token, std::make_pair(sender, std::move(observer)));
    return token;
}

void EngineConfigurationCenter::removeObserver(Token token)
{
    auto& r = registry();
    std::lock_guard guard(r.lock);
    r.observers.erase(token);
}

void EngineConfigurationCenter::post(const void* sender)
{
    // Observers are copied under the lock and called after it is released, so one may add or
    // remove observers without locking the mutex twice. They run in order of registration.
    std::vector<Observer> targets;
    {
        auto& r = registry();
        std::lock_guard guard(r.lock);
        for (const auto& [token, entry] : r.observers) {
            if (entry.first == nullptr || entry.first == sender)
                targets.push_back(entry.second);
        }
    }
    for (const auto& observer : targets)
        observer(sender);
}

} // namespace orvane

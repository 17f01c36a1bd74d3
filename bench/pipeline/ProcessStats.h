#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>

namespace orvane::bench {

// CPU time and context switches of a running process, read from /proc.
// A voluntary switch is a wake-up: the thread slept until something (data,
// a timer, another thread) woke it; an involuntary one is a preemption, set
// by the machine's load more than by the program.
struct ProcessStats {
    double cpuSeconds = 0;
    std::int64_t wakeUps = 0;
    std::int64_t preemptions = 0;

    ProcessStats operator-(const ProcessStats& earlier) const
    {
        return {cpuSeconds - earlier.cpuSeconds, wakeUps - earlier.wakeUps, preemptions - earlier.preemptions};
    }
};

// The whole process: its CPU time counts threads that have ended, its
// switches only the threads alive now. nullopt when it is gone.
std::optional<ProcessStats> readProcess(pid_t pid);
// Only the threads of the process whose name is `threadName`.
ProcessStats readThreads(pid_t pid, const std::string& threadName);
// This process, every thread that ever ran included.
ProcessStats readSelf();

} // namespace orvane::bench

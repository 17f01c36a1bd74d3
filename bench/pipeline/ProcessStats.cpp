/*
 * Takes snapshots of CPU time and context switches for another process, for its threads of a given
 * name, or for the caller. The first two parse text under /proc, adding up per-task status
 * counters, while the last asks the kernel directly. Counters are cumulative, so the cost of an
 * interval is a later snapshot minus an earlier one.
 */
#include "ProcessStats.h"

#include <sys/resource.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace orvane::bench {

namespace {

// utime + stime of a /proc stat line, in seconds; the fields after the
// command name, which may hold spaces and parentheses itself.
std::optional<double> statCpuSeconds(const std::string& path)
{
    std::ifstream file(path);
    std::string line;
    if (!std::getline(file, line))
        return std::nullopt;
    // The last parenthesis ends the name, since only the state letter and numbers follow it: for
    // "7 (a) b) S 1" the fields start at S.
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos)
        return std::nullopt;
    std::istringstream fields(line.substr(close + 2));
    std::string field;
    long long utime = 0;
    long long stime = 0;
    // state is field 3 of the line; utime and stime are 14 and 15.
    for (int index = 3; index <= 15 && fields >> field; ++index) {
        if (index == 14)
            utime = std::stoll(field);
        else if (index == 15)
            stime = std::stoll(field);
    }
    // Both values are in clock ticks: at 100 ticks per second, 250 ticks give 2.5 seconds.
    return double(utime + stime) / double(::sysconf(_SC_CLK_TCK));
}

void addSwitches(const std::filesystem::path& status, ProcessStats& into)
{
    std::ifstream file(status);
    std::string key;
    std::string value;
    while (file >> key) {
        // The value is read only once the key matches; for other keys the rest of the line is
        // dropped, so the next read starts at a key.
        if (key == "voluntary_ctxt_switches:" && file >> value)
            into.wakeUps += std::stoll(value);
        else if (key == "nonvoluntary_ctxt_switches:" && file >> value)
            into.preemptions += std::stoll(value);
        else
            std::getline(file, value);
    }
}

std::string threadNameOf(const std::filesystem::path& task)
{
    std::ifstream file(task / "comm");
    std::string name;
    std::getline(file, name);
    return name;
}

} // namespace

std::optional<ProcessStats> readProcess(pid_t pid)
{
    const std::filesystem::path dir = "/proc/" + std::to_string(pid);
    const auto cpu = statCpuSeconds((dir / "stat").string());
    if (!cpu)
        return std::nullopt;
    ProcessStats stats;
    stats.cpuSeconds = *cpu;
    std::error_code error;
    // If the task directory can't be opened, the loop runs zero times and the CPU time is returned
    // with zero switches.
    for (const auto& task : std::filesystem::directory_iterator(dir / "task", error))
        addSwitches(task.path() / "status", stats);
    return stats;
}

ProcessStats readThreads(pid_t pid, const std::string& threadName)
{
    ProcessStats stats;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        if (threadNameOf(task.path()) != threadName)
            continue;
        // A thread may end between the listing and this read; it then adds zero.
        stats.cpuSeconds += statCpuSeconds((task.path() / "stat").string()).value_or(0);
        addSwitches(task.path() / "status", stats);
    }
    return stats;
}

ProcessStats readSelf()
{
    timespec cpu{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return {double(cpu.tv_sec) + double(cpu.tv_nsec) / 1e9, usage.ru_nvcsw, usage.ru_nivcsw};
}

} // namespace orvane::bench

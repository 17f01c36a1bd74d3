#pragma once

#include <sys/prctl.h>
#include <sys/types.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <csignal>
#include <cstdlib>

namespace orvane::bench {

// The process groups a bench has started, ended on every way out of the
// bench: its normal end, exit(), an interrupting signal, and its own SIGKILL
// (each child's leader dies with the bench; what it started goes with its
// group). A child joins by calling ownGroupInChild() between fork and exec.
// A peer that forks helpers, or is left running by an early return, is
// therefore never left behind to answer the next run.
class ChildGroups {
public:
    // In the child, after fork: a group of its own, so that one signal
    // reaches everything it starts, and death with the bench.
    static void ownGroupInChild(pid_t bench)
    {
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The bench may have gone between the fork and the call above.
        if (::getppid() != bench)
            ::_exit(127);
    }

    static void add(pid_t group)
    {
        for (auto& slot : slots()) {
            pid_t empty = 0;
            if (slot.compare_exchange_strong(empty, group))
                return;
        }
    }

    // Ends the group at once and forgets it.
    static void end(pid_t group)
    {
        if (group <= 0)
            return;
        ::kill(-group, SIGKILL);
        for (auto& slot : slots()) {
            pid_t known = group;
            slot.compare_exchange_strong(known, 0);
        }
    }

    // Async-signal-safe: only kill(2) on each group still known.
    static void endAll()
    {
        for (auto& slot : slots()) {
            const pid_t group = slot.exchange(0);
            if (group > 0)
                ::kill(-group, SIGKILL);
        }
    }

    // Once, at the start of main.
    static void endAllOnExit()
    {
        std::atexit(&ChildGroups::endAll);
        struct sigaction action {};
        action.sa_handler = &ChildGroups::onSignal;
        sigemptyset(&action.sa_mask);
        // The default action runs again when the signal is raised anew.
        action.sa_flags = SA_RESETHAND;
        for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL})
            ::sigaction(signalNumber, &action, nullptr);
    }

private:
    static std::array<std::atomic<pid_t>, 16>& slots()
    {
        static std::array<std::atomic<pid_t>, 16> groups{};
        return groups;
    }

    static void onSignal(int signalNumber)
    {
        endAll();
        ::raise(signalNumber);
    }
};

} // namespace orvane::bench

#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvane::bench {

// A child process whose own CPU time is read when it is reaped (wait4), so
// that several children of one bench are counted apart from each other and
// from the bench process itself. Standard input and output can be tied to
// descriptors of the parent; everything else is inherited.
class ChildProcess {
public:
    struct Usage {
        double userSeconds = 0;
        double systemSeconds = 0;
        // Voluntary and involuntary context switches.
        std::int64_t wakeUps = 0;
        std::int64_t preemptions = 0;
        double total() const { return userSeconds + systemSeconds; }
    };

    // A descriptor of the parent that the child finds under another number.
    struct Descriptor {
        int parent = -1;
        int child = -1;
    };

    // Throws std::runtime_error when the program cannot be started.
    explicit ChildProcess(const std::vector<std::string>& argv, int stdinFd = -1, int stdoutFd = -1,
                          const std::vector<Descriptor>& more = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return m_pid; }
    const std::string& name() const { return m_name; }
    void signal(int signalNumber) const;
    // Waits for the exit and keeps the exit status and the CPU time.
    void wait();
    bool exited() const { return m_status.has_value(); }
    // The exit code, or 128 + the signal that ended it.
    int exitCode() const;
    Usage usage() const { return m_usage; }

private:
    std::string m_name;
    pid_t m_pid = -1;
    std::optional<int> m_status;
    Usage m_usage;
};

// A pipe whose ends are closed on exec unless handed to a child.
struct Pipe {
    Pipe();
    ~Pipe();
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
    void closeRead();
    void closeWrite();
    int read = -1;
    int write = -1;
};

} // namespace orvane::bench

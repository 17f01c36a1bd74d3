#pragma once

#include <QtGlobal>

#include <csignal>

#include <sys/types.h>

namespace orvane::test {

// A peer frozen as a stopped process is (SIGSTOP): it holds its connections
// and answers nothing until it is continued, at the latest when the guard goes.
class StoppedProcess {
public:
    explicit StoppedProcess(qint64 pid) : m_pid(pid_t(pid))
    {
        if (m_pid > 0)
            ::kill(m_pid, SIGSTOP);
    }
    ~StoppedProcess() { resume(); }
    StoppedProcess(const StoppedProcess&) = delete;
    StoppedProcess& operator=(const StoppedProcess&) = delete;

    void resume()
    {
        if (m_pid > 0)
            ::kill(m_pid, SIGCONT);
        m_pid = 0;
    }

private:
    pid_t m_pid = 0;
};

} // namespace orvane::test

/*
 * Starts programs with chosen descriptors, signals and reaps them, and manages close-on-exec
 * pipes. The stored wait status governs a child's life: until wait() sets it, the pid may be
 * signalled; afterwards the kernel may reuse that number, so neither signal() nor the destructor
 * touches it. Exit code and CPU usage are filled in by wait(), so callers read them after it.
 */
#include "ChildProcess.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace orvane::bench {

namespace {

void require(bool ok, const char* what)
{
    if (!ok)
        throw std::runtime_error(what);
}

double seconds(const timeval& t)
{
    return double(t.tv_sec) + double(t.tv_usec) / 1e6;
}

} // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv, int stdinFd, int stdoutFd, const std::vector<Descriptor>& more)
    : m_name(argv.at(0))
{
    // The pipes are opened close-on-exec, which a dup2 onto the same
    // number would keep.
    for (const Descriptor& d : more)
        require(d.parent != d.child, "a descriptor handed to a child must change its number");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (stdinFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, stdinFd, STDIN_FILENO);
    if (stdoutFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, stdoutFd, STDOUT_FILENO);
    for (const Descriptor& d : more)
        posix_spawn_file_actions_adddup2(&actions, d.parent, d.child);
    // The pointers borrow the strings of argv, which outlive the spawn call; the list must end in
    // a null pointer.
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    const int result = posix_spawnp(&m_pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawnp returns the error number itself, so the message is built from the result and
    // not from errno.
    if (result != 0)
        throw std::runtime_error("cannot start " + m_name + ": " + std::strerror(result));
}

// A child not yet reaped is killed and then waited for, so that no zombie remains.
ChildProcess::~ChildProcess()
{
    if (m_pid > 0 && !m_status) {
        ::kill(m_pid, SIGKILL);
        wait();
    }
}

void ChildProcess::signal(int signalNumber) const
{
    if (m_pid > 0 && !m_status)
        ::kill(m_pid, signalNumber);
}

void ChildProcess::wait()
{
    if (m_status)
        return;
    int status = 0;
    rusage usage{};
    pid_t done = -1;
    do {
        done = ::wait4(m_pid, &status, 0, &usage);
    } while (done < 0 && errno == EINTR);
    // Marked as finished even without a status: exitCode() then gives -1 and the usage stays zero.
    if (done != m_pid) {
        m_status = -1;
        return;
    }
    m_status = status;
    m_usage = Usage{seconds(usage.ru_utime), seconds(usage.ru_stime), usage.ru_nvcsw, usage.ru_nivcsw};
}

int ChildProcess::exitCode() const
{
    if (!m_status || *m_status < 0)
        return -1;
    if (WIFEXITED(*m_status))
        return WEXITSTATUS(*m_status);
    // A child ended by SIGKILL (9) reports 137.
    if (WIFSIGNALED(*m_status))
        return 128 + WTERMSIG(*m_status);
    return -1;
}

Pipe::Pipe()
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    read = ends[0];
    write = ends[1];
}

Pipe::~Pipe()
{
    closeRead();
    closeWrite();
}

void Pipe::closeRead()
{
    if (read >= 0)
        ::close(read);
    // Resetting to -1 makes a second close harmless; the old number may by then belong to another
    // descriptor.
    read = -1;
}

void Pipe::closeWrite()
{
    if (write >= 0)
        ::close(write);
    write = -1;
}

} // namespace orvane::bench

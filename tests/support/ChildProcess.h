#pragma once

#include "support/RunTask.h"

#include <QByteArray>
#include <QObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <chrono>
#include <csignal>
#include <optional>

namespace orvane::test {

// A program of the test run as a child process: the progress lines it
// writes to standard output are collected as they arrive, and its log
// (standard error) goes to a file that outlives the test.
class ChildProcess {
public:
    ChildProcess(const QString& program, const QStringList& arguments, const QString& logFile,
                 const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment())
    {
        m_process.setProcessEnvironment(environment);
        m_process.setStandardErrorFile(logFile);
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] { collect(); });
        m_process.start(program, arguments);
    }
    ~ChildProcess()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(10000);
        }
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // The rest of the first line that starts with the prefix, once it came.
    std::optional<QString> waitForLine(const QString& prefix, std::chrono::milliseconds timeout)
    {
        waitUntil([&] { return line(prefix).has_value() || m_process.state() == QProcess::NotRunning; }, timeout);
        collect();
        return line(prefix);
    }

    std::optional<QString> line(const QString& prefix) const
    {
        for (const QString& l : m_lines)
            if (l.startsWith(prefix))
                return l.mid(prefix.size());
        return std::nullopt;
    }

    std::optional<QString> lastLine(const QString& prefix) const
    {
        for (auto it = m_lines.crbegin(); it != m_lines.crend(); ++it)
            if (it->startsWith(prefix))
                return it->mid(prefix.size());
        return std::nullopt;
    }

    // SIGKILL: no handler runs, no buffer is flushed, nothing is closed.
    void killHard()
    {
        m_process.kill();
        m_process.waitForFinished(10000);
        collect();
    }

    void signal(int number) { ::kill(pid_t(m_process.processId()), number); }

    // The exit status of a normal exit, or -1 after a crash or a time-out.
    int waitForExit(std::chrono::milliseconds timeout)
    {
        waitUntil([&] { return m_process.state() == QProcess::NotRunning; }, timeout);
        collect();
        if (m_process.state() != QProcess::NotRunning)
            return -1;
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
    }

    const QStringList& lines() const { return m_lines; }

private:
    void collect()
    {
        m_buffer += m_process.readAllStandardOutput();
        qsizetype end = 0;
        while ((end = m_buffer.indexOf('\n')) >= 0) {
            m_lines << QString::fromUtf8(m_buffer.left(end));
            m_buffer.remove(0, end + 1);
        }
    }

    QProcess m_process;
    QByteArray m_buffer;
    QStringList m_lines;
};

} // namespace orvane::test

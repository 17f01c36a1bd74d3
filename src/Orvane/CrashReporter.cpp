#include "CrashReporter.h"

#include "OrvaneAppCore/Logging/AppLogger.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <exception>
#include <fcntl.h>
#include <typeinfo>
#include <unistd.h>

namespace orvane {

using namespace Qt::StringLiterals;

namespace {

// Everything the handlers touch lives here, ready before the first crash:
// they allocate nothing, take no lock and call only write, signal, raise
// and abort.
std::atomic<int> markerDescriptor{-1};
static_assert(std::atomic<int>::is_always_lock_free);

struct SignalLine {
    int number;
    std::string_view line;
};

// By name: the numbers differ between systems (SIGBUS is 7 here).
constexpr std::array signalLines{
    SignalLine{SIGILL, "CRASH signal=SIGILL\n"},   SignalLine{SIGTRAP, "CRASH signal=SIGTRAP\n"},
    SignalLine{SIGABRT, "CRASH signal=SIGABRT\n"}, SignalLine{SIGBUS, "CRASH signal=SIGBUS\n"},
    SignalLine{SIGSEGV, "CRASH signal=SIGSEGV\n"},
};
constexpr std::string_view otherSignalLine = "CRASH signal=other\n";

// The order in which the handler is installed.
constexpr std::array handledSignals{SIGSEGV, SIGABRT, SIGILL, SIGBUS, SIGTRAP};

// A fault of a stack that has run out still needs a stack for its handler.
alignas(16) std::array<char, 64 * 1024> alternateStack;

void writeAll(int descriptor, const char* bytes, std::size_t length)
{
    while (length > 0) {
        const ssize_t written = ::write(descriptor, bytes, length);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        bytes += written;
        length -= std::size_t(written);
    }
}

void onFatalSignal(int number)
{
    const int savedErrno = errno;
    const int descriptor = markerDescriptor.load(std::memory_order_relaxed);
    if (descriptor >= 0) {
        const std::string_view line = CrashReporter::signalLine(number);
        writeAll(descriptor, line.data(), line.size());
    }
    errno = savedErrno;
    std::signal(number, SIG_DFL);
    std::raise(number);
}

// A fixed-size text that never allocates.
class LineBuffer {
public:
    void append(std::string_view text)
    {
        const std::size_t room = m_bytes.size() - 1 - m_length; // one byte stays for the line feed
        const std::size_t count = text.size() < room ? text.size() : room;
        std::memcpy(m_bytes.data() + m_length, text.data(), count);
        m_length += count;
    }
    void endLine() { m_bytes[m_length++] = '\n'; }
    std::size_t length() const { return m_length; }
    void truncate(std::size_t length) { m_length = length; }
    const char* data() const { return m_bytes.data(); }

private:
    std::array<char, 512> m_bytes{};
    std::size_t m_length = 0;
};

// The readable name of a thrown class ("std::runtime_error",
// "orvane::CancelledError") read from its mangled name without the
// allocating demangler; anything beyond plain (possibly nested) class names
// keeps its mangled form.
void appendTypeName(LineBuffer& line, const char* mangled)
{
    const std::size_t start = line.length();
    const char* p = mangled;
    const bool nested = *p == 'N';
    if (nested)
        ++p;
    bool first = true;
    if (p[0] == 'S' && p[1] == 't') {
        line.append("std");
        first = false;
        p += 2;
    }
    while (*p >= '0' && *p <= '9') {
        std::size_t length = 0;
        while (*p >= '0' && *p <= '9')
            length = length * 10 + std::size_t(*p++ - '0');
        if (std::strlen(p) < length)
            break;
        if (!first)
            line.append("::");
        line.append(std::string_view(p, length));
        first = false;
        p += length;
        if (!nested)
            break;
    }
    if (nested && *p == 'E')
        ++p;
    if (first || *p != '\0') {
        line.truncate(start);
        line.append(mangled);
    }
}

void onTerminate()
{
    const int descriptor = markerDescriptor.load(std::memory_order_relaxed);
    const std::type_info* type = abi::__cxa_current_exception_type();
    if (descriptor >= 0 && type) {
        LineBuffer line;
        line.append("CRASH exception=");
        appendTypeName(line, type->name());
        line.endLine();
        writeAll(descriptor, line.data(), line.length());
    }
    // The standard handler's report of the exception would allocate; the
    // abort that follows leaves the SIGABRT line.
    std::abort();
}

QString modificationSuffix(const QString& path)
{
    const QDateTime modified = QFileInfo(path).lastModified();
    if (!modified.isValid())
        return {};
    return u" at "_s + modified.toString(u"yyyy-MM-dd HH:mm:ss"_s);
}

// Strict UTF-8: a sequence cut off at the end is an error too.
std::optional<QString> decodeUtf8(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

bool writeAtomically(const QString& path, const QByteArray& bytes, QString* error = nullptr)
{
    QSaveFile file(path);
    const bool written = file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
    if (!written && error)
        *error = file.errorString();
    return written;
}

} // namespace

CrashReporter& CrashReporter::shared()
{
    static CrashReporter reporter;
    return reporter;
}

std::string_view CrashReporter::signalLine(int signalNumber)
{
    for (const SignalLine& entry : signalLines)
        if (entry.number == signalNumber)
            return entry.line;
    return otherSignalLine;
}

void CrashReporter::install(const std::optional<QUrl>& logsFolder, AppLogger& logger)
{
    if (m_installed)
        return;
    m_installed = true;
    m_logger = &logger;
    if (!logsFolder) {
        logger.log(u"crash reporter: no logs directory — breadcrumbs disabled"_s);
        return;
    }
    const QDir folder(logsFolder->toLocalFile());
    const QString marker = folder.filePath(QString::fromLatin1(markerFileName));
    m_sessionStatePath = folder.filePath(QString::fromLatin1(sessionStateFileName));
    const bool crashed = reportPreviousCrash(marker, logger);
    checkSessionState(*m_sessionStatePath, crashed, logger);
    armCrashMarker(marker, logger);
    // The desktop collects no crash diagnostics for the application to read
    // back: the marker is the whole record.
}

void CrashReporter::markCleanExit()
{
    if (!m_sessionStatePath) {
        if (m_logger)
            m_logger->log(u"markCleanExit: no session-state url"_s);
        return;
    }
    QString error;
    const bool written = writeAtomically(*m_sessionStatePath, QByteArrayLiteral("clean"), &error);
    if (!m_logger)
        return;
    if (written)
        m_logger->log(u"clean exit recorded"_s);
    else
        m_logger->log(u"markCleanExit failed: "_s + error);
}

bool CrashReporter::reportPreviousCrash(const QString& markerPath, AppLogger& logger)
{
    QFile file(markerPath);
    if (!file.exists())
        return false;
    if (!file.open(QIODevice::ReadOnly)) {
        // Left in place it would only ever grow, unread.
        logger.log(u"crash reporter: crash marker unreadable (%1) — replaced"_s.arg(file.errorString()));
        file.remove();
        return false;
    }
    const QByteArray bytes = file.readAll();
    file.close();
    if (bytes.isEmpty())
        return false;

    // Every line the handlers write ends in a line feed: a marker that does
    // not, or that is not UTF-8, was cut off or damaged. It is reported with
    // what can be read and replaced, so that it does not grow unread.
    const std::optional<QString> decoded = decodeUtf8(bytes);
    const QString text = decoded.value_or(QString::fromUtf8(bytes)).trimmed().replace(u'\n', u"; "_s);
    logger.log(u"✗ previous run crashed"_s + modificationSuffix(markerPath) + u": "_s + text);
    if (!decoded)
        logger.log(u"crash reporter: crash marker was not UTF-8 — replaced"_s);
    else if (!bytes.endsWith('\n'))
        logger.log(u"crash reporter: crash marker was cut off — replaced"_s);
    file.remove();
    return true;
}

void CrashReporter::checkSessionState(const QString& statePath, bool previousCrashReported, AppLogger& logger)
{
    QFile file(statePath);
    if (file.open(QIODevice::ReadOnly)) {
        const std::optional<QString> state = decodeUtf8(file.readAll());
        if (state && state->trimmed() == u"running"_s && !previousCrashReported)
            logger.log(u"⚠ previous session ended without a clean-exit marker (force-quit, hang, or power loss)"_s);
    }
    writeAtomically(statePath, QByteArrayLiteral("running"));
}

bool CrashReporter::armCrashMarker(const QString& markerPath, AppLogger& logger)
{
    const int descriptor = ::open(QFile::encodeName(markerPath).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (descriptor < 0) {
        logger.log(u"crash reporter: could not open crash marker (errno=%1) — signal markers disabled"_s.arg(errno));
        return false;
    }
    if (const int previous = markerDescriptor.exchange(descriptor); previous >= 0)
        ::close(previous);

    std::set_terminate(onTerminate);

    stack_t stack{};
    stack.ss_sp = alternateStack.data();
    stack.ss_size = alternateStack.size();
    sigaltstack(&stack, nullptr);

    struct sigaction action {};
    action.sa_handler = onFatalSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_ONSTACK;
    for (const int number : handledSignals)
        sigaction(number, &action, nullptr);
    return true;
}

} // namespace orvane

#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <ctime>

namespace orvane::test {

// Sets the process time zone (TZ) for one test and restores the previous
// setting afterwards, so that local-time rules are checked in a zone of the
// test's choosing whatever the machine's zone is.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone) : m_hadZone(qEnvironmentVariableIsSet("TZ")), m_previous(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    ~ScopedTimeZone()
    {
        if (m_hadZone)
            qputenv("TZ", m_previous);
        else
            qunsetenv("TZ");
        tzset();
    }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    bool m_hadZone;
    QByteArray m_previous;
};

} // namespace orvane::test

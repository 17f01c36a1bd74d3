#pragma once

#include <QObject>

namespace orvane::test {

// Counts the emissions of one signal for as long as it lives.
class SignalCount {
public:
    template <typename Sender, typename Signal>
    SignalCount(const Sender* sender, Signal signal)
    {
        QObject::connect(sender, signal, &m_context, [this] { ++m_count; });
    }
    SignalCount(const SignalCount&) = delete;
    SignalCount& operator=(const SignalCount&) = delete;

    int count() const { return m_count; }

private:
    QObject m_context;
    int m_count = 0;
};

} // namespace orvane::test

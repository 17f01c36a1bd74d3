#pragma once

#include "OrvanePlatform/OrvaneError.h"

#include <QByteArray>

#include <cstddef>

namespace orvane {

// Cryptographically secure random bytes from the kernel (getrandom(2)). There
// is deliberately no fallback to a weaker generator: a failure throws.
struct SecureRandom {
    class Error : public OrvaneError {
    public:
        explicit Error(int errorNumber) : m_errorNumber(errorNumber) {}
        QString description() const override;
        int errorNumber() const { return m_errorNumber; }

    private:
        int m_errorNumber;
    };

    static QByteArray bytes(qsizetype count);
    static void fill(void* buffer, std::size_t size);
};

} // namespace orvane

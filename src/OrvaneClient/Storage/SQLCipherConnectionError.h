#pragma once

#include "OrvanePlatform/OrvaneError.h"

#include <QString>

#include <cstdint>

namespace orvane {

// The one error of the encrypted database layer: the SQLite result code of
// the failing call and the handle's message, or one of the fixed pairs the
// connection and its owners raise themselves.
class SQLCipherConnectionError : public OrvaneError {
public:
    SQLCipherConnectionError(std::int32_t code, QString message) : m_code(code), m_message(std::move(message)) {}

    std::int32_t code() const { return m_code; }
    const QString& message() const { return m_message; }

    QString description() const override;

    static SQLCipherConnectionError closed();

    friend bool operator==(const SQLCipherConnectionError& a, const SQLCipherConnectionError& b)
    {
        return a.m_code == b.m_code && a.m_message == b.m_message;
    }

private:
    std::int32_t m_code;
    QString m_message;
};

} // namespace orvane

#pragma once

#include "OrvaneClient/Storage/ChunkQueueDatabase.h"
#include "OrvaneClient/Storage/SQLCipherConnectionError.h"

#include <QByteArray>
#include <QString>

#include <sqlite3.h>

#include <cstdint>
#include <optional>

namespace orvane {

// The chunk queue's shared reading of rows and its guard against a damaged
// file. The queue's work is spread over the ChunkQueueDatabase*.cpp files by
// job: the file and its schema, the chunks, their counts, and the
// recordings with the file's shrinking. Internal to this module.
namespace ChunkQueueRows {

inline std::int64_t singleInteger(SQLCipherConnection& connection, const QString& sql,
                                  const SQLCipherConnection::Bindings& bindings)
{
    const auto rows = connection.query(sql, bindings, [](sqlite3_stmt* s) { return std::int64_t(sqlite3_column_int64(s, 0)); });
    return rows.isEmpty() ? 0 : rows.first();
}

inline QString columnText(sqlite3_stmt* s, int column)
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, column));
    return text ? QString::fromUtf8(text, sqlite3_column_bytes(s, column)) : QString();
}

inline QByteArray columnBlob(sqlite3_stmt* s, int column)
{
    const void* data = sqlite3_column_blob(s, column);
    const int size = sqlite3_column_bytes(s, column);
    return data && size > 0 ? QByteArray(static_cast<const char*>(data), size) : QByteArray();
}

inline bool isDamageClass(int code)
{
    switch (code & 0xff) {
    case SQLITE_ERROR:
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return true;
    default:
        return false;
    }
}

} // namespace ChunkQueueRows

template <typename Operation>
auto ChunkQueueDatabase::guarded(Operation operation) -> decltype(operation())
{
    std::optional<SQLCipherConnectionError> failure;
    try {
        return operation();
    } catch (const SQLCipherConnectionError& error) {
        if (!m_damageHandler || m_handlingDamage || !ChunkQueueRows::isDamageClass(error.code()))
            throw;
        failure = error;
    }
    bool salvaged = false;
    m_handlingDamage = true;
    try {
        salvaged = showsDamage(*failure) && m_damageHandler(*this, *failure);
    } catch (...) {
        salvaged = false;
    }
    m_handlingDamage = false;
    if (!salvaged)
        throw *failure;
    return operation();
}

} // namespace orvane

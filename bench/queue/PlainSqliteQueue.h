#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace orvane::bench {

// The chunk queue's store-and-ack statements on Debian's plain SQLite
// library, loaded privately at run time so its symbols never meet the
// SQLCipher build linked into the same program.
class PlainSqliteQueue {
public:
    // Throws std::runtime_error when the library or the file cannot be opened.
    // settings runs once after the schema: the queue's own journal and sync
    // pragmas, so both sides keep the same durability.
    PlainSqliteQueue(const std::string& libraryPath, const std::string& databasePath, const std::string& settings);
    ~PlainSqliteQueue();
    PlainSqliteQueue(const PlainSqliteQueue&) = delete;
    PlainSqliteQueue& operator=(const PlainSqliteQueue&) = delete;

    std::string version() const;
    void insertChunk(const std::string& recordingID, std::int64_t segment, std::int64_t chunk, const std::string& audio,
                     double now);
    void deleteChunk(const std::string& recordingID, std::int64_t segment, std::int64_t chunk);

    struct Library;

private:
    std::unique_ptr<Library> m_library;
    void* m_db = nullptr;
};

} // namespace orvane::bench

#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace orvane::bench {

// The C entry points of one SQLite build, by address, so that two builds can
// run in one program: Debian's plain library, loaded privately at run time,
// and the SQLCipher build linked in, whose header the other never sees.
struct SqliteBuild {
    using Function = void (*)();

    std::string label;
    // The private handle of a loaded library, closed with the last user.
    void* library = nullptr;
    Function open_v2{}, close_v2{}, exec{}, prepare_v2{}, errmsg{};
    Function bind_text{}, bind_blob{}, bind_int64{}, bind_double{}, step{}, finalize{};
    // Only a build that encrypts has it.
    Function key{};

    SqliteBuild() = default;
    SqliteBuild(const SqliteBuild&) = delete;
    SqliteBuild& operator=(const SqliteBuild&) = delete;
    ~SqliteBuild();
};

// Debian's libsqlite3 at libraryPath. Throws std::runtime_error.
std::shared_ptr<const SqliteBuild> plainSqlite(const std::string& libraryPath);
// The SQLCipher build the queue itself is linked with.
std::shared_ptr<const SqliteBuild> linkedSqlcipher();

// The chunk queue's statements on a bare connection of one build: no queue
// code, no wrapper, each statement prepared, bound, stepped and finalized for
// its one run, the plainest use of the engine. The queue's connection keeps
// its statements compiled between runs instead; that saving is its own.
class BareSqliteQueue {
public:
    // key: the raw 32-byte key, for a build that encrypts. schema and
    // settings run once after the key: the queue's own creation texts, and
    // its journal, sync, delete and log pragmas, so that every side keeps the
    // same durability. Throws std::runtime_error.
    BareSqliteQueue(std::shared_ptr<const SqliteBuild> build, const std::string& databasePath, const std::string& key,
                    const std::string& schema, const std::string& settings);
    ~BareSqliteQueue();
    BareSqliteQueue(const BareSqliteQueue&) = delete;
    BareSqliteQueue& operator=(const BareSqliteQueue&) = delete;

    // With acked, that chunk of the segment is deleted first, in the same
    // transaction.
    void insertChunk(const std::string& recordingID, std::int64_t segment, std::int64_t chunk, const std::string& audio,
                     double now, std::optional<std::int64_t> acked = std::nullopt);
    void deleteChunk(const std::string& recordingID, std::int64_t segment, std::int64_t chunk);
    // Chunks first to first + count - 1 of a segment, in one transaction.
    void deleteChunks(const std::string& recordingID, std::int64_t segment, std::int64_t first, std::int64_t count);
    void deleteRecording(const std::string& recordingID);

private:
    std::shared_ptr<const SqliteBuild> m_build;
    void* m_db = nullptr;
};

} // namespace orvane::bench

// Built without the SQLCipher include path: this <sqlite3.h> is Debian's, and
// its prototypes are the ones both builds export.
#include "BareSqliteQueue.h"

#include <sqlite3.h>

#include <dlfcn.h>

#include <stdexcept>
#include <variant>
#include <vector>

namespace orvane::bench {

// Runs the chunk queue's SQL on a bare SQLite connection, through function addresses kept in a
// SqliteBuild. plainSqlite loads a library and fills such a table; a BareSqliteQueue shares
// ownership of it and opens, keys and prepares its database in the constructor. The public
// operations pass their statements one by one to run, between a BEGIN and a COMMIT. Addresses are
// stored under one neutral type, and typed restores the real signature for each call. The library
// is closed here with the last owner of the table, and a build without a handle of its own has
// nothing to close.
SqliteBuild::~SqliteBuild()
{
    if (library)
        dlclose(library);
}

std::shared_ptr<const SqliteBuild> plainSqlite(const std::string& libraryPath)
{
    // Owned from the start, so an exception further down releases the table and closes a library
    // that was already loaded.
    auto build = std::make_shared<SqliteBuild>();
    // Deep binding keeps the library's calls inside itself.
    build->library = dlopen(libraryPath.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_DEEPBIND);
    if (!build->library)
        throw std::runtime_error(std::string("dlopen: ") + dlerror());
    // A missing symbol throws at once and names itself, so a finished table has no null entry
    // among those resolved here.
    const auto resolve = [&](SqliteBuild::Function& f, const char* name) {
        f = reinterpret_cast<SqliteBuild::Function>(dlsym(build->library, name));
        if (!f)
            throw std::runtime_error(std::string("missing symbol ") + name);
    };
    // key is not resolved and stays null, which the queue's constructor takes to mean that this
    // build cannot encrypt.
    resolve(build->open_v2, "sqlite3_open_v2");
    resolve(build->close_v2, "sqlite3_close_v2");
    resolve(build->exec, "sqlite3_exec");
    resolve(build->prepare_v2, "sqlite3_prepare_v2");
    resolve(build->bind_text, "sqlite3_bind_text");
    resolve(build->bind_blob, "sqlite3_bind_blob");
    resolve(build->bind_int64, "sqlite3_bind_int64");
    resolve(build->bind_double, "sqlite3_bind_double");
    resolve(build->step, "sqlite3_step");
    resolve(build->finalize, "sqlite3_finalize");
    resolve(build->errmsg, "sqlite3_errmsg");
    SqliteBuild::Function version = nullptr;
    resolve(version, "sqlite3_libversion");
    // decltype does not evaluate its operand, so only the type of sqlite3_libversion is used. The
    // call goes to the loaded library, and the label shows that library's version.
    build->label = std::string("plain SQLite ") + reinterpret_cast<decltype(&sqlite3_libversion)>(version)();
    return build;
}

namespace {

// Casts a stored address back to its real signature. F must be exactly the type the function was
// declared with, since a call through any other type is undefined.
template <typename F>
F typed(SqliteBuild::Function f)
{
    return reinterpret_cast<F>(f);
}

// Marks bytes to be bound as a blob, since text is a std::string too. It only refers to the bytes,
// so they must outlive the call to run.
struct Blob {
    const std::string& bytes;
};
using Binding = std::variant<std::string, Blob, std::int64_t, double>;

// Reads the connection's latest error message, so it has to be called before another statement on
// db replaces it.
std::runtime_error failure(const SqliteBuild& b, sqlite3* db, const char* what)
{
    return std::runtime_error(std::string(what) + ": " + typed<decltype(&sqlite3_errmsg)>(b.errmsg)(db));
}

void execute(const SqliteBuild& b, sqlite3* db, const std::string& sql, const char* what)
{
    if (typed<decltype(&sqlite3_exec)>(b.exec)(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
        throw failure(b, db, what);
}

// One statement prepared, bound, stepped to its end and finalized, as the
// queue's connection does.
void run(const SqliteBuild& b, sqlite3* db, const char* sql, const std::vector<Binding>& bindings)
{
    sqlite3_stmt* stmt = nullptr;
    if (typed<decltype(&sqlite3_prepare_v2)>(b.prepare_v2)(db, sql, -1, &stmt, nullptr) != SQLITE_OK)
        throw failure(b, db, "prepare");
    // SQLite numbers parameters from 1, so the order of bindings must match the order of the
    // question marks in sql.
    int index = 1;
    for (const Binding& binding : bindings) {
        if (const auto* text = std::get_if<std::string>(&binding)) {
            typed<decltype(&sqlite3_bind_text)>(b.bind_text)(stmt, index, text->c_str(), -1, SQLITE_TRANSIENT);
        } else if (const auto* blob = std::get_if<Blob>(&binding)) {
            // The length is given, so zero bytes inside the audio are kept, whereas text ends at
            // its first zero byte. SQLITE_TRANSIENT makes SQLite take its own copy.
            typed<decltype(&sqlite3_bind_blob)>(b.bind_blob)(stmt, index, blob->bytes.data(), int(blob->bytes.size()),
                                                              SQLITE_TRANSIENT);
        } else if (const auto* number = std::get_if<std::int64_t>(&binding)) {
            typed<decltype(&sqlite3_bind_int64)>(b.bind_int64)(stmt, index, *number);
        } else {
            typed<decltype(&sqlite3_bind_double)>(b.bind_double)(stmt, index, std::get<double>(binding));
        }
        ++index;
    }
    // Starts as SQLITE_ROW so that the loop steps at least once. Rows are discarded: a DELETE with
    // RETURNING that finds its chunk gives one row and then SQLITE_DONE, and one that finds
    // nothing gives SQLITE_DONE at once.
    int result = SQLITE_ROW;
    while (result == SQLITE_ROW)
        result = typed<decltype(&sqlite3_step)>(b.step)(stmt);
    // Finalized before the result is judged, so the statement is released on failure too.
    typed<decltype(&sqlite3_finalize)>(b.finalize)(stmt);
    if (result != SQLITE_DONE)
        throw failure(b, db, "step");
}

} // namespace

BareSqliteQueue::BareSqliteQueue(std::shared_ptr<const SqliteBuild> build, const std::string& databasePath,
                                 const std::string& key, const std::string& schema, const std::string& settings)
    : m_build(std::move(build))
{
    const SqliteBuild& b = *m_build;
    sqlite3* db = nullptr;
    const int opened =
        typed<decltype(&sqlite3_open_v2)>(b.open_v2)(databasePath.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    m_db = db;
    if (opened != SQLITE_OK)
        throw std::runtime_error("cannot open " + databasePath);
    // An empty key leaves the connection unkeyed. A key given to a build without the entry point
    // throws, so data meant to be encrypted is not written in the clear.
    if (!key.empty()) {
        if (!b.key)
            throw std::runtime_error(b.label + " cannot encrypt");
        // The raw key in the blob-literal form, as the queue keys its file.
        static const char digits[] = "0123456789abcdef";
        // Each byte becomes two hex digits: 0x3f gives 3 and 15, written as "3f". A 32-byte key
        // makes 2 + 64 + 1 = 67 characters. The unsigned type keeps bytes from 0x80 up from
        // turning into negative indexes.
        std::string text = "x'";
        for (const unsigned char c : key)
            text += {digits[c >> 4], digits[c & 15]};
        text += '\'';
        using Key = int (*)(sqlite3*, const void*, int);
        // The signature is spelled out because the plain header does not declare this function.
        // Keying has to come before the schema, the first statement to touch the file's contents.
        if (typed<Key>(b.key)(db, text.data(), int(text.size())) != SQLITE_OK)
            throw failure(b, db, "key");
    }
    execute(b, db, schema, "schema");
    execute(b, db, settings, "settings");
}

// Closes the connection while m_build is still held, since the code that closes it may live in a
// library that goes away with the last owner.
BareSqliteQueue::~BareSqliteQueue()
{
    if (m_db)
        typed<decltype(&sqlite3_close_v2)>(m_build->close_v2)(static_cast<sqlite3*>(m_db));
}

void BareSqliteQueue::insertChunk(const std::string& recordingID, std::int64_t segment, std::int64_t chunk,
                                  const std::string& audio, double now, std::optional<std::int64_t> acked)
{
    const SqliteBuild& b = *m_build;
    auto* db = static_cast<sqlite3*>(m_db);
    run(b, db, "BEGIN", {});
    // Storing chunk 5 with acked 4 costs one commit in place of two. An acked chunk that is no
    // longer there deletes nothing and is no error.
    if (acked) {
        run(b, db,
            "DELETE FROM queued_chunks\nWHERE recording_id = ? AND segment_number = ? AND chunk_number = ?\n"
            "RETURNING LENGTH(audio)",
            {recordingID, segment, *acked});
    }
    // The first chunk creates the recording's row. Later ones only move updated_at: stores at
    // 100.0 and 101.0 leave created_at at 100.0 and updated_at at 101.0.
    run(b, db,
        "INSERT INTO queued_recordings (recording_id, status, created_at, updated_at)\nVALUES (?, 'active', ?, ?)\n"
        "ON CONFLICT (recording_id) DO UPDATE SET updated_at = excluded.updated_at",
        {recordingID, now, now});
    run(b, db,
        "INSERT OR REPLACE INTO queued_chunks\n    (recording_id, segment_number, chunk_number, duration_ms, mime_type, audio, created_at, stranded)\n"
        "VALUES (?, ?, ?, ?, ?, ?, ?, 0)",
        {recordingID, segment, chunk, std::int64_t(1000), std::string("audio/mp4"), Blob{audio}, now});
    run(b, db, "COMMIT", {});
}

// The length is read and dropped, and the DELETE runs whether or not the SELECT found a row. A
// missing chunk therefore still goes through the whole transaction without an error.
void BareSqliteQueue::deleteChunk(const std::string& recordingID, std::int64_t segment, std::int64_t chunk)
{
    const SqliteBuild& b = *m_build;
    auto* db = static_cast<sqlite3*>(m_db);
    run(b, db, "BEGIN", {});
    run(b, db, "SELECT LENGTH(audio) FROM queued_chunks\nWHERE recording_id = ? AND segment_number = ? AND chunk_number = ?",
        {recordingID, segment, chunk});
    run(b, db, "DELETE FROM queued_chunks\nWHERE recording_id = ? AND segment_number = ? AND chunk_number = ?",
        {recordingID, segment, chunk});
    run(b, db, "COMMIT", {});
}

void BareSqliteQueue::deleteChunks(const std::string& recordingID, std::int64_t segment, std::int64_t first, std::int64_t count)
{
    const SqliteBuild& b = *m_build;
    auto* db = static_cast<sqlite3*>(m_db);
    run(b, db, "BEGIN", {});
    // One statement per chunk, all under a single commit: first 256 and count 3 delete 256, 257
    // and 258. A count of 0 commits an empty transaction.
    for (std::int64_t chunk = first; chunk < first + count; ++chunk) {
        run(b, db,
            "DELETE FROM queued_chunks\nWHERE recording_id = ? AND segment_number = ? AND chunk_number = ?\n"
            "RETURNING LENGTH(audio)",
            {recordingID, segment, chunk});
    }
    run(b, db, "COMMIT", {});
}

// Chunks and recording row go in one commit, so no reader sees a recording half removed. An
// unknown recording deletes nothing and does not fail.
void BareSqliteQueue::deleteRecording(const std::string& recordingID)
{
    const SqliteBuild& b = *m_build;
    auto* db = static_cast<sqlite3*>(m_db);
    run(b, db, "BEGIN", {});
    run(b, db, "DELETE FROM queued_chunks WHERE recording_id = ?", {recordingID});
    run(b, db, "DELETE FROM queued_recordings WHERE recording_id = ?", {recordingID});
    run(b, db, "COMMIT", {});
}

} // namespace orvane::bench

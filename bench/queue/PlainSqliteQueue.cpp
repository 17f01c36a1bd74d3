// Built without the SQLCipher include path: this <sqlite3.h> is Debian's.
#include "PlainSqliteQueue.h"

#include <sqlite3.h>

#include <dlfcn.h>

#include <stdexcept>
#include <variant>
#include <vector>

namespace orvane::bench {

// Stores and deletes audio chunks in an unencrypted SQLite database, using a library loaded at run
// time. Library holds the handle and one typed pointer per function, and every SQLite call goes
// through it. The constructor loads the library, resolves the pointers, opens the file and creates
// the tables, in that order, because each step needs the one before. insertChunk and deleteChunk
// then send their statements through run, which compiles, binds, steps and finalizes each one,
// inside a transaction. The destructor undoes the setup in reverse.
struct PlainSqliteQueue::Library {
    void* handle = nullptr;
    decltype(&sqlite3_open_v2) open_v2 = nullptr;
    decltype(&sqlite3_close_v2) close_v2 = nullptr;
    decltype(&sqlite3_exec) exec = nullptr;
    decltype(&sqlite3_prepare_v2) prepare_v2 = nullptr;
    decltype(&sqlite3_bind_text) bind_text = nullptr;
    decltype(&sqlite3_bind_blob) bind_blob = nullptr;
    decltype(&sqlite3_bind_int64) bind_int64 = nullptr;
    decltype(&sqlite3_bind_double) bind_double = nullptr;
    decltype(&sqlite3_step) step = nullptr;
    decltype(&sqlite3_finalize) finalize = nullptr;
    decltype(&sqlite3_errmsg) errmsg = nullptr;
    decltype(&sqlite3_libversion) libversion = nullptr;

    // F is deduced from the field passed in, so the address is cast to that field's own signature.
    // handle must be set first. A missing symbol throws, so a null pointer is not left to be
    // called later.
    template <typename F>
    void resolve(F& f, const char* name)
    {
        f = reinterpret_cast<F>(dlsym(handle, name));
        if (!f)
            throw std::runtime_error(std::string("missing symbol ") + name);
    }
};

namespace {
// Tells audio bytes from text, which is a std::string as well. It holds a reference, so the bytes
// must live until run returns.
struct Blob {
    const std::string& bytes;
};
using Binding = std::variant<std::string, Blob, std::int64_t, double>;
} // namespace

PlainSqliteQueue::PlainSqliteQueue(const std::string& libraryPath, const std::string& databasePath, const std::string& settings)
    : m_library(std::make_unique<Library>())
{
    // Deep binding keeps the library's calls inside itself.
    m_library->handle = dlopen(libraryPath.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_DEEPBIND);
    // dlerror describes the latest failure of the loader, so it is read right after dlopen.
    if (!m_library->handle)
        throw std::runtime_error(std::string("dlopen: ") + dlerror());
    Library& l = *m_library;
    l.resolve(l.open_v2, "sqlite3_open_v2");
    l.resolve(l.close_v2, "sqlite3_close_v2");
    l.resolve(l.exec, "sqlite3_exec");
    l.resolve(l.prepare_v2, "sqlite3_prepare_v2");
    l.resolve(l.bind_text, "sqlite3_bind_text");
    l.resolve(l.bind_blob, "sqlite3_bind_blob");
    l.resolve(l.bind_int64, "sqlite3_bind_int64");
    l.resolve(l.bind_double, "sqlite3_bind_double");
    l.resolve(l.step, "sqlite3_step");
    l.resolve(l.finalize, "sqlite3_finalize");
    l.resolve(l.errmsg, "sqlite3_errmsg");
    l.resolve(l.libversion, "sqlite3_libversion");

    sqlite3* db = nullptr;
    if (l.open_v2(databasePath.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
        throw std::runtime_error("cannot open " + databasePath);
    m_db = db;
    // The tables are created without IF NOT EXISTS, so databasePath must name a new or empty
    // database; an existing queued_chunks table makes the constructor throw. resume_pending is
    // added by ALTER TABLE and so becomes the last column of queued_recordings.
    const char* schema =
        "CREATE TABLE queued_chunks (\n  recording_id  TEXT    NOT NULL,\n  segment_number INTEGER NOT NULL,\n"
        "  chunk_number  INTEGER NOT NULL,\n  duration_ms   INTEGER NOT NULL,\n  mime_type     TEXT    NOT NULL,\n"
        "  audio         BLOB    NOT NULL,\n  created_at    REAL    NOT NULL,\n  stranded      INTEGER NOT NULL DEFAULT 0,\n"
        "  PRIMARY KEY (recording_id, segment_number, chunk_number)\n);"
        "CREATE INDEX queued_chunks_by_recording_stranded\n  ON queued_chunks (recording_id, stranded);"
        "CREATE TABLE queued_recordings (\n  recording_id      TEXT PRIMARY KEY,\n  status            TEXT NOT NULL DEFAULT 'active',\n"
        "  user_notes        TEXT,\n  recoverable_until REAL,\n  created_at        REAL NOT NULL,\n  updated_at        REAL NOT NULL\n);"
        "ALTER TABLE queued_recordings ADD COLUMN resume_pending INTEGER NOT NULL DEFAULT 0;"
        "PRAGMA user_version = 2;";
    // exec runs the statements in turn and stops at the first error, whose text goes into the
    // exception.
    if (l.exec(db, schema, nullptr, nullptr, nullptr) != SQLITE_OK)
        throw std::runtime_error(std::string("schema: ") + l.errmsg(db));
    if (!settings.empty() && l.exec(db, settings.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
        throw std::runtime_error(std::string("settings: ") + l.errmsg(db));
}

// The connection is closed before the library, because close_v2 is code inside it and would no
// longer be mapped after dlclose.
PlainSqliteQueue::~PlainSqliteQueue()
{
    if (m_db)
        m_library->close_v2(static_cast<sqlite3*>(m_db));
    if (m_library->handle)
        dlclose(m_library->handle);
}

// Asks the loaded library itself, so the answer does not come from the header this was built with
// or from another SQLite in the program.
std::string PlainSqliteQueue::version() const
{
    return m_library->libversion();
}

namespace {
// One statement prepared, bound, stepped and finalized, as the connection does.
int run(PlainSqliteQueue::Library& l, sqlite3* db, const char* sql, const std::vector<Binding>& bindings, bool* gotRow = nullptr)
{
    sqlite3_stmt* stmt = nullptr;
    int result = l.prepare_v2(db, sql, -1, &stmt, nullptr);
    if (result != SQLITE_OK)
        throw std::runtime_error(l.errmsg(db));
    // Parameters count from 1, and bindings must stand in the order of the question marks.
    int index = 1;
    for (const Binding& b : bindings) {
        if (const auto* text = std::get_if<std::string>(&b)) {
            l.bind_text(stmt, index, text->c_str(), -1, SQLITE_TRANSIENT);
        } else if (const auto* blob = std::get_if<Blob>(&b)) {
            // The explicit length keeps zero bytes in the audio. SQLITE_TRANSIENT has SQLite copy
            // the data, so the statement does not depend on the caller's buffer.
            l.bind_blob(stmt, index, blob->bytes.data(), int(blob->bytes.size()), SQLITE_TRANSIENT);
        } else if (const auto* number = std::get_if<std::int64_t>(&b)) {
            l.bind_int64(stmt, index, *number);
        } else {
            l.bind_double(stmt, index, std::get<double>(b));
        }
        ++index;
    }
    // One step is enough here: BEGIN, COMMIT and the writes finish in it with SQLITE_DONE, and the
    // SELECT only has to show whether a first row exists.
    result = l.step(stmt);
    if (gotRow)
        *gotRow = result == SQLITE_ROW;
    // Releases the statement before an error can throw, and ends a SELECT that stopped at its row,
    // so it does not stay open into the COMMIT.
    l.finalize(stmt);
    if (result != SQLITE_DONE && result != SQLITE_ROW)
        throw std::runtime_error(l.errmsg(db));
    return result;
}
} // namespace

// Updates the recording and stores the chunk in one commit. On a known recording only updated_at
// changes, so its status and created_at survive later chunks.
void PlainSqliteQueue::insertChunk(const std::string& recordingID, std::int64_t segment, std::int64_t chunk,
                                   const std::string& audio, double now)
{
    auto* db = static_cast<sqlite3*>(m_db);
    Library& l = *m_library;
    run(l, db, "BEGIN", {});
    run(l, db,
        "INSERT INTO queued_recordings (recording_id, status, created_at, updated_at)\nVALUES (?, 'active', ?, ?)\n"
        "ON CONFLICT (recording_id) DO UPDATE SET updated_at = excluded.updated_at",
        {recordingID, now, now});
    // The primary key is recording, segment and chunk number, so storing chunk 5 of segment 0
    // twice leaves one row with the later audio.
    run(l, db,
        "INSERT OR REPLACE INTO queued_chunks\n    (recording_id, segment_number, chunk_number, duration_ms, mime_type, audio, created_at, stranded)\n"
        "VALUES (?, ?, ?, ?, ?, ?, ?, 0)",
        {recordingID, segment, chunk, std::int64_t(1000), std::string("audio/mp4"), Blob{audio}, now});
    run(l, db, "COMMIT", {});
}

void PlainSqliteQueue::deleteChunk(const std::string& recordingID, std::int64_t segment, std::int64_t chunk)
{
    auto* db = static_cast<sqlite3*>(m_db);
    Library& l = *m_library;
    run(l, db, "BEGIN", {});
    bool found = false;
    run(l, db, "SELECT LENGTH(audio) FROM queued_chunks\nWHERE recording_id = ? AND segment_number = ? AND chunk_number = ?",
        {recordingID, segment, chunk}, &found);
    // The DELETE runs only for a chunk the SELECT found. For a missing one the transaction commits
    // without a change and without an error.
    if (found)
        run(l, db, "DELETE FROM queued_chunks\nWHERE recording_id = ? AND segment_number = ? AND chunk_number = ?",
            {recordingID, segment, chunk});
    run(l, db, "COMMIT", {});
}

} // namespace orvane::bench

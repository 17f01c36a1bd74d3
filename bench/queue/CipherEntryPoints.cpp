// Built with the SQLCipher include path, apart from the plain side.
#include "BareSqliteQueue.h"

#include <sqlite3.h>

namespace orvane::bench {

// Fills a SqliteBuild with the addresses of the SQLite functions linked into the program, cast to
// the neutral type that callers must cast back before a call. library stays null, so nothing is
// unloaded with the last owner.
std::shared_ptr<const SqliteBuild> linkedSqlcipher()
{
    auto build = std::make_shared<SqliteBuild>();
    build->label = std::string("bare SQLCipher ") + sqlite3_libversion();
    const auto f = [](auto function) { return reinterpret_cast<SqliteBuild::Function>(function); };
    build->open_v2 = f(&sqlite3_open_v2);
    build->close_v2 = f(&sqlite3_close_v2);
    build->exec = f(&sqlite3_exec);
    build->prepare_v2 = f(&sqlite3_prepare_v2);
    build->bind_text = f(&sqlite3_bind_text);
    build->bind_blob = f(&sqlite3_bind_blob);
    build->bind_int64 = f(&sqlite3_bind_int64);
    build->bind_double = f(&sqlite3_bind_double);
    build->step = f(&sqlite3_step);
    build->finalize = f(&sqlite3_finalize);
    build->errmsg = f(&sqlite3_errmsg);
    // A non-null key lets a BareSqliteQueue accept an encryption key.
    build->key = f(&sqlite3_key);
    return build;
}

} // namespace orvane::bench

#pragma once

#include "OrvaneClient/Storage/ChunkQueueLedger.h"
#include "support/ForwardingVfs.h"

#include <sqlite3.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>

namespace orvane::test {

// A power cut, as the files meet it: the disk keeps what a file held when it
// was last synced and loses every write after that. It stands between SQLite
// and the system's file layer for every connection opened after it was made,
// and in place of the pending-chunk record's own sync; it remembers each
// file's content at its last sync, and restore() puts the files back to what
// a cut at the moment of capture() would have left. Syncs can be held, so
// that a cut falls while one is in flight.
class PowerCut {
public:
    // The files' content as the disk has it: a file that was never synced
    // is empty.
    using Image = std::map<std::string, std::optional<std::string>>;

    PowerCut()
    {
        install();
        ChunkQueueLedger::setDiskSync(&recordSync);
    }
    ~PowerCut()
    {
        hold(false);
        ChunkQueueLedger::setDiskSync(nullptr);
    }
    PowerCut(const PowerCut&) = delete;
    PowerCut& operator=(const PowerCut&) = delete;

    // Takes a file written outside the layer (a record rewritten whole and
    // synced) as it is now.
    void track(const std::string& path)
    {
        const std::lock_guard lock(state().mutex);
        state().synced[path] = read(path);
        state().outside.insert(path);
    }

    Image capture() const
    {
        const std::lock_guard lock(state().mutex);
        return state().synced;
    }

    // Every file as the image has it, and so on the disk; the log's shared
    // index, never synced, is gone.
    void restore(const Image& image)
    {
        const std::lock_guard lock(state().mutex);
        for (const auto& [path, content] : image) {
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            if (content)
                out.write(content->data(), std::streamsize(content->size()));
            std::filesystem::remove(path + "-shm");
            state().synced[path] = content.value_or(std::string());
        }
    }

    // Whether every file SQLite wrote is on the disk as written: the files
    // taken with track() are left to the code under test.
    bool settled() const { return unsettled().empty(); }
    // The first file that is not, with its size written and on the disk.
    std::string unsettled() const
    {
        const std::lock_guard lock(state().mutex);
        for (const auto& [path, content] : state().synced) {
            if (state().outside.count(path))
                continue;
            const std::string written = read(path).value_or(std::string());
            if (written != content.value_or(std::string()))
                return path + " (" + std::to_string(written.size()) + " B written, " +
                       std::to_string(content.value_or(std::string()).size()) + " B on the disk)";
        }
        return {};
    }

    // While held, an SQLite sync of another thread than the caller's (the
    // queue's keeper) waits before it reaches the disk; the caller's own
    // (the log's header, written at the log's first commit) goes through.
    void hold(bool on)
    {
        {
            const std::lock_guard lock(state().mutex);
            state().holding = on;
            state().holder = std::this_thread::get_id();
        }
        state().released.notify_all();
    }
    int waitingSyncs() const { return state().waiting; }

private:
    struct File {
        sqlite3_file base;
        sqlite3_file* real;
        std::string* path;
    };

    struct State {
        std::mutex mutex;
        std::condition_variable released;
        bool holding = false;
        std::thread::id holder;
        std::atomic<int> waiting{0};
        Image synced;
        std::set<std::string> outside;
        sqlite3_vfs* system = nullptr;
        sqlite3_vfs vfs{};
        sqlite3_io_methods methods{};
    };

    static State& state()
    {
        static State s;
        return s;
    }

    static std::optional<std::string> read(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        if (!in)
            return std::nullopt;
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    static void synced(const std::string& path)
    {
        std::optional<std::string> content = read(path);
        const std::lock_guard lock(state().mutex);
        state().synced[path] = std::move(content);
    }

    static int recordSync(int descriptor)
    {
        const int result = ::fdatasync(descriptor);
        char target[4096];
        const ssize_t length =
            ::readlink(("/proc/self/fd/" + std::to_string(descriptor)).c_str(), target, sizeof(target) - 1);
        if (length > 0)
            synced(std::string(target, std::size_t(length)));
        return result;
    }

    static sqlite3_file* real(sqlite3_file* file) { return reinterpret_cast<File*>(file)->real; }

    static int open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags)
    {
        File* const shim = reinterpret_cast<File*>(file);
        shim->real = reinterpret_cast<sqlite3_file*>(shim + 1);
        shim->base.pMethods = nullptr;
        shim->path = nullptr;
        const int opened = state().system->xOpen(state().system, name, shim->real, flags, outFlags);
        if (!shim->real->pMethods)
            return opened;
        shim->base.pMethods = &state().methods;
        if (name) {
            shim->path = new std::string(name);
            // A file met for the first time is on the disk as it is now; one
            // created by this open is empty until it is synced.
            std::optional<std::string> content = read(*shim->path);
            const std::lock_guard lock(state().mutex);
            state().synced.try_emplace(*shim->path, std::move(content));
        }
        return opened;
    }

    static void install()
    {
        State& s = state();
        if (!standInFrontOfDefaultVfs(s.system, s.vfs, int(sizeof(File)), "orvane-power-cut"))
            return;
        s.vfs.xOpen = &open;
        s.vfs.xDelete = [](sqlite3_vfs*, const char* name, int syncDirectory) {
            {
                const std::lock_guard lock(state().mutex);
                state().synced.erase(name);
            }
            return state().system->xDelete(state().system, name, syncDirectory);
        };

        sqlite3_io_methods& m = s.methods;
        forwardFileMethods<&PowerCut::real>(m);
        m.xClose = [](sqlite3_file* f) {
            delete reinterpret_cast<File*>(f)->path;
            return real(f)->pMethods->xClose(real(f));
        };
        m.xSync = [](sqlite3_file* f, int flags) {
            {
                std::unique_lock lock(state().mutex);
                ++state().waiting;
                state().released.wait(lock, [] { return !state().holding || state().holder == std::this_thread::get_id(); });
                --state().waiting;
            }
            const int result = real(f)->pMethods->xSync(real(f), flags);
            if (const std::string* path = reinterpret_cast<File*>(f)->path)
                synced(*path);
            return result;
        };
        if (sqlite3_vfs_register(&s.vfs, 1) != SQLITE_OK)
            throw std::runtime_error("could not register the power-cut VFS");
    }
};

} // namespace orvane::test

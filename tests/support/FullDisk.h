#pragma once

#include "support/ForwardingVfs.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <mutex>
#include <thread>
#include <vector>

namespace orvane::test {

// A full disk, as SQLite meets it: while full, every write to a file fails
// with SQLITE_FULL, as the system's ENOSPC reaches it, so that no commit
// goes through, a delete's no more than a store's; reads go on. It stands
// between SQLite and the system's own file layer for every connection opened
// after the first FullDisk was made; while not full it only passes through.
// It can be a slow disk as well: each sync then takes that much longer, as
// on a network home folder or a USB stick. It counts the syncs each thread
// asked for.
class FullDisk {
public:
    FullDisk() { install(); }

    void fill(bool full = true) { state().full = full; }
    bool isFull() const { return state().full; }
    void setSyncDelay(std::chrono::milliseconds delay) { state().syncDelayMs = int(delay.count()); }
    int syncsOn(std::thread::id thread) const
    {
        const std::lock_guard lock(state().syncing);
        return int(std::count(state().syncThreads.begin(), state().syncThreads.end(), thread));
    }
    int syncs() const
    {
        const std::lock_guard lock(state().syncing);
        return int(state().syncThreads.size());
    }

private:
    struct File {
        sqlite3_file base;
        sqlite3_file* real;
    };

    struct State {
        std::atomic<bool> full{false};
        std::atomic<int> syncDelayMs{0};
        mutable std::mutex syncing;
        std::vector<std::thread::id> syncThreads;
        sqlite3_vfs* system = nullptr;
        sqlite3_vfs vfs{};
        sqlite3_io_methods methods{};
    };

    static State& state()
    {
        static State s;
        return s;
    }

    static sqlite3_file* real(sqlite3_file* file) { return reinterpret_cast<File*>(file)->real; }

    static int open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags)
    {
        File* const shim = reinterpret_cast<File*>(file);
        shim->real = reinterpret_cast<sqlite3_file*>(shim + 1);
        shim->base.pMethods = nullptr;
        const int opened = state().system->xOpen(state().system, name, shim->real, flags, outFlags);
        if (shim->real->pMethods)
            shim->base.pMethods = &state().methods;
        return opened;
    }

    static void install()
    {
        State& s = state();
        if (!standInFrontOfDefaultVfs(s.system, s.vfs, int(sizeof(File)), "orvane-full-disk"))
            return;
        s.vfs.xOpen = &open;

        sqlite3_io_methods& m = s.methods;
        forwardFileMethods<&FullDisk::real>(m);
        m.xWrite = [](sqlite3_file* f, const void* b, int n, sqlite3_int64 o) {
            if (state().full)
                return SQLITE_FULL;
            return real(f)->pMethods->xWrite(real(f), b, n, o);
        };
        m.xSync = [](sqlite3_file* f, int flags) {
            {
                const std::lock_guard lock(state().syncing);
                state().syncThreads.push_back(std::this_thread::get_id());
            }
            if (const int delay = state().syncDelayMs; delay > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(delay));
            return real(f)->pMethods->xSync(real(f), flags);
        };
        if (sqlite3_vfs_register(&s.vfs, 1) != SQLITE_OK)
            throw std::runtime_error("could not register the full-disk VFS");
    }
};

} // namespace orvane::test

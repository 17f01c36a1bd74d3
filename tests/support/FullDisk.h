#pragma once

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
        if (s.system)
            return;
        s.system = sqlite3_vfs_find(nullptr);
        if (!s.system || s.system->iVersion < 3)
            throw std::runtime_error("no default SQLite VFS to stand in front of");
        s.vfs = *s.system;
        s.vfs.pNext = nullptr;
        s.vfs.szOsFile = int(sizeof(File)) + s.system->szOsFile;
        s.vfs.zName = "orvane-full-disk";
        s.vfs.xOpen = &open;

        sqlite3_io_methods& m = s.methods;
        m.iVersion = 3;
        m.xClose = [](sqlite3_file* f) { return real(f)->pMethods->xClose(real(f)); };
        m.xRead = [](sqlite3_file* f, void* b, int n, sqlite3_int64 o) { return real(f)->pMethods->xRead(real(f), b, n, o); };
        m.xWrite = [](sqlite3_file* f, const void* b, int n, sqlite3_int64 o) {
            if (state().full)
                return SQLITE_FULL;
            return real(f)->pMethods->xWrite(real(f), b, n, o);
        };
        m.xTruncate = [](sqlite3_file* f, sqlite3_int64 size) { return real(f)->pMethods->xTruncate(real(f), size); };
        m.xSync = [](sqlite3_file* f, int flags) {
            {
                const std::lock_guard lock(state().syncing);
                state().syncThreads.push_back(std::this_thread::get_id());
            }
            if (const int delay = state().syncDelayMs; delay > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(delay));
            return real(f)->pMethods->xSync(real(f), flags);
        };
        m.xFileSize = [](sqlite3_file* f, sqlite3_int64* size) { return real(f)->pMethods->xFileSize(real(f), size); };
        m.xLock = [](sqlite3_file* f, int lock) { return real(f)->pMethods->xLock(real(f), lock); };
        m.xUnlock = [](sqlite3_file* f, int lock) { return real(f)->pMethods->xUnlock(real(f), lock); };
        m.xCheckReservedLock = [](sqlite3_file* f, int* out) { return real(f)->pMethods->xCheckReservedLock(real(f), out); };
        m.xFileControl = [](sqlite3_file* f, int op, void* arg) { return real(f)->pMethods->xFileControl(real(f), op, arg); };
        m.xSectorSize = [](sqlite3_file* f) { return real(f)->pMethods->xSectorSize(real(f)); };
        m.xDeviceCharacteristics = [](sqlite3_file* f) { return real(f)->pMethods->xDeviceCharacteristics(real(f)); };
        m.xShmMap = [](sqlite3_file* f, int region, int size, int extend, void volatile** out) {
            return real(f)->pMethods->xShmMap(real(f), region, size, extend, out);
        };
        m.xShmLock = [](sqlite3_file* f, int offset, int n, int flags) {
            return real(f)->pMethods->xShmLock(real(f), offset, n, flags);
        };
        m.xShmBarrier = [](sqlite3_file* f) { real(f)->pMethods->xShmBarrier(real(f)); };
        m.xShmUnmap = [](sqlite3_file* f, int deleteFlag) { return real(f)->pMethods->xShmUnmap(real(f), deleteFlag); };
        m.xFetch = [](sqlite3_file* f, sqlite3_int64 offset, int amount, void** out) {
            return real(f)->pMethods->xFetch(real(f), offset, amount, out);
        };
        m.xUnfetch = [](sqlite3_file* f, sqlite3_int64 offset, void* page) {
            return real(f)->pMethods->xUnfetch(real(f), offset, page);
        };
        if (sqlite3_vfs_register(&s.vfs, 1) != SQLITE_OK)
            throw std::runtime_error("could not register the full-disk VFS");
    }
};

} // namespace orvane::test

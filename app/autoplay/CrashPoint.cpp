/*
 * Registers a SQLite VFS that forwards file operations to the default one and counts writes on the
 * way. Install copies the real VFS and replaces its open; a file opened through the layer then
 * carries the method table below, and each method steps over the layer's header to reach the real
 * file. The write counter is shared by all these files, so the Nth write is counted across them.
 */
#include "app/autoplay/CrashPoint.h"

#include <sqlite3.h>

#include <atomic>
#include <csignal>

namespace crashpoint {
namespace {

sqlite3_vfs* real = nullptr;
sqlite3_vfs layer;
// Atomic: the settings store's checkpoints write from a thread of their own.
std::atomic<long long> writesLeft{0};

struct File {
    sqlite3_file base;
    // The real file's own structure follows.
};

// SQLite allocates szOsFile bytes per file, which Install sizes for the File header with the real
// structure right behind it, so the real one starts one File further on.
sqlite3_file* Real(sqlite3_file* file) {
    return reinterpret_cast<sqlite3_file*>(reinterpret_cast<File*>(file) + 1);
}

int Close(sqlite3_file* f) {
    return Real(f)->pMethods->xClose(Real(f));
}
int Read(sqlite3_file* f, void* data, int size, sqlite3_int64 offset) {
    return Real(f)->pMethods->xRead(Real(f), data, size, offset);
}
int Write(sqlite3_file* f, const void* data, int size, sqlite3_int64 offset) {
    // With 3 set, two writes go through and the third brings the count to 0 and kills the process
    // before its bytes reach the real file. At 0 the counter rests. Truncates and syncs are not
    // counted.
    if (writesLeft > 0 && --writesLeft == 0)
        std::raise(SIGKILL);
    return Real(f)->pMethods->xWrite(Real(f), data, size, offset);
}
int Truncate(sqlite3_file* f, sqlite3_int64 size) {
    return Real(f)->pMethods->xTruncate(Real(f), size);
}
int Sync(sqlite3_file* f, int flags) {
    return Real(f)->pMethods->xSync(Real(f), flags);
}
int FileSize(sqlite3_file* f, sqlite3_int64* size) {
    return Real(f)->pMethods->xFileSize(Real(f), size);
}
int Lock(sqlite3_file* f, int level) {
    return Real(f)->pMethods->xLock(Real(f), level);
}
int Unlock(sqlite3_file* f, int level) {
    return Real(f)->pMethods->xUnlock(Real(f), level);
}
int CheckReservedLock(sqlite3_file* f, int* out) {
    return Real(f)->pMethods->xCheckReservedLock(Real(f), out);
}
int FileControl(sqlite3_file* f, int op, void* arg) {
    return Real(f)->pMethods->xFileControl(Real(f), op, arg);
}
int SectorSize(sqlite3_file* f) {
    return Real(f)->pMethods->xSectorSize(Real(f));
}
int DeviceCharacteristics(sqlite3_file* f) {
    return Real(f)->pMethods->xDeviceCharacteristics(Real(f));
}
int ShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** out) {
    const sqlite3_io_methods* m = Real(f)->pMethods;
    // The table below claims version 3 whatever the real file offers, so methods that came with
    // version 2 or 3 check before calling through a pointer an older table lacks.
    return m->iVersion >= 2 ? m->xShmMap(Real(f), region, size, extend, out) : SQLITE_IOERR;
}
int ShmLock(sqlite3_file* f, int offset, int n, int flags) {
    const sqlite3_io_methods* m = Real(f)->pMethods;
    return m->iVersion >= 2 ? m->xShmLock(Real(f), offset, n, flags) : SQLITE_IOERR;
}
void ShmBarrier(sqlite3_file* f) {
    if (Real(f)->pMethods->iVersion >= 2)
        Real(f)->pMethods->xShmBarrier(Real(f));
}
int ShmUnmap(sqlite3_file* f, int deleteFlag) {
    const sqlite3_io_methods* m = Real(f)->pMethods;
    return m->iVersion >= 2 ? m->xShmUnmap(Real(f), deleteFlag) : SQLITE_OK;
}
int Fetch(sqlite3_file* f, sqlite3_int64 offset, int size, void** out) {
    const sqlite3_io_methods* m = Real(f)->pMethods;
    // A null page with SQLITE_OK makes SQLite read through xRead instead.
    if (m->iVersion >= 3)
        return m->xFetch(Real(f), offset, size, out);
    *out = nullptr;
    return SQLITE_OK;
}
int Unfetch(sqlite3_file* f, sqlite3_int64 offset, void* page) {
    const sqlite3_io_methods* m = Real(f)->pMethods;
    return m->iVersion >= 3 ? m->xUnfetch(Real(f), offset, page) : SQLITE_OK;
}

const sqlite3_io_methods methods = {3,
                                    Close,
                                    Read,
                                    Write,
                                    Truncate,
                                    Sync,
                                    FileSize,
                                    Lock,
                                    Unlock,
                                    CheckReservedLock,
                                    FileControl,
                                    SectorSize,
                                    DeviceCharacteristics,
                                    ShmMap,
                                    ShmLock,
                                    ShmBarrier,
                                    ShmUnmap,
                                    Fetch,
                                    Unfetch};

int Open(sqlite3_vfs* /*vfs*/, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
    sqlite3_file* inner = Real(file);
    inner->pMethods = nullptr;
    const int rc = real->xOpen(real, name, inner, flags, outFlags);
    // SQLite calls xClose even after a failed open when pMethods is set, so the outer pointer is
    // set only if the real open left a file to close.
    file->pMethods = inner->pMethods ? &methods : nullptr;
    return rc;
}

}  // namespace

void Install(long long nth) {
    // Install at most once: after registration the default is the layer itself, and a second
    // lookup would make it forward to itself. Connections opened earlier keep the old VFS.
    real = sqlite3_vfs_find(nullptr);
    if (!real || nth <= 0)
        return;
    layer = *real;
    layer.pNext = nullptr;
    layer.zName = "crashpoint";
    layer.szOsFile = static_cast<int>(sizeof(File)) + real->szOsFile;
    layer.xOpen = Open;
    writesLeft = nth;
    sqlite3_vfs_register(&layer, 1);
}

}  // namespace crashpoint

#pragma once

// A disk that fills up when the test says so: a VFS over SQLite's default one, made the default while the object
// lives, whose writes answer as the default VFS answers on a full disk (SQLITE_FULL), or with another failure.
// Only connections opened while it is the default go through it: make it before the program opens its databases.

#include <QByteArray>

#include <sqlite3.h>

class TFullDisk
{
public:
    TFullDisk()
    {
        m_real = sqlite3_vfs_find(nullptr);
        m_vfs = *m_real;
        m_vfs.zName = "velmarod-full-disk";
        m_vfs.szOsFile = int(sizeof(TFile)) + m_real->szOsFile;
        m_vfs.pAppData = this;
        m_vfs.xOpen = Open;
        sqlite3_vfs_register(&m_vfs, 1);
    }
    ~TFullDisk()
    {
        sqlite3_vfs_unregister(&m_vfs);
        sqlite3_vfs_register(m_real, 1);
    }
    TFullDisk(const TFullDisk &) = delete;
    TFullDisk &operator=(const TFullDisk &) = delete;

    // The result every write and every growth of a file gives from now on (only of the files under `folder` when
    // one is given: a disk of its own); SQLITE_OK writes again.
    void SetFailure(int code, const QByteArray &folder = {})
    {
        m_failure = code;
        m_folder = folder;
    }
    void SetFull(bool full) { SetFailure(full ? SQLITE_FULL : SQLITE_OK); }
    int Failure() const { return m_failure; }

private:
    struct TFile
    {
        sqlite3_file Base;
        TFullDisk *Disk;
        sqlite3_file *Real;
        const char *Name; // SQLite keeps it until the file is closed; none for a temporary file
    };

    static sqlite3_file *RealOf(sqlite3_file *file) { return reinterpret_cast<TFile *>(file)->Real; }
    static int FailureOf(sqlite3_file *file)
    {
        const auto *own = reinterpret_cast<TFile *>(file);
        const TFullDisk *disk = own->Disk;
        if (disk->m_folder.isEmpty() || (own->Name && QByteArray(own->Name).startsWith(disk->m_folder + '/')))
            return disk->m_failure;
        return SQLITE_OK;
    }

    static int Close(sqlite3_file *f) { return RealOf(f)->pMethods->xClose(RealOf(f)); }
    static int Read(sqlite3_file *f, void *buffer, int amount, sqlite3_int64 offset)
    {
        return RealOf(f)->pMethods->xRead(RealOf(f), buffer, amount, offset);
    }
    static int Write(sqlite3_file *f, const void *buffer, int amount, sqlite3_int64 offset)
    {
        if (FailureOf(f) != SQLITE_OK)
            return FailureOf(f);
        return RealOf(f)->pMethods->xWrite(RealOf(f), buffer, amount, offset);
    }
    static int Truncate(sqlite3_file *f, sqlite3_int64 size)
    {
        if (FailureOf(f) != SQLITE_OK)
            return FailureOf(f);
        return RealOf(f)->pMethods->xTruncate(RealOf(f), size);
    }
    static int Sync(sqlite3_file *f, int flags) { return RealOf(f)->pMethods->xSync(RealOf(f), flags); }
    static int FileSize(sqlite3_file *f, sqlite3_int64 *size)
    {
        return RealOf(f)->pMethods->xFileSize(RealOf(f), size);
    }
    static int Lock(sqlite3_file *f, int level) { return RealOf(f)->pMethods->xLock(RealOf(f), level); }
    static int Unlock(sqlite3_file *f, int level) { return RealOf(f)->pMethods->xUnlock(RealOf(f), level); }
    static int CheckReservedLock(sqlite3_file *f, int *out)
    {
        return RealOf(f)->pMethods->xCheckReservedLock(RealOf(f), out);
    }
    static int FileControl(sqlite3_file *f, int op, void *arg)
    {
        return RealOf(f)->pMethods->xFileControl(RealOf(f), op, arg);
    }
    static int SectorSize(sqlite3_file *f) { return RealOf(f)->pMethods->xSectorSize(RealOf(f)); }
    static int DeviceCharacteristics(sqlite3_file *f) { return RealOf(f)->pMethods->xDeviceCharacteristics(RealOf(f)); }
    static int ShmMap(sqlite3_file *f, int region, int size, int extend, void volatile **out)
    {
        return RealOf(f)->pMethods->xShmMap(RealOf(f), region, size, extend, out);
    }
    static int ShmLock(sqlite3_file *f, int offset, int n, int flags)
    {
        return RealOf(f)->pMethods->xShmLock(RealOf(f), offset, n, flags);
    }
    static void ShmBarrier(sqlite3_file *f) { RealOf(f)->pMethods->xShmBarrier(RealOf(f)); }
    static int ShmUnmap(sqlite3_file *f, int deleteFlag)
    {
        return RealOf(f)->pMethods->xShmUnmap(RealOf(f), deleteFlag);
    }
    static int Fetch(sqlite3_file *f, sqlite3_int64 offset, int amount, void **out)
    {
        return RealOf(f)->pMethods->xFetch(RealOf(f), offset, amount, out);
    }
    static int Unfetch(sqlite3_file *f, sqlite3_int64 offset, void *page)
    {
        return RealOf(f)->pMethods->xUnfetch(RealOf(f), offset, page);
    }

    static int Open(sqlite3_vfs *vfs, const char *name, sqlite3_file *file, int flags, int *outFlags)
    {
        auto *disk = static_cast<TFullDisk *>(vfs->pAppData);
        auto *own = reinterpret_cast<TFile *>(file);
        own->Disk = disk;
        own->Name = name;
        own->Real = reinterpret_cast<sqlite3_file *>(own + 1);
        own->Base.pMethods = nullptr;
        const int rc = disk->m_real->xOpen(disk->m_real, name, own->Real, flags, outFlags);
        if (own->Real->pMethods == nullptr)
            return rc;
        static const sqlite3_io_methods methods = {3,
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
        own->Base.pMethods = &methods;
        return rc;
    }

    sqlite3_vfs *m_real = nullptr;
    sqlite3_vfs m_vfs{};
    int m_failure = SQLITE_OK;
    QByteArray m_folder;
};

// The disk of a whole test program: made the default at the first call, before the program opens a database, and
// kept to the end, since the connections opened through it may outlive any test.
inline TFullDisk &ProgramDisk()
{
    static TFullDisk *disk = new TFullDisk;
    return *disk;
}

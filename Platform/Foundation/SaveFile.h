#pragma once

#include <sys/stat.h>
#include <sys/types.h>
#include <sys/uio.h>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Foundation/PageBuffer.h"

// The steps of a save, named in what is said when one fails.
enum class SaveStep {
    CreateFolder,
    CreateTemporary,
    Write,
    SyncFile,
    Rename,
    SyncFolder,
    MoveAside,  // the store's own: an unreadable file renamed out of the way
    KeepAside,  // the store's own: a copy of what the file will no longer hold, made beside it
};

// One durable save of the store's file at a time: open() begins the next file beside the store
// ("<store>.tmp"), write() gives it its bytes, commit() flushes it, puts it in the store's place
// and flushes the folder; cancel() drops it. A crash at any moment leaves the old file or the new
// one, never a mix. The file in the store's place stays open here between saves.
//
// Every system call that a save makes goes through one table, systemCalls(), whose entries tests
// replace to make any call fail, on whichever thread it is made (a save may be written on the
// store's second thread).
class SaveFile {
  public:
    // Each entry as the system call of its name: -1 with errno set on failure.
    struct SystemCalls {
        std::function<int(const char* path, int flags, mode_t mode)> open;
        std::function<int(int fd, struct stat* info)> fstat;
        std::function<int(const char* path, struct stat* info)> lstat;
        std::function<int(int fd, mode_t mode)> fchmod;
        std::function<int(int fd, int flags)> setFileFlags;  // fcntl(F_SETFL)
        // FileSystem::makeDirectories: 0 or an errno value.
        std::function<int(const std::string& path, unsigned mode)> makeDirectories;
        std::function<int(const char* from, const char* to)> rename;
        std::function<int(const char* first, const char* second)> exchange;  // RENAME_EXCHANGE
        std::function<int(const char* path)> unlink;
        std::function<ssize_t(int fd, const iovec* vectors, int count)> writev;
        std::function<ssize_t(int fd, const iovec* vectors, int count, off_t at, int flags)>
            preadv2;
        std::function<off_t(int fd, off_t offset, int whence)> lseek;
        std::function<int(int fd, off_t length)> ftruncate;
        std::function<int(int fd)> fsync;  // of the file, and of the folder
        std::function<int(int fd, off_t at, off_t size, unsigned flags)> syncFileRange;
    };
    // The table in use, to be changed only while no save is under way.
    static SystemCalls& systemCalls();
    // Puts the system's own calls back in every entry.
    static void resetSystemCalls();

    // Tests: a hook that can make any step fail with the errno value it returns (0 lets the step
    // run). It is asked once a step, on the thread that takes the step.
    using FailureInjector = std::function<int(SaveStep)>;
    static void setFailureInjector(FailureInjector injector);
    static int injectedFailure(SaveStep step);

    explicit SaveFile(std::string path);
    ~SaveFile();
    SaveFile(const SaveFile&) = delete;
    SaveFile& operator=(const SaveFile&) = delete;

    // Takes `fd`, the file just read from the store's place, to keep open as the store file.
    void hold(int fd);
    // What stands in the store's place now, next to the file last read or written here.
    enum class InPlace {
        Held,      // that file (or nothing, where nothing was ever there)
        Replaced,  // another file: another program put it there
        Missing,   // nothing, where that file stood: taken away, maybe for another to come
    };
    InPlace inPlace() const;

    // Begins a save: makes the store's folder where it is missing and the next file. Returns 0 or
    // an errno value (failedStep() says which step); nothing is left behind then.
    int open();
    bool isOpen() const { return fd_ >= 0; }
    // Writes the pieces after what is written so far. A long piece passes over the pages that
    // the file holds it in already. Returns 0 or an errno value. One thread at a time.
    int write(const std::vector<std::string_view>& pieces);
    // The same for one run of bytes, which passes over the pages that hold it already whatever
    // its size: for a long value written as it comes, in runs.
    int writeCompared(std::string_view bytes);
    // Asks the disk to start on `size` bytes from `offset`, without waiting (a hint).
    void startWriteBack(std::size_t offset, std::size_t size);
    // Ends the file where its writes end, flushes it, puts it in the store's place and flushes
    // the folder. Returns 0 or an errno value (failedStep() says which step); the save is over
    // either way, and the old file stays when the new one did not take its place.
    int commit();
    // Drops the save under way, if any: its file goes.
    void cancel();
    SaveStep failedStep() const { return step_; }

    // Writes `size` bytes at the file's offset as writing them all would leave it, but passes
    // over each page that holds those bytes already, so that the flush after has only the pages
    // that changed. What the file holds is read into `scratch` only as far as it is in memory;
    // with no scratch everything is written. Leaves the offset after the bytes. Returns 0 or an
    // errno value.
    static int writeChanged(int fd, const char* data, std::size_t size, char* scratch,
                            std::size_t scratchSize);

  private:
    bool firstWrite(int& error);
    PageBuffer& comparisonRoom();
    bool holdsStoreFile();
    int openTemporary();
    int fail(SaveStep step, int error);

    std::string path_;
    std::string temporary_;
    std::string spare_;
    int fd_ = -1;           // the save under way
    int held_ = -1;         // the file in the store's place, last read or written here
    bool written_ = false;  // the save has had its first write
    SaveStep step_ = SaveStep::Write;
    // Where what the file holds is read, to be compared with what is written over it.
    PageBuffer room_;
};

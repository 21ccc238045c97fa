#include "Platform/Foundation/SaveFile.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <utility>

#include "Platform/Foundation/FileSystem.h"

namespace {

// From this size on a piece is written over the file only where it differs from what the file
// holds (the spare, as a rule: the list two changes back): even where a tick moves every byte after
// its row, the pages before it are passed over, and without this the shopper's tick took 1.6
// times as long (docs/PERFORMANCE.md, "What each mechanism buys", row "comparing pages"). What the
// file holds is read in runs of one large page: read into small pages, the reading would cost
// more than the writing it spares.
constexpr std::size_t kCompareFrom = std::size_t{64} * 1024;
constexpr std::size_t kComparisonRoom = std::size_t{2} * 1024 * 1024;

SaveFile::SystemCalls systemOwnCalls() {
    SaveFile::SystemCalls calls;
    calls.open = [](const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); };
    calls.fstat = [](int fd, struct stat* info) { return ::fstat(fd, info); };
    calls.lstat = [](const char* path, struct stat* info) { return ::lstat(path, info); };
    calls.fchmod = [](int fd, mode_t mode) { return ::fchmod(fd, mode); };
    calls.setFileFlags = [](int fd, int flags) { return ::fcntl(fd, F_SETFL, flags); };
    calls.makeDirectories = [](const std::string& path, unsigned mode) {
        return FileSystem::makeDirectories(path, mode);
    };
    calls.rename = [](const char* from, const char* to) { return ::rename(from, to); };
    calls.exchange = [](const char* first, const char* second) {
        return ::renameat2(AT_FDCWD, first, AT_FDCWD, second, RENAME_EXCHANGE);
    };
    calls.unlink = [](const char* path) { return ::unlink(path); };
    calls.writev = [](int fd, const iovec* vectors, int count) {
        return ::writev(fd, vectors, count);
    };
    calls.preadv2 = [](int fd, const iovec* vectors, int count, off_t at, int flags) {
        return ::preadv2(fd, vectors, count, at, flags);
    };
    calls.lseek = [](int fd, off_t offset, int whence) { return ::lseek(fd, offset, whence); };
    calls.ftruncate = [](int fd, off_t length) { return ::ftruncate(fd, length); };
    calls.fsync = [](int fd) { return ::fsync(fd); };
    calls.syncFileRange = [](int fd, off_t at, off_t size, unsigned flags) {
        return ::sync_file_range(fd, at, size, flags);
    };
    return calls;
}

SaveFile::SystemCalls& calls() {
    static SaveFile::SystemCalls table = systemOwnCalls();
    return table;
}

SaveFile::FailureInjector& failureInjector() {
    static SaveFile::FailureInjector injector;
    return injector;
}

// A call's result as an errno value: 0 when it worked.
int errorOf(long result) {
    return result < 0 ? errno : 0;
}

int writeAllPieces(int fd, const std::vector<std::string_view>& pieces) {
    return FileSystem::writeAllPieces(fd, pieces, calls().writev);
}

}  // namespace

SaveFile::SystemCalls& SaveFile::systemCalls() {
    return calls();
}

void SaveFile::resetSystemCalls() {
    calls() = systemOwnCalls();
}

void SaveFile::setFailureInjector(FailureInjector injector) {
    failureInjector() = std::move(injector);
}

int SaveFile::injectedFailure(SaveStep step) {
    const FailureInjector& injector = failureInjector();
    return injector ? injector(step) : 0;
}

SaveFile::SaveFile(std::string path)
    : path_(std::move(path)), temporary_(path_ + ".tmp"), spare_(path_ + ".spare") {}

SaveFile::~SaveFile() {
    cancel();
    if (held_ >= 0) {
        close(held_);
    }
}

void SaveFile::hold(int fd) {
    if (held_ >= 0) {
        close(held_);
    }
    held_ = fd;
}

int SaveFile::fail(SaveStep step, int error) {
    step_ = step;
    return error;
}

// Whether the file in the store's place is the one last read or written here, under that name
// alone: only that file may be swapped out to be written over next time. Anything else there (a
// file put in its place, or one linked elsewhere too) is replaced as a whole and left alone.
bool SaveFile::holdsStoreFile() {
    struct stat held {};
    struct stat named {};
    return held_ >= 0 && calls().fstat(held_, &held) == 0 &&
           calls().lstat(path_.c_str(), &named) == 0 && S_ISREG(named.st_mode) &&
           named.st_nlink == 1 && named.st_dev == held.st_dev && named.st_ino == held.st_ino;
}

SaveFile::InPlace SaveFile::inPlace() const {
    struct stat named {};
    if (calls().lstat(path_.c_str(), &named) != 0) {
        return held_ >= 0 ? InPlace::Missing : InPlace::Held;
    }
    struct stat held {};
    if (held_ < 0 || calls().fstat(held_, &held) != 0) {
        return InPlace::Replaced;
    }
    return named.st_dev == held.st_dev && named.st_ino == held.st_ino ? InPlace::Held
                                                                      : InPlace::Replaced;
}

int SaveFile::open() {
    cancel();
    written_ = false;
    int error = injectedFailure(SaveStep::CreateFolder);
    if (error == 0) {
        error = calls().makeDirectories(FileSystem::parentOf(path_), 0700);
    }
    if (error != 0) {
        return fail(SaveStep::CreateFolder, error);
    }
    error = injectedFailure(SaveStep::CreateTemporary);
    if (error == 0) {
        error = openTemporary();
    }
    if (error != 0) {
        if (fd_ >= 0) {
            close(fd_);
            fd_ = -1;
            calls().unlink(temporary_.c_str());
        }
        return fail(SaveStep::CreateTemporary, error);
    }
    return 0;
}

// The file the last save replaced, the spare, is written over in place: its blocks are on the
// disk already, and the flush that makes the new file durable has none to allocate. Without it
// the shopper's tick took 1.75 times as long at 100,000 entries and 2.4 times at 1,000,000
// (docs/PERFORMANCE.md, "What each mechanism buys", row "writing over the spare in place").
// Only a plain file of ours with no other name is
// taken that way; anything else under the spare's name is left as it is. Opened to be read too:
// a long value passes over the pages that hold its bytes already.
int SaveFile::openTemporary() {
    SystemCalls& call = calls();
    fd_ = call.open(spare_.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0);
    struct stat info {};
    if (fd_ >= 0 && (call.fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode) || info.st_nlink != 1 ||
                     info.st_uid != geteuid() || call.setFileFlags(fd_, 0) != 0 ||
                     call.rename(spare_.c_str(), temporary_.c_str()) != 0)) {
        close(fd_);
        fd_ = -1;
    }
    if (fd_ < 0) {
        // A temporary file left by a crash is stale: we hold the store.
        if (call.unlink(temporary_.c_str()) != 0 && errno != ENOENT) {
            return errno;
        }
        fd_ =
            call.open(temporary_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    }
    if (fd_ < 0 || call.fchmod(fd_, 0600) != 0) {
        return errno;
    }
    return 0;
}

// Asks the injector about the write step at a save's first write; false, with `error`, when the
// step is to fail.
bool SaveFile::firstWrite(int& error) {
    error = 0;
    if (!written_) {
        written_ = true;
        error = injectedFailure(SaveStep::Write);
    }
    return error == 0;
}

// The room to read what the file holds into; none when memory is short, and then everything is
// written.
PageBuffer& SaveFile::comparisonRoom() {
    try {
        room_.reserveMore(kComparisonRoom);
    } catch (const std::bad_alloc&) {
        room_ = PageBuffer();
    }
    return room_;
}

// The small pieces, the end of the file at least, are written whatever the file held there: the
// file then has the time of this write even where its pages held the whole text already, so that
// what looks for changed files by their time, a backup, does not pass over it.
int SaveFile::write(const std::vector<std::string_view>& pieces) {
    int error = 0;
    if (!firstWrite(error)) {
        return fail(SaveStep::Write, error);
    }
    std::vector<std::string_view> small;
    for (std::string_view piece : pieces) {
        if (piece.size() < kCompareFrom) {
            small.push_back(piece);
            continue;
        }
        error = writeAllPieces(fd_, small);
        small.clear();
        if (error == 0) {
            PageBuffer& room = comparisonRoom();
            error = writeChanged(fd_, piece.data(), piece.size(), room.data(), room.spare());
        }
        if (error != 0) {
            return fail(SaveStep::Write, error);
        }
    }
    error = writeAllPieces(fd_, small);
    return error == 0 ? 0 : fail(SaveStep::Write, error);
}

int SaveFile::writeCompared(std::string_view bytes) {
    int error = 0;
    if (firstWrite(error)) {
        PageBuffer& room = comparisonRoom();
        error = writeChanged(fd_, bytes.data(), bytes.size(), room.data(), room.spare());
    }
    return error == 0 ? 0 : fail(SaveStep::Write, error);
}

void SaveFile::startWriteBack(std::size_t offset, std::size_t size) {
    calls().syncFileRange(fd_, static_cast<off_t>(offset), static_cast<off_t>(size),
                          SYNC_FILE_RANGE_WRITE);
}

int SaveFile::commit() {
    SystemCalls& call = calls();
    SaveStep step = SaveStep::Write;
    int error = 0;
    // A file written over in place keeps what its old text had beyond the new one's end.
    const off_t end = call.lseek(fd_, 0, SEEK_CUR);
    struct stat info {};
    if (end < 0 || call.fstat(fd_, &info) != 0 ||
        (info.st_size > end && call.ftruncate(fd_, end) != 0)) {
        error = errno;
    }
    if (error == 0) {
        step = SaveStep::SyncFile;
        error = injectedFailure(step);
        if (error == 0) {
            error = errorOf(call.fsync(fd_));
        }
    }
    bool renamed = false;
    bool exchanged = false;
    if (error == 0) {
        step = SaveStep::Rename;
        error = injectedFailure(step);
        if (error == 0) {
            // The file replaced stays, as the spare that the next save goes over; where the file
            // system cannot swap two names, it is replaced outright.
            exchanged = holdsStoreFile() && call.exchange(temporary_.c_str(), path_.c_str()) == 0;
            renamed = exchanged || call.rename(temporary_.c_str(), path_.c_str()) == 0;
            error = renamed ? 0 : errno;
        }
    }
    // The new file stays open in place of the one it replaced, whose last descriptor is closed on
    // another thread: where that file was replaced outright, its blocks go with it, which for a
    // large list takes as long as writing it, and the rename does not wait for that. It is closed
    // once the folder is flushed, since that flush would otherwise wait for the blocks to be
    // given back.
    int replaced = -1;
    if (renamed) {
        replaced = std::exchange(held_, fd_);
    } else {
        close(fd_);
    }
    fd_ = -1;
    if (error == 0) {
        step = SaveStep::SyncFolder;
        error = injectedFailure(step);
        if (error == 0) {
            const int folder = call.open(FileSystem::parentOf(path_).c_str(),
                                         O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
            error = folder < 0 ? errno : errorOf(call.fsync(folder));
            if (folder >= 0) {
                close(folder);
            }
        }
    }
    FileSystem::closeLater(replaced);
    if (exchanged && error == 0) {
        // Only a save under way leaves the temporary name taken. Should this fail, the next save
        // finds a stale temporary file and starts a new one.
        call.rename(temporary_.c_str(), spare_.c_str());
    } else if (exchanged || !renamed) {
        // Swapped but the folder not flushed: on the disk the file swapped out may still be the
        // store. Written over in place and cut short by a crash, it would be a torn store, so it
        // is never kept as the spare; the next save makes a fresh file. Not renamed at all: the
        // temporary file is only left over.
        call.unlink(temporary_.c_str());
    }
    return error == 0 ? 0 : fail(step, error);
}

void SaveFile::cancel() {
    if (fd_ >= 0) {
        close(fd_);
        fd_ = -1;
        calls().unlink(temporary_.c_str());
    }
}

int SaveFile::writeChanged(int fd, const char* data, std::size_t size, char* scratch,
                           std::size_t scratchSize) {
    constexpr std::size_t kPage = 4096;
    SystemCalls& call = calls();
    if (scratchSize == 0) {
        return writeAllPieces(fd, {std::string_view(data, size)});
    }
    const off_t start = call.lseek(fd, 0, SEEK_CUR);
    if (start < 0) {
        return errno;
    }
    // Bytes [from, to) of the data, where they go in the file.
    auto writeRun = [&](std::size_t from, std::size_t to) {
        return call.lseek(fd, start + static_cast<off_t>(from), SEEK_SET) < 0
                   ? errno
                   : writeAllPieces(fd, {std::string_view(data + from, to - from)});
    };
    for (std::size_t done = 0; done < size;) {
        const std::size_t part = std::min(size - done, scratchSize);
        const off_t partAt = start + static_cast<off_t>(done);
        iovec into{scratch, part};
        // Only what is in memory (an older kernel refuses the flag: everything is written then).
        const ssize_t got = call.preadv2(fd, &into, 1, partAt, RWF_NOWAIT);
        const std::size_t held = got > 0 ? static_cast<std::size_t>(got) : 0;
        // The part in runs of the file's pages: each run that differs is written, in one call,
        // once a page that is the same or the end of the part ends it.
        std::size_t changedFrom = part;  // where the run under way began; `part`: none
        for (std::size_t at = 0; at < part;) {
            const std::size_t pageEnd = std::min(
                part,
                at + kPage - static_cast<std::size_t>((partAt + static_cast<off_t>(at)) % kPage));
            const bool same =
                pageEnd <= held && std::memcmp(scratch + at, data + done + at, pageEnd - at) == 0;
            if (!same && changedFrom == part) {
                changedFrom = at;
            }
            if (changedFrom != part && (same || pageEnd == part)) {
                if (int error = writeRun(done + changedFrom, done + (same ? at : pageEnd));
                    error != 0) {
                    return error;
                }
                changedFrom = part;
            }
            at = pageEnd;
        }
        done += part;
    }
    return call.lseek(fd, start + static_cast<off_t>(size), SEEK_SET) < 0 ? errno : 0;
}

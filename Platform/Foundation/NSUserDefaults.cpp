#include "Platform/Foundation/NSUserDefaults.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <new>
#include <set>
#include <utility>
#include <vector>

#include "Platform/Foundation/FileSystem.h"
#include "Platform/Foundation/NSLog.h"

namespace {

std::unique_ptr<NSUserDefaults>& sharedStore() {
    static std::unique_ptr<NSUserDefaults> store;
    return store;
}

std::set<std::string, std::less<>>& expendableKeys() {
    static std::set<std::string, std::less<>> keys;
    return keys;
}

// Of the members that are not texts, the first whose key is not expendable: why the file cannot
// be read. Empty when every one of them can be kept aside alone.
std::string refusedNotText(const DefaultsJSON::NotTexts& others) {
    for (const auto& [key, other] : others) {
        if (expendableKeys().count(key) == 0) {
            return other.why;
        }
    }
    return {};
}

struct HeldLock {
    int fd = -1;
    pid_t owner = 0;
    std::string path;
};

HeldLock& heldLock() {
    static HeldLock lock;
    return lock;
}

const char* stepName(NSUserDefaults::WriteStep step) {
    switch (step) {
        case NSUserDefaults::WriteStep::CreateFolder:
            return "creating the folder";
        case NSUserDefaults::WriteStep::CreateTemporary:
            return "creating the temporary file";
        case NSUserDefaults::WriteStep::Write:
            return "writing the temporary file";
        case NSUserDefaults::WriteStep::SyncFile:
            return "flushing the temporary file";
        case NSUserDefaults::WriteStep::Rename:
            return "replacing the store";
        case NSUserDefaults::WriteStep::MoveAside:
            return "moving the unreadable file aside";
        case NSUserDefaults::WriteStep::KeepAside:
            return "keeping a copy aside";
        case NSUserDefaults::WriteStep::SyncFolder:
            return "flushing the folder";
    }
    return "writing";
}

void logWriteFailure(const std::string& path, NSUserDefaults::WriteStep step, int error) {
    NSLog(
        "The defaults could not be written to %s: %s failed (%s); the previous file is kept and "
        "the next synchronize tries again",
        path.c_str(), stepName(step), FileSystem::errorText(error).c_str());
}

// The system's words for an error as they read after "Not saved: ": "No space left on device"
// becomes "no space left on device"; a word in capitals stays as it is.
std::string reasonText(int error) {
    std::string text = FileSystem::errorText(error);
    if (text.size() > 1 && std::isupper(static_cast<unsigned char>(text[0])) &&
        std::islower(static_cast<unsigned char>(text[1]))) {
        text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    }
    return text;
}

std::string utcStamp() {
    time_t now = time(nullptr);
    tm utc{};
    gmtime_r(&now, &utc);
    char text[32];
    strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &utc);
    return text;
}

}  // namespace

NSUserDefaults& NSUserDefaults::standardUserDefaults() {
    auto& store = sharedStore();
    if (!store) {
        store = std::make_unique<NSUserDefaults>(storePath());
    }
    return *store;
}

void NSUserDefaults::resetStandardUserDefaults() {
    sharedStore().reset();
}

void NSUserDefaults::setFailureInjector(FailureInjector injector) {
    SaveFile::setFailureInjector(std::move(injector));
}

std::string NSUserDefaults::storePath() {
    return FileSystem::storePath();
}

NSUserDefaults::NSUserDefaults(std::string path) : path_(std::move(path)), save_(path_) {}

NSUserDefaults::~NSUserDefaults() = default;

namespace {

// Room kept after a value read from the file, for its next version (which the escaping writer
// asks six times a piece's worth beyond what it has written).
constexpr size_t kValueSlack = size_t{256} * 1024;

// Reads the file at `path` whole into `text`, in one buffer that nothing copies again. With
// `keep`, a file read whole stays open there instead of being closed.
NSUserDefaults::ReadResult readStoreFile(const std::string& path, PageBuffer& text,
                                         std::string& why, int* keep = nullptr) {
    using ReadResult = NSUserDefaults::ReadResult;
    // Without blocking: a FIFO put in the file's place must not hold the start up.
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ENOENT) {
            return ReadResult::Missing;
        }
        why = FileSystem::errorText(errno);
        return ReadResult::Unreadable;
    }
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        // A folder, a FIFO, a device (a link to /dev/zero would never end).
        close(fd);
        why = "it is not a regular file";
        return ReadResult::Unreadable;
    }
    // What the file says it holds is read whole, with one byte more, so that the read that finds
    // its end needs no more room: its pages are made ready at once. The buffer is kept for the
    // file's largest value, whose next version is written into it: room beyond the file (address
    // space only) lets it grow a little without the buffer being moved.
    const size_t room = static_cast<size_t>(std::max<off_t>(info.st_size, 0)) + 1;
    int error = 0;
    try {
        preparePages(text.reserveMore(room + room / 8 + kValueSlack), room);
        for (;;) {
            // A file that grew while it was read gets more room, the buffer doubling.
            char* const at = text.reserveMore(1);
            const ssize_t n = read(fd, at, text.spare());
            if (n < 0) {
                if (errno == EINTR) {
                    continue;
                }
                error = errno;
                break;
            }
            if (n == 0) {
                break;
            }
            text.grow(static_cast<size_t>(n));
        }
    } catch (const std::bad_alloc&) {
        error = ENOMEM;
    }
    if (error != 0) {
        close(fd);
        why = FileSystem::errorText(error);
        return ReadResult::Unreadable;
    }
    if (keep != nullptr) {
        *keep = fd;
    } else {
        close(fd);
    }
    return ReadResult::Read;
}

}  // namespace

NSUserDefaults::ReadResult NSUserDefaults::readWithoutChanging(const std::string& path,
                                                               DefaultsJSON::Object& values,
                                                               std::string& why) {
    values.clear();
    PageBuffer text;
    const ReadResult read = readStoreFile(path, text, why);
    if (read != ReadResult::Read) {
        return read;
    }
    DefaultsJSON::NotTexts others;
    std::string refused = DefaultsJSON::decode(text.view(), values, &others);
    if (refused.empty()) {
        refused = refusedNotText(others);
    }
    if (!refused.empty()) {
        values.clear();
        why = refused;
        return ReadResult::Unreadable;
    }
    return ReadResult::Read;
}

bool NSUserDefaults::declareExpendableKey(std::string_view key) {
    expendableKeys().emplace(key);
    return true;
}

void NSUserDefaults::load() {
    if (loaded_) {
        return;
    }
    loaded_ = true;
    if (path_.empty()) {
        NSLog("There is no home folder: the defaults are kept in memory only");
        return;
    }
    std::string why;
    PageBuffer text;
    int held = -1;
    ReadResult read = readStoreFile(path_, text, why, &held);
    if (read == ReadResult::Missing && mayBeDelivered()) {
        read = awaitDelivery(text, why, held);
    }
    save_.hold(held);
    if (read == ReadResult::Missing) {
        return;
    }
    if (read == ReadResult::Unreadable) {
        moveAside(why);
        return;
    }
    if (std::string refused = takeValues(text); !refused.empty()) {
        moveAside(refused);
    }
}

// A store that a sync engine carries (Syncthing marks its folders with ".stfolder"), or one written
// here before (its spare is beside it), is missing for a moment while a new version takes its
// place: a delivery removes the old file before it renames the new one in.
bool NSUserDefaults::mayBeDelivered() const {
    struct stat info {};
    return lstat((FileSystem::parentOf(path_) + "/.stfolder").c_str(), &info) == 0 ||
           lstat((path_ + ".spare").c_str(), &info) == 0;
}

// Waits out a delivery's gap rather than taking a list that is on its way for none. The gaps seen
// last a millisecond or two; half a second leaves room for a machine under load.
NSUserDefaults::ReadResult NSUserDefaults::awaitDelivery(PageBuffer& text, std::string& why,
                                                         int& held) {
    constexpr int kTries = 250;
    constexpr useconds_t kPause = 2000;
    ReadResult read = ReadResult::Missing;
    for (int i = 0; i < kTries && read == ReadResult::Missing; ++i) {
        usleep(kPause);
        read = readStoreFile(path_, text, why, &held);
    }
    return read;
}

std::string NSUserDefaults::takeValues(PageBuffer& text) {
    std::vector<DefaultsJSON::EscapedMember> members;
    if (DefaultsJSON::readCanonical(text.view(), members)) {
        // The file as this store writes it: the values are kept as they are spelled. The largest
        // moves to the front of the buffer it was read into and keeps it, so that a file that is
        // mostly one list is held once; the others are copied out first.
        std::map<std::string_view, size_t> last;  // a repeated key: its last value counts
        for (size_t i = 0; i < members.size(); ++i) {
            last[members[i].key] = i;
        }
        size_t largest = members.size();
        for (const auto& [key, index] : last) {
            if (largest == members.size() ||
                members[index].value.size() > members[largest].value.size()) {
                largest = index;
            }
        }
        for (const auto& [key, index] : last) {
            if (index != largest) {
                PageBuffer value;
                value.append(members[index].value);
                values_.insert_or_assign(std::string(key), std::move(value));
            }
        }
        if (largest != members.size()) {
            const std::string_view value = members[largest].value;
            std::memmove(text.data(), value.data(), value.size());
            // What followed the value is given back only when it is a lot: the pages after the
            // value take its next version.
            if (text.size() - value.size() > value.size() / 4 + kValueSlack) {
                text.truncate(value.size());
            } else {
                text.shorten(value.size());
            }
            values_.insert_or_assign(members[largest].key, std::move(text));
        }
        return {};
    }
    DefaultsJSON::Object plain;
    DefaultsJSON::NotTexts others;
    std::string refused = DefaultsJSON::decode(text.view(), plain, &others);
    if (refused.empty()) {
        refused = refusedNotText(others);
    }
    if (!refused.empty()) {
        return refused;
    }
    // An expendable value that is not a text is kept aside alone; should that fail, the file as a
    // whole is, so that nothing of it is ever lost.
    for (const auto& [key, other] : others) {
        if (!keepAside(key, other.json, other.why)) {
            return other.why;
        }
    }
    for (auto& [key, value] : plain) {
        PageBuffer escaped;
        DefaultsJSON::appendEscaped(escaped, value);
        values_.insert_or_assign(key, std::move(escaped));
    }
    if (!others.empty()) {
        // The file still holds what was kept aside: it is written without it.
        dirty_ = true;
        synchronize();
    }
    return {};
}

SaveFile::InPlace NSUserDefaults::fileInPlace(double waitIfMissing) {
    load();
    SaveFile::InPlace now = save_.inPlace();
    constexpr useconds_t kPause = 2000;
    const auto pauses = static_cast<long>(waitIfMissing * 1e6 / kPause);
    for (long i = 0; now == SaveFile::InPlace::Missing && i < pauses; ++i) {
        usleep(kPause);
        now = save_.inPlace();
    }
    return now;
}

NSUserDefaults::ReadResult NSUserDefaults::reloadFromDisk(std::string& why) {
    load();
    if (path_.empty()) {
        return ReadResult::Missing;
    }
    PageBuffer text;
    int held = -1;
    const ReadResult read = readStoreFile(path_, text, why, &held);
    if (read != ReadResult::Read) {
        return read;
    }
    // Whatever was begun ahead was begun on the copy that is about to be replaced.
    if (ahead_ && ahead_->begun()) {
        ahead_->discard();
    }
    std::map<std::string, PageBuffer, std::less<>> previous = std::move(values_);
    values_.clear();
    const bool wasDirty = std::exchange(dirty_, false);
    if (std::string refused = takeValues(text); !refused.empty()) {
        close(held);
        values_ = std::move(previous);
        dirty_ = wasDirty;
        why = refused;
        return ReadResult::Unreadable;
    }
    save_.hold(held);
    return ReadResult::Read;
}

bool NSUserDefaults::keepValueAside(std::string_view key, const std::string& reason) {
    load();
    changing(key);
    auto found = values_.find(key);
    if (found == values_.end()) {
        return true;
    }
    const std::string name(key);
    if (path_.empty()) {
        NSLog("The value under %s cannot be read (%s); it is let go", name.c_str(), reason.c_str());
        values_.erase(found);
        return true;
    }
    if (!keepAside(name, DefaultsJSON::unescape(found->second.view()), reason)) {
        return false;
    }
    values_.erase(found);
    dirty_ = true;
    synchronize();
    return true;
}

// Copies `bytes`, the value under `key`, durably to "<store>.<key>.unreadable-<UTC time>" beside
// the store (mode 0600) and says so in the log; false, logged too, when the copy could not be
// made.
bool NSUserDefaults::keepAside(const std::string& key, std::string_view bytes,
                               const std::string& reason) {
    std::string aside;
    if (const int error = writeAside(key + ".unreadable", bytes, aside); error != 0) {
        NSLog(
            "The value under %s in %s cannot be read (%s) and could not be kept aside in %s "
            "(%s); it stays in the store",
            key.c_str(), path_.c_str(), reason.c_str(), aside.c_str(),
            FileSystem::errorText(error).c_str());
        return false;
    }
    NSLog("The value under %s in %s cannot be read (%s); it was kept aside in %s", key.c_str(),
          path_.c_str(), reason.c_str(), aside.c_str());
    return true;
}

// Writes `bytes`, durably, to a new file "<store>.<name>-<UTC time>" beside the store (mode 0600),
// whose path goes to `aside`; a number follows the time when a file of that name is there
// already. Returns 0, or the errno value of the step that failed, with no file left behind.
int NSUserDefaults::writeAside(const std::string& name, std::string_view bytes,
                               std::string& aside) const {
    const std::string base = path_ + "." + name + "-" + utcStamp();
    aside = base;
    if (const int injected = SaveFile::injectedFailure(WriteStep::KeepAside); injected != 0) {
        return injected;
    }
    int fd = -1;
    for (int attempt = 2; attempt < 1000; ++attempt) {
        fd = open(aside.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd >= 0 || errno != EEXIST) {
            break;
        }
        aside = base + "-" + std::to_string(attempt);
    }
    int error = fd < 0 ? errno : 0;
    if (error == 0) {
        error = FileSystem::writeAll(fd, bytes.data(), bytes.size());
    }
    if (error == 0 && fsync(fd) != 0) {
        error = errno;
    }
    if (fd >= 0 && close(fd) != 0 && error == 0) {
        error = errno;
    }
    if (error != 0) {
        if (fd >= 0) {
            unlink(aside.c_str());
        }
        return error;
    }
    FileSystem::syncDirectory(FileSystem::parentOf(path_));
    return 0;
}

void NSUserDefaults::keepAsideBeforeWriting(std::string name, std::string text, std::string what) {
    pendingAside_ = PendingAside{std::move(name), std::move(text), std::move(what)};
}

// The text that the write about to be made would drop goes to a file of its own first; while it
// cannot, nothing is written, and the file keeps it.
bool NSUserDefaults::keepPendingAside() {
    std::string aside;
    if (const int error = writeAside(pendingAside_->name, pendingAside_->text, aside); error != 0) {
        NSLog("Could not keep aside in %s (%s): %s; %s is not written until it can", aside.c_str(),
              FileSystem::errorText(error).c_str(), pendingAside_->what.c_str(), path_.c_str());
        failureReason_ =
            pendingAside_->what + " could not be kept aside (" + reasonText(error) + ")";
        return false;
    }
    NSLog("Kept aside in %s before %s is written again: %s", aside.c_str(), path_.c_str(),
          pendingAside_->what.c_str());
    keptAside_ = KeptAside{aside, pendingAside_->what};
    pendingAside_.reset();
    return true;
}

bool NSUserDefaults::moveAside(const std::string& reason) {
    const std::string base = path_ + ".unreadable-" + utcStamp();
    std::string aside = base;
    int error = 0;
    for (int attempt = 2; attempt < 1000; ++attempt) {
        error = SaveFile::injectedFailure(WriteStep::MoveAside);
        if (error == 0) {
            error = FileSystem::renameNoReplace(path_, aside);
        }
        if (error != EEXIST) {
            break;
        }
        aside = base + "-" + std::to_string(attempt);
    }
    if (error == ENOENT) {
        // Gone since it was found unreadable: nothing is left to protect.
        unreadableInPlace_ = false;
        return true;
    }
    if (error != 0) {
        unreadableInPlace_ = true;
        unreadableReason_ = reason;
        failureReason_ =
            "the unreadable store could not be moved aside (" + reasonText(error) + ")";
        NSLog(
            "The defaults file %s cannot be read (%s) and could not be moved aside to %s (%s); "
            "it will not be overwritten",
            path_.c_str(), reason.c_str(), aside.c_str(), FileSystem::errorText(error).c_str());
        return false;
    }
    unreadableInPlace_ = false;
    movedAside_ = aside;
    FileSystem::syncDirectory(FileSystem::parentOf(path_));
    NSLog(
        "The defaults file %s cannot be read (%s); it was moved to %s and the defaults start "
        "empty",
        path_.c_str(), reason.c_str(), aside.c_str());
    return true;
}

std::optional<std::string> NSUserDefaults::objectForKey(std::string_view key) {
    load();
    auto found = values_.find(key);
    if (found == values_.end()) {
        return std::nullopt;
    }
    return DefaultsJSON::unescape(found->second.view());
}

bool NSUserDefaults::hasObjectForKey(std::string_view key) {
    load();
    return values_.find(key) != values_.end();
}

bool NSUserDefaults::objectForKeyInPieces(std::string_view key,
                                          const DefaultsJSON::PieceSink& sink) {
    load();
    auto found = values_.find(key);
    if (found == values_.end()) {
        return false;
    }
    DefaultsJSON::unescapePieces(found->second.view(), sink);
    return true;
}

std::optional<NSUserDefaults::TextCounts> NSUserDefaults::countLineFeedsAndTabs(
    std::string_view key) {
    load();
    auto found = values_.find(key);
    if (found == values_.end()) {
        return std::nullopt;
    }
    const DefaultsJSON::LineFeedsAndTabs counts =
        DefaultsJSON::countLineFeedsAndTabs(found->second.view());
    return TextCounts{found->second.size(), counts.lineFeeds, counts.tabs};
}

namespace {

// Writes above this size may be written ahead; a smaller value is written at once.
constexpr size_t kWriteAheadFrom = size_t{64} * 1024;

using Values = std::map<std::string, PageBuffer, std::less<>>;

// The file as pieces: for each member its punctuation, key (escaped into `keys`), punctuation
// and value as kept (see valuePiece); then the end.
std::vector<std::string_view> filePieces(const Values& values, std::vector<std::string>& keys) {
    keys.clear();
    keys.reserve(values.size());
    for (const auto& [key, value] : values) {
        DefaultsJSON::appendEscaped(keys.emplace_back(), key);
    }
    std::vector<std::string_view> pieces;
    pieces.reserve(values.size() * 4 + 1);
    size_t i = 0;
    for (const auto& [key, value] : values) {
        pieces.emplace_back(i == 0 ? "{\"" : "\",\"");
        pieces.emplace_back(keys[i]);
        pieces.emplace_back("\":\"");
        pieces.emplace_back(value.view());
        ++i;
    }
    pieces.emplace_back(values.empty() ? "{}" : "\"}");
    return pieces;
}

// Which of filePieces is the value under `key`, a key the store holds.
size_t valuePiece(const Values& values, std::string_view key) {
    return 4 * static_cast<size_t>(std::distance(values.begin(), values.find(key))) + 3;
}

std::string cleanKey(std::string_view key) {
    return DefaultsJSON::isValidUTF8(key) ? std::string(key)
                                          : DefaultsJSON::replaceInvalidUTF8(key);
}

}  // namespace

void NSUserDefaults::setObjectForKey(std::string value, std::string_view key) {
    setObjectForKeyInPieces(key, [&](const DefaultsJSON::PieceSink& sink) { sink(value); });
}

void NSUserDefaults::setObjectForKeyInPieces(
    std::string_view key, const std::function<void(const DefaultsJSON::PieceSink&)>& produce,
    const DefaultsJSON::PieceSink& seen, bool synchronizeNext) {
    load();
    changing(key);
    // The old value's pages take the new one: a large value is rewritten in place rather than
    // held twice.
    auto found = values_.find(key);
    if (found == values_.end()) {
        found = values_.emplace(cleanKey(key), PageBuffer()).first;
    }
    PageBuffer& value = found->second;
    value.clear();
    DefaultsJSON::EscapingWriter writer(value, &seen);
    // A value that proves large is escaped and written out on the other thread as it comes; from
    // then on the value's buffer is that thread's until the value ends.
    const bool mayWriteAhead = synchronizeNext && !path_.empty() && !unreadableInPlace_ &&
                               !pendingAside_ && !(ahead_ && ahead_->begun()) &&
                               WriteAhead::worthwhile();
    bool writingAhead = false;
    const DefaultsJSON::PieceSink handOver = [&](std::string_view kept) { ahead_->add(kept); };
    try {
        produce([&](std::string_view piece) {
            if (mayWriteAhead && !writingAhead && value.size() + piece.size() >= kWriteAheadFrom) {
                writingAhead = beginWriteAhead(found->first, value);
                if (writingAhead) {
                    writer.escapeElsewhere(&handOver);
                }
            }
            writer.add(piece);
        });
        writer.finish();
    } catch (...) {
        if (writingAhead) {
            ahead_->discard();  // a value cut short is no file's
        }
        throw;
    }
    if (writingAhead) {
        ahead_->end();
    }
    dirty_ = true;
}

void NSUserDefaults::changing(std::string_view key) {
    if (ahead_ && ahead_->begun() && !(aheadKey_ < cleanKey(key))) {
        ahead_->discard();
    }
}

bool NSUserDefaults::beginWriteAhead(const std::string& key, PageBuffer& value) {
    if (!ahead_) {
        ahead_ = std::make_unique<WriteAhead>();
    }
    // What the file holds before the value: the members before it, and its own key.
    std::vector<std::string> keys;
    const std::vector<std::string_view> pieces = filePieces(values_, keys);
    std::string head;
    const size_t headPieces = valuePiece(values_, key);
    for (size_t i = 0; i < headPieces; ++i) {
        head += pieces[i];
    }
    // The file is made here: the other thread has enough to do once the value comes. Should
    // anything fail, synchronize writes the file afresh, and says what goes wrong then.
    if (save_.open() != 0) {
        return false;
    }
    if (!ahead_->begin(save_, std::move(head), value)) {
        save_.cancel();
        return false;
    }
    aheadKey_ = key;
    return true;
}

bool NSUserDefaults::synchronize() {
    load();
    if (unreadableInPlace_ && !moveAside(unreadableReason_)) {
        return false;
    }
    if (!dirty_) {
        failureReason_.clear();
        return true;
    }
    if (path_.empty()) {
        NSLog("The defaults cannot be written: there is no home folder");
        failureReason_ = "there is no home folder";
        return false;
    }
    if (pendingAside_ && !keepPendingAside()) {
        return false;
    }
    if (!(ahead_ && ahead_->begun() ? writeAheadFinished() : write())) {
        return false;
    }
    dirty_ = false;
    failureReason_.clear();
    return true;
}

// The file begun ahead gets the members after its value and is made the store as write() makes
// one. Where it could not be written, the file is written afresh instead.
bool NSUserDefaults::writeAheadFinished() {
    if (ahead_->take() != 0) {
        save_.cancel();
        return write();
    }
    std::vector<std::string> keys;
    const std::vector<std::string_view> pieces = filePieces(values_, keys);
    const auto afterValue =
        pieces.begin() + static_cast<std::ptrdiff_t>(valuePiece(values_, aheadKey_) + 1);
    return saved(save_.write(std::vector<std::string_view>(afterValue, pieces.end())));
}

// The values are kept as the file spells them: only the keys and the punctuation around them are
// put together here, and everything goes out in one gathered write.
bool NSUserDefaults::write() {
    int error = save_.open();
    if (error == 0) {
        std::vector<std::string> keys;
        error = save_.write(filePieces(values_, keys));
    }
    return saved(error);
}

// Ends the save under way: commits it when everything is written (`error` 0), drops it
// otherwise; says in the log and in failureReason() which step failed, and why.
bool NSUserDefaults::saved(int error) {
    if (error == 0) {
        error = save_.commit();
    } else {
        save_.cancel();
    }
    if (error != 0) {
        logWriteFailure(path_, save_.failedStep(), error);
        failureReason_ = reasonText(error);
        return false;
    }
    return true;
}

std::string NSUserDefaults::lockPath(const std::string& store) {
    const std::string log = FileSystem::logPath();
    if (store.empty() || log.empty()) {
        return {};
    }
    // FNV-1a: the same path gives the same name in every version.
    uint64_t hash = 0xcbf29ce484222325ULL;
    for (const char c : store) {
        hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3ULL;
    }
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    const std::size_t slash = store.rfind('/');
    const std::string name = slash == std::string::npos ? store : store.substr(slash + 1);
    return FileSystem::parentOf(log) + "/" + name + "." + hex + ".lock";
}

NSUserDefaults::LockResult NSUserDefaults::lockStore(std::string* reason) {
    if (reason != nullptr) {
        reason->clear();
    }
    const std::string store = storePath();
    auto fail = [&](LockResult result, const std::string& why) {
        if (result == LockResult::Failed) {
            NSLog("The store is not locked: %s", why.c_str());
        }
        if (reason != nullptr) {
            *reason = why;
        }
        return result;
    };
    const std::string lock = lockPath(store);
    if (lock.empty()) {
        return fail(LockResult::Failed, "there is no home folder for the store");
    }
    HeldLock& held = heldLock();
    if (held.fd >= 0) {
        if (held.owner == getpid() && held.path == store) {
            return LockResult::Locked;
        }
        // Another store, or a descriptor inherited through fork(): the lock it carries is not
        // this process's to keep.
        if (held.owner == getpid()) {
            flock(held.fd, LOCK_UN);
        }
        close(held.fd);
        held = HeldLock{};
    }
    auto cannot = [&](const std::string& why) {
        return fail(LockResult::Failed, "the lock " + lock + " cannot be taken: " + why);
    };
    if (int made = FileSystem::makeDirectories(FileSystem::parentOf(lock), 0700); made != 0) {
        return cannot("its folder cannot be made (" + reasonText(made) + ")");
    }
    // Only a plain file of our own: a link planted there could point anywhere, and a lock on a
    // folder or a FIFO is no promise that the next start will take the same one.
    int fd =
        open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK, 0600);
    if (fd < 0) {
        const int why = errno;
        return cannot(why == ELOOP ? std::string("it is a symbolic link") : reasonText(why));
    }
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return cannot("it is not a plain file");
    }
    while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int why = errno;
        if (why == EINTR) {
            continue;
        }
        close(fd);
        if (why == EWOULDBLOCK) {
            return fail(LockResult::AlreadyRunning, "already running (store: " + store + ")");
        }
        return cannot(reasonText(why));
    }
    held.fd = fd;
    held.owner = getpid();
    held.path = store;
    return LockResult::Locked;
}

void NSUserDefaults::unlockStore() {
    HeldLock& held = heldLock();
    if (held.fd >= 0) {
        if (held.owner == getpid()) {
            flock(held.fd, LOCK_UN);
        }
        close(held.fd);
    }
    held = HeldLock{};
}

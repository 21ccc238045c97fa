#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Platform/Foundation/DefaultsJSON.h"
#include "Platform/Foundation/SaveFile.h"
#include "Platform/Foundation/WriteAhead.h"

// The user-defaults store: texts under keys, kept in one JSON object in
// ${XDG_DATA_HOME:-$HOME/.local/share}/cestovo/defaults.json and read once, when first needed.
// setObjectForKey changes the copy in memory; synchronize makes the file say exactly that copy,
// durably (temporary file, fsync, rename, fsync of the folder), so that a crash at any moment
// leaves the old file or the new one. A file that cannot be read is moved aside, never
// overwritten. Failures are logged (NSLog), never thrown.
class NSUserDefaults {
  public:
    // The application's shared store. Fetch it each time it is needed rather than keeping the
    // reference: resetStandardUserDefaults() replaces it.
    static NSUserDefaults& standardUserDefaults();

    // A store on the given file, read when first needed. The shared store is one of these.
    explicit NSUserDefaults(std::string path);
    ~NSUserDefaults();
    NSUserDefaults(const NSUserDefaults&) = delete;
    NSUserDefaults& operator=(const NSUserDefaults&) = delete;

    // The text under `key`, or nothing when the key has never been written.
    std::optional<std::string> objectForKey(std::string_view key);
    // Whether `key` has ever been written; nothing is copied.
    bool hasObjectForKey(std::string_view key);
    // Hands the text under `key` to `sink` in pieces (a large text is never copied whole); false,
    // with nothing handed over, when the key has never been written. The pieces are cut anywhere,
    // even inside a character; the empty text hands over none.
    bool objectForKeyInPieces(std::string_view key, const DefaultsJSON::PieceSink& sink);
    // How many line feeds and tabs the text under `key` holds, counted as it is kept, without a
    // copy; nothing when the key has never been written. `bytes` is 0 for the empty text only.
    struct TextCounts {
        std::size_t bytes = 0;  // as kept, escaped
        std::size_t lineFeeds = 0;
        std::size_t tabs = 0;
    };
    std::optional<TextCounts> countLineFeedsAndTabs(std::string_view key);
    // Replaces the text under `key` in memory. Bytes that are not UTF-8 become U+FFFD, so that what
    // is kept is exactly what the file will say.
    void setObjectForKey(std::string value, std::string_view key);
    // The same, for a text that `produce` hands to the sink it is given, in pieces cut anywhere:
    // each is kept as the file will say it as it comes, so no whole copy of the text is made.
    // `seen`, when set, receives the text as kept (bytes that are not UTF-8 replaced), in pieces.
    // With `synchronizeNext`, the caller says that synchronize comes next: the store may then
    // write the file while a large value comes, on a thread of its own. Keys set in between are
    // still written; one that the file holds before this one undoes what was written ahead.
    void setObjectForKeyInPieces(std::string_view key,
                                 const std::function<void(const DefaultsJSON::PieceSink&)>& produce,
                                 const DefaultsJSON::PieceSink& seen = {},
                                 bool synchronizeNext = false);
    // Writes the copy in memory to the file. Returns false (and logs why) when it could not; the
    // old file and the copy in memory are then both kept, and the next call tries again.
    bool synchronize();
    // Why the last synchronize returned false, as the system words it, in lower case ("no space
    // left on device"), for the user to read after "Not saved: "; empty once one succeeds.
    const std::string& failureReason() const { return failureReason_; }
    // Whether the copy in memory holds a change that the file does not (set, not yet written).
    bool hasUnsavedChanges() const { return dirty_; }

    const std::string& path() const { return path_; }

    // For a value that the application cannot make sense of although the file as a whole reads
    // well: the value is copied, durably, to "<store>.<key>.unreadable-<UTC time>" beside the
    // store (mode 0600), then taken out of the store, which is synchronized. A line in the log
    // says why and where the copy went. Returns false, keeping the value in place, when the copy
    // could not be made (that is logged too).
    bool keepValueAside(std::string_view key, const std::string& reason);

    // For text that the next write of the file would drop although it is someone's (lines of a
    // value that the application cannot read, say): before a synchronize next writes the file, it
    // copies `text`, durably, to "<store>.<name>-<UTC time>" beside the store (mode 0600) and says
    // where in the log. Should the copy fail, that synchronize writes nothing, so that the file
    // still holds the text, and fails: failureReason() says "<what> could not be kept aside
    // (<why>)". The next synchronize tries again. A later call replaces the text.
    void keepAsideBeforeWriting(std::string name, std::string text, std::string what);
    // Whether such a text waits for the next write.
    bool keepsTextAsideBeforeWriting() const { return pendingAside_.has_value(); }
    // Where that text went, once a synchronize has kept it aside, and its `what`; handed over
    // once, so that it is said once.
    struct KeptAside {
        std::string path;
        std::string what;
    };
    std::optional<KeptAside> takeKeptAside() { return std::exchange(keptAside_, {}); }
    // Where the file that could not be read was moved when this store first read it; handed over
    // once. Empty when nothing was moved.
    std::string takeMovedAside() { return std::exchange(movedAside_, {}); }

    // Declares `key` a value that the application can do without: should a file hold anything
    // but a text under it, that value alone is kept aside, as keepValueAside keeps a value, and
    // the rest of the file is read; any other key's value that is not a text makes the whole
    // file unreadable. For every store of the process; declared before a store is read (from a
    // static initializer). Returns true.
    static bool declareExpendableKey(std::string_view key);

    // For a reader that must change nothing (`cestovo --print`): reads the file at `path` as it
    // is now, without the lock, without moving anything aside and without writing. Missing: no
    // file (an empty store). Unreadable: `why` says what is wrong with it.
    enum class ReadResult { Read, Missing, Unreadable };
    static ReadResult readWithoutChanging(const std::string& path, DefaultsJSON::Object& values,
                                          std::string& why);

    // For a store whose folder another program writes to as well (a sync engine carrying it
    // between devices). What stands in the file's place now, next to the file this store last read
    // or wrote: the same one, another one, or none where one stood. With `waitIfMissing`, a file
    // that is missing is waited for that many seconds: a delivery removes the old file a moment
    // before it renames the new one in.
    SaveFile::InPlace fileInPlace(double waitIfMissing = 0);
    // Reads the file in the store's place afresh, and makes what it says the copy in memory: any
    // change not yet written is dropped, so the caller takes what it needs first. A file that is
    // missing or cannot be read changes nothing here and is left where it is (`why` says what is
    // wrong with it): it is another program's, and may be put right by its next write.
    ReadResult reloadFromDisk(std::string& why);

    // Where the shared store lives, from the environment as it is now. Empty without a home.
    static std::string storePath();

    // One application per store: an exclusive lock on lockPath(), held to the end of the
    // process. Take it before anything reads the store. Nothing here prints or ends the process:
    // the caller decides what each result means for its start.
    enum class LockResult {
        Locked,          // this process owns the store (`reason` is empty)
        AlreadyRunning,  // another process holds it: `reason` is "already running (store: PATH)"
        Failed,          // the lock could not be taken (no home, a folder where the lock goes, a
                         // symbolic link, no permission): `reason` says why, naming the lock
                         // file, and the log has a line saying so
    };
    static LockResult lockStore(std::string* reason = nullptr);
    // Where the lock of the store at `store` lives: in the state folder beside the log, never in
    // the store's folder, which a sync engine may carry to another machine, lock and all. Named
    // after the store's path ("defaults.json.<hash of the path>.lock"), so that each store has
    // its own. Empty without a home.
    static std::string lockPath(const std::string& store);
    // Gives the lock up (tests; the application keeps it to its end).
    static void unlockStore();

    // Tests: forget the shared store, so that the next standardUserDefaults() reads the
    // environment and the file afresh.
    static void resetStandardUserDefaults();

    // Tests: the steps of a synchronize (and of moving an unreadable file aside), and a hook that
    // can make any of them fail with the errno value it returns (0 lets the step run). Each
    // system call of a synchronize can be made to fail too: SaveFile::systemCalls().
    using WriteStep = SaveStep;
    using FailureInjector = SaveFile::FailureInjector;
    static void setFailureInjector(FailureInjector injector);

  private:
    void load();
    // Takes the values of a file read whole into `text`; what makes it unreadable, or nothing.
    std::string takeValues(PageBuffer& text);
    bool mayBeDelivered() const;
    ReadResult awaitDelivery(PageBuffer& text, std::string& why, int& held);
    bool moveAside(const std::string& reason);
    bool keepAside(const std::string& key, std::string_view bytes, const std::string& reason);
    int writeAside(const std::string& name, std::string_view bytes, std::string& aside) const;
    bool keepPendingAside();
    bool write();
    bool writeAheadFinished();
    bool saved(int error);
    bool beginWriteAhead(const std::string& key, PageBuffer& value);
    // Before `key` changes: a file written ahead that holds `key` before the end of its value no
    // longer says what the store holds, and goes.
    void changing(std::string_view key);

    std::string path_;
    // Each value in its escaped form, as the file spells it: writing copies it as it is.
    std::map<std::string, PageBuffer, std::less<>> values_;
    bool loaded_ = false;
    bool dirty_ = false;
    // Set while an unreadable file could not be moved aside: nothing may replace it.
    bool unreadableInPlace_ = false;
    std::string unreadableReason_;
    // See keepAsideBeforeWriting(), takeKeptAside() and takeMovedAside().
    struct PendingAside {
        std::string name;
        std::string text;
        std::string what;
    };
    std::optional<PendingAside> pendingAside_;
    std::optional<KeptAside> keptAside_;
    std::string movedAside_;
    // See failureReason().
    std::string failureReason_;
    // The durable save of the file, which keeps the file last read or written open.
    SaveFile save_;
    // The next file, begun while the value under aheadKey_ came (see setObjectForKeyInPieces).
    std::unique_ptr<WriteAhead> ahead_;
    std::string aheadKey_;
};

#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "Platform/Foundation/PageBuffer.h"
#include "Platform/Foundation/SaveFile.h"

// The store's next file, written while its large value is still coming. The caller opens the
// save and produces the value's text; a thread of its own writes what the file holds before the
// value, then escapes the value's pieces, handed over as kept (plain text), into the value's
// buffer and writes them out through the save as they come. So when the value ends most of the
// file is written, and each thread has done about half of the work.
//
// One value at a time: begin, add its pieces, end; then take the save back, or discard it. The
// value's buffer and the save belong to the other thread from begin to end. The thread stays for
// the next value and ends with the object.
class WriteAhead {
  public:
    WriteAhead() = default;
    ~WriteAhead();
    WriteAhead(const WriteAhead&) = delete;
    WriteAhead& operator=(const WriteAhead&) = delete;

    // Whether this process may run on two processors at once: on one, writing ahead would only
    // take turns with the caller.
    static bool worthwhile();

    // Writes through `save`, open, `head`, then the bytes already in `value`, then the rest of
    // the value as it comes. False, with nothing begun, when no thread could be started.
    bool begin(SaveFile& save, std::string head, PageBuffer& value);
    // The next piece of the value as kept; it is copied.
    void add(std::string_view kept);
    // Returns once every piece is escaped into the value and written out (or could not be).
    void end();

    bool begun() const { return begun_; }
    // After end: 0 when the save holds everything up to the end of the value, or the errno
    // value of the write that failed. Either way the write ahead is over and the save, still
    // open, is the caller's again.
    int take();
    // Ends the value if need be, then drops the save (SaveFile::cancel); nothing when none is
    // begun.
    void discard();

  private:
    // Pieces handed over and not yet escaped, at most: when the disk holds the thread up, the
    // caller waits rather than the pieces piling up in memory.
    static constexpr std::size_t kSlots = 16;

    // Waits until `done`, asleep on `wakeUp`, with `asleep` set so that whoever makes `done`
    // true knows to wake it.
    template <typename Done>
    void waitFor(Done done, std::condition_variable& wakeUp, std::atomic<bool>& asleep);
    void wake(std::condition_variable& wakeUp, const std::atomic<bool>& asleep);

    void run();
    void writeValue();
    void writeOut(bool all);

    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable threadWakeUp_;
    std::condition_variable callerWakeUp_;
    std::atomic<bool> threadAsleep_ = false;
    std::atomic<bool> callerAsleep_ = false;
    bool started_ = false;   // a value to write, not yet taken up by the thread (under mutex_)
    bool stopping_ = false;  // under mutex_

    // One caller hands pieces over, one thread takes them: each count only grows, and the piece
    // numbered n is in slot n % kSlots.
    std::array<std::string, kSlots> slots_;
    std::atomic<std::size_t> handedOver_ = 0;
    std::atomic<std::size_t> taken_ = 0;
    std::atomic<bool> ended_ = false;    // the value's last piece has been handed over
    std::atomic<bool> written_ = false;  // the thread is done with the value

    // The caller's, except from begin to end, when the thread's.
    bool begun_ = false;
    SaveFile* save_ = nullptr;
    std::string head_;
    PageBuffer* value_ = nullptr;
    std::size_t writtenUpTo_ = 0;  // bytes of the value written out
    std::size_t startedUpTo_ = 0;  // bytes of the file that the disk was asked to start on
    int error_ = 0;
};

#include "Platform/Foundation/WriteAhead.h"

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <utility>

#include "Platform/Foundation/DefaultsJSON.h"
#include "Platform/Foundation/FileSystem.h"
#include "Platform/Foundation/SaveFile.h"

namespace {

// Escaped bytes gathered before they are written: few enough calls, and still written out while
// the rest of the value comes.
constexpr std::size_t kWriteChunk = std::size_t{256} * 1024;
constexpr std::size_t kWriteBackChunk = std::size_t{1024} * 1024;

}  // namespace

WriteAhead::~WriteAhead() {
    discard();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    threadWakeUp_.notify_all();
    if (thread_.joinable()) {
        thread_.join();
    }
}

// Writing ahead pays: without it the shopper's tick took 1.2 times as long at 100,000 entries and
// 2 times at 1,000,000 (docs/PERFORMANCE.md, "What each mechanism buys", row "writing ahead on a
// second thread").
bool WriteAhead::worthwhile() {
    cpu_set_t allowed;
    return sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) >= 2;
}

// Asleep from the start: waiting by looking again for a while (up to half a millisecond) made
// the shopper's tick at 100,000 entries 8 times slower on a busy two-processor machine, the
// looking thread taking the processor from the one it waited for (docs/PERFORMANCE.md, "What
// each mechanism buys", the row "looking again before sleeping").
template <typename Done>
void WriteAhead::waitFor(Done done, std::condition_variable& wakeUp, std::atomic<bool>& asleep) {
    if (done()) {
        return;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    asleep = true;
    wakeUp.wait(lock, done);
    asleep = false;
}

// Called after what the other waits for was made true: either it sees that before it sleeps, or
// it is seen asleep here and woken under the lock it checks under.
void WriteAhead::wake(std::condition_variable& wakeUp, const std::atomic<bool>& asleep) {
    if (asleep) {
        std::lock_guard<std::mutex> lock(mutex_);
        wakeUp.notify_one();
    }
}

bool WriteAhead::begin(SaveFile& save, std::string head, PageBuffer& value) {
    if (!thread_.joinable() && !FileSystem::startThreadWithoutSignals(thread_, [this] { run(); })) {
        return false;
    }
    // The thread is kept off the processor the caller runs on. Left to itself the scheduler tends
    // to wake it there, and the two would take turns on one processor instead of working at once:
    // unpinned, the shopper's tick at 1,000,000 entries took 1.3 times as long
    // (docs/PERFORMANCE.md, "What each mechanism buys", row "pinning the second thread").
    cpu_set_t others;
    const int here = sched_getcpu();
    if (sched_getaffinity(0, sizeof others, &others) == 0 && here >= 0 &&
        CPU_ISSET(here, &others) && CPU_COUNT(&others) >= 2) {
        CPU_CLR(here, &others);
        pthread_setaffinity_np(thread_.native_handle(), sizeof others, &others);
    }
    save_ = &save;
    head_ = std::move(head);
    value_ = &value;
    writtenUpTo_ = 0;
    startedUpTo_ = 0;
    error_ = 0;
    handedOver_ = 0;
    taken_ = 0;
    ended_ = false;
    written_ = false;
    begun_ = true;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        started_ = true;
    }
    threadWakeUp_.notify_one();
    return true;
}

void WriteAhead::add(std::string_view kept) {
    if (kept.empty()) {
        return;
    }
    const std::size_t n = handedOver_.load(std::memory_order_relaxed);
    waitFor([&] { return n - taken_ < kSlots; }, callerWakeUp_, callerAsleep_);
    slots_[n % kSlots].assign(kept);
    handedOver_ = n + 1;
    wake(threadWakeUp_, threadAsleep_);
}

void WriteAhead::end() {
    ended_ = true;
    wake(threadWakeUp_, threadAsleep_);
    waitFor([&] { return written_.load(); }, callerWakeUp_, callerAsleep_);
}

int WriteAhead::take() {
    end();
    begun_ = false;
    value_ = nullptr;
    return error_;
}

void WriteAhead::discard() {
    if (!begun_) {
        return;
    }
    take();
    save_->cancel();
}

void WriteAhead::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        threadWakeUp_.wait(lock, [&] { return stopping_ || started_; });
        if (!started_) {
            return;
        }
        started_ = false;
        lock.unlock();
        writeValue();
        written_ = true;
        wake(callerWakeUp_, callerAsleep_);
        lock.lock();
    }
}

// On the thread: everything the caller hands over is escaped into the value, whatever becomes of
// the file, so that the store holds the whole value in any case.
void WriteAhead::writeValue() {
    error_ = save_->writeCompared(head_);
    for (std::size_t taken = 0;; ++taken) {
        // The last pieces may come just before the end is said: they are taken all the same.
        waitFor([&] { return handedOver_ != taken || ended_; }, threadWakeUp_, threadAsleep_);
        if (handedOver_ == taken) {
            break;
        }
        DefaultsJSON::appendEscaped(*value_, slots_[taken % kSlots]);
        taken_ = taken + 1;
        wake(callerWakeUp_, callerAsleep_);
        writeOut(false);
    }
    writeOut(true);
}

void WriteAhead::writeOut(bool all) {
    const std::size_t pending = value_->size() - writtenUpTo_;
    if (error_ != 0 || pending == 0 || (!all && pending < kWriteChunk)) {
        return;
    }
    error_ = save_->writeCompared(std::string_view(value_->data() + writtenUpTo_, pending));
    writtenUpTo_ = value_->size();
    // The disk starts on what is written while the rest of the value comes, so that the fsync
    // at synchronize waits mostly for its own flush. Each call costs the thread a little, so it
    // is asked for in larger runs than the writes.
    const std::size_t fileEnd = head_.size() + writtenUpTo_;
    if (error_ == 0 && fileEnd - startedUpTo_ >= kWriteBackChunk) {
        save_->startWriteBack(startedUpTo_, fileEnd - startedUpTo_);
        startedUpTo_ = fileEnd;
    }
}

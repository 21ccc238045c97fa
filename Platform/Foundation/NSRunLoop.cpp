/*
 * Runs a single-threaded event loop on poll(): file descriptors, timers keyed by fire date,
 * signals turned into bytes on a self-pipe, reaped child processes, and observers that run at the
 * end of each pass. Each pass waits until the earlier of the timeout and the next timer, then
 * hands out input, drains the pipe (delivering signals and reaping children), fires due timers and
 * runs observers, in that order. Timers live in a map keyed by (fire date, sequence), whose first
 * entry is always the next one due. The clock is replaceable: under a virtual clock, passes never
 * sleep for real, and time moves only through run(), advance() or advanceWithoutFiring().
 */
#include "Platform/Foundation/NSRunLoop.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>

#include "Platform/Foundation/NSLog.h"
#include "Platform/Foundation/NSTimer.h"

namespace {

// Shared by every NSRunLoop in the process. The signal handler writes to the write end [1], and
// the loop polls and reads the read end [0]. -1 means there is no pipe.
int selfPipe[2] = {-1, -1};

// The pipe is created once and then reused. Non-blocking, so the handler's write never stalls and
// drainSignals' reads stop once the pipe is empty. If pipe2 fails, signals are simply not
// forwarded.
void ensureSelfPipe() {
    if (selfPipe[0] >= 0) {
        return;
    }
    if (pipe2(selfPipe, O_NONBLOCK | O_CLOEXEC) != 0) {
        selfPipe[0] = selfPipe[1] = -1;
    }
}

// Runs in signal context: its only work is one write of the signal number as a byte, and it
// preserves errno for the code it interrupted. If the pipe is full, the byte is lost.
extern "C" void forwardSignal(int signo) {
    int saved = errno;
    unsigned char byte = static_cast<unsigned char>(signo);
    if (selfPipe[1] >= 0) {
        [[maybe_unused]] ssize_t n = write(selfPipe[1], &byte, 1);
    }
    errno = saved;
}

// The signals that stop the loop when no handler of their own was added.
bool endsTheLoop(int signo) {
    return signo == SIGINT || signo == SIGTERM || signo == SIGHUP;
}

}  // namespace

NSRunLoop& NSRunLoop::mainRunLoop() {
    static NSRunLoop loop;
    return loop;
}

// The three stopping signals are routed through the pipe from construction on, before any handler
// is added.
NSRunLoop::NSRunLoop() : clock_(std::make_unique<MonotonicClock>()) {
    ensureSelfPipe();
    for (int signo : {SIGINT, SIGTERM, SIGHUP}) {
        installSignal(signo);
    }
}

// Timers still scheduled are marked detached and invalid, so nothing held elsewhere still points
// at this loop.
NSRunLoop::~NSRunLoop() {
    for (auto& [key, timer] : timers_) {
        timer->runLoop_ = nullptr;
        timer->valid_ = false;
    }
}

// The old timers are moved out and the map emptied first, so the loop is already empty when the
// last reference to any of them goes.
void NSRunLoop::reset(std::unique_ptr<Clock> clock) {
    auto old = std::move(timers_);
    timers_.clear();
    for (auto& [key, timer] : old) {
        timer->runLoop_ = nullptr;
        timer->valid_ = false;
    }
    old.clear();
    clock_ = std::move(clock);
    fds_.clear();
    signalHandlers_.clear();
    observers_.clear();
    poll_ = nullptr;
    // Children still have to be reaped, but whoever wanted to hear of their end is gone.
    for (auto& [pid, onExit] : children_) {
        onExit = nullptr;
    }
    stopRequested_ = false;
    running_ = false;
    exitStatus_ = 0;
    drainSignals(false);  // what arrived before the reset belongs to nobody now
}

// Null, invalidated and already scheduled timers are ignored. The sequence number makes keys
// unique and orders equal fire dates by when they were added. For example, with now = 10 and an
// interval of 2, the timer is due at 12.
void NSRunLoop::addTimer(std::shared_ptr<NSTimer> timer) {
    if (!timer || !timer->valid_ || timer->runLoop_ != nullptr) {
        return;
    }
    timer->runLoop_ = this;
    timer->start_ = now();
    timer->fireDate_ = timer->start_ + timer->interval_;
    timer->sequence_ = nextSequence_++;
    timers_.emplace(std::make_pair(timer->fireDate_, timer->sequence_), std::move(timer));
}

void NSRunLoop::removeTimer(NSTimer* timer) {
    // The lookup uses the timer's current key; the pointer check makes sure that entry is really
    // this timer.
    auto it = timers_.find({timer->fireDate_, timer->sequence_});
    if (it != timers_.end() && it->second.get() == timer) {
        auto keep = std::move(it->second);  // destroyed after the map is consistent again
        timers_.erase(it);
    }
}

size_t NSRunLoop::scheduledTimerCount() const {
    return timers_.size();
}

NSTimeInterval NSRunLoop::timeUntilNextTimer() const {
    if (timers_.empty()) {
        return -1.0;
    }
    NSTimeInterval wait = timers_.begin()->first.first - now();
    return wait > 0 ? wait : 0.0;
}

void NSRunLoop::addFileDescriptor(int fd, std::function<void(int)> onReadable) {
    // A second registration of the same descriptor replaces its callback.
    fds_[fd] = std::move(onReadable);
}

void NSRunLoop::removeFileDescriptor(int fd) {
    fds_.erase(fd);
}

void NSRunLoop::installSignal(int signo) {
    struct sigaction action {};
    action.sa_handler = forwardSignal;
    sigemptyset(&action.sa_mask);
    // A child that is merely stopped has nothing to reap.
    action.sa_flags = SA_RESTART | (signo == SIGCHLD ? SA_NOCLDSTOP : 0);
    sigaction(signo, &action, nullptr);
}

void NSRunLoop::addSignalHandler(int signo, std::function<void(int)> handler) {
    signalHandlers_[signo] = std::move(handler);
    installSignal(signo);
}

// The OS-level handler stays installed, so the signal still reaches the pipe. For SIGINT, SIGTERM
// or SIGHUP, the default stop applies again.
void NSRunLoop::removeSignalHandler(int signo) {
    signalHandlers_.erase(signo);
}

void NSRunLoop::addChildProcess(pid_t pid, std::function<void(pid_t, int)> onExit) {
    if (pid <= 0) {
        return;
    }
    children_[pid] = std::move(onExit);
    installSignal(SIGCHLD);
    // The child may have ended before the handler was there to tell: make the next pass look.
    forwardSignal(SIGCHLD);
}

std::vector<pid_t> NSRunLoop::childProcesses() const {
    std::vector<pid_t> pids;
    pids.reserve(children_.size());
    for (const auto& [pid, onExit] : children_) {
        pids.push_back(pid);
    }
    return pids;
}

void NSRunLoop::reapChildren() {
    std::vector<std::pair<pid_t, int>> ended;
    for (auto it = children_.begin(); it != children_.end();) {
        int status = 0;
        // WNOHANG returns 0 for a child that is still running, and that child is kept for a later
        // SIGCHLD.
        pid_t done = waitpid(it->first, &status, WNOHANG);
        if (done == it->first) {
            ended.emplace_back(done, status);
        }
        if (done == it->first || (done < 0 && errno == ECHILD)) {
            // ECHILD: someone else waited for it; there is nothing left to reap.
            auto onExit = std::move(it->second);
            it = children_.erase(it);
            if (done > 0 && onExit) {
                onExit(done, status);
            }
        } else {
            ++it;
        }
    }
}

void NSRunLoop::setPollFunction(PollFunction poll) {
    poll_ = std::move(poll);
}

void NSRunLoop::advanceWithoutFiring(NSTimeInterval seconds) {
    // Also rejects NaN, since !(NaN > 0) holds.
    if (!clock_->isVirtual() || !(seconds > 0)) {
        return;
    }
    auto* clock = static_cast<VirtualClock*>(clock_.get());
    clock->set(clock->now() + seconds);
}

int NSRunLoop::addBeforeWaitingObserver(std::function<void()> observer) {
    int id = nextObserverId_++;
    observers_[id] = std::move(observer);
    return id;
}

void NSRunLoop::removeObserver(int id) {
    observers_.erase(id);
}

// Only raises a flag: the current pass finishes, and run() checks the flag between passes.
void NSRunLoop::stop(int status) {
    stopRequested_ = true;
    exitStatus_ = status;
}

void NSRunLoop::drainSignals(bool dispatch) {
    if (selfPipe[0] < 0) {
        return;
    }
    unsigned char buffer[64];
    for (;;) {
        ssize_t n = read(selfPipe[0], buffer, sizeof buffer);
        if (n <= 0) {
            break;
        }
        for (ssize_t i = 0; i < n; ++i) {
            int signo = buffer[i];
            // Children are reaped even when not dispatching, since their ends must not be lost.
            if (signo == SIGCHLD) {
                reapChildren();
            }
            if (!dispatch) {
                continue;
            }
            auto it = signalHandlers_.find(signo);
            if (it != signalHandlers_.end()) {
                // A signal without a handler of its own is dropped unless it is one of the
                // stopping signals.
                auto handler = it->second;  // the handler may replace itself
                handler(signo);
            } else if (endsTheLoop(signo)) {
                stop(0);
            }
        }
    }
}

// Repeatedly takes the earliest due timer whose sequence predates this call. A repeating timer
// re-added during the call gets a new sequence at or above `limit`, so it cannot fire twice in one
// call.
void NSRunLoop::fireDueTimers(NSTimeInterval upTo, bool moveVirtualClock) {
    // A timer scheduled while this pass fires others waits for a later pass.
    const unsigned long long limit = nextSequence_;
    for (;;) {
        auto due = timers_.end();
        for (auto it = timers_.begin(); it != timers_.end() && it->first.first <= upTo; ++it) {
            if (it->first.second < limit) {
                due = it;
                break;
            }
        }
        if (due == timers_.end()) {
            return;
        }
        std::shared_ptr<NSTimer> timer = due->second;
        timers_.erase(due);
        if (moveVirtualClock) {
            auto* clock = static_cast<VirtualClock*>(clock_.get());
            if (timer->fireDate_ > clock->now()) {
                clock->set(timer->fireDate_);
            }
        }
        const NSTimeInterval firedAt = now();
        if (timer->repeats_) {
            // The next tick lies on the timer's own grid; ticks that a late loop missed are
            // skipped rather than fired in a burst.
            double ticks = std::floor((firedAt - timer->start_) / timer->interval_) + 1.0;
            timer->fireDate_ = timer->start_ + ticks * timer->interval_;
            // Guards against rounding that would put the next date at or before now.
            if (timer->fireDate_ <= firedAt) {
                timer->fireDate_ = firedAt + timer->interval_;
            }
            timer->sequence_ = nextSequence_++;
            timers_.emplace(std::make_pair(timer->fireDate_, timer->sequence_), timer);
        } else {
            // A one-shot timer is detached before its action runs but stays valid during it;
            // valid_ is cleared only afterwards.
            timer->runLoop_ = nullptr;
        }
        if (timer->action_) {
            auto action = timer->action_;  // the action may invalidate its own timer
            action(*timer);
        }
        // repeats_ is read again here because the action may have changed it.
        if (!timer->repeats_) {
            timer->valid_ = false;
        }
    }
}

void NSRunLoop::runObservers() {
    // A snapshot is iterated: an observer removed by an earlier one is skipped, and one added
    // during the run waits for the next pass.
    auto snapshot = observers_;
    for (auto& [id, observer] : snapshot) {
        if (observers_.count(id) != 0) {
            observer();
        }
    }
}

void NSRunLoop::runOnce(NSTimeInterval timeout) {
    pass(timeout, false);
}

void NSRunLoop::pass(NSTimeInterval timeout, bool sleepVirtually) {
    NSTimeInterval wait = timeout;
    NSTimeInterval wakeAt = now() + timeout;
    NSTimeInterval untilTimer = timeUntilNextTimer();
    // The wait is the smaller of the timeout and the time to the next timer; a negative value on
    // either side means no limit from that side.
    if (untilTimer >= 0 && (wait < 0 || untilTimer < wait)) {
        wait = untilTimer;
        wakeAt = timers_.begin()->first.first;  // exactly, so the timer sees its own fire date
    }
    std::vector<pollfd> polled;
    polled.reserve(fds_.size() + 1);
    if (selfPipe[0] >= 0) {
        polled.push_back({selfPipe[0], POLLIN, 0});
    }
    for (auto& [fd, callback] : fds_) {
        polled.push_back({fd, POLLIN, 0});
    }
    int ms = -1;
    if (wait >= 0) {
        // Rounded up so the wake never comes before the due date. For example, 1.2 ms becomes 2,
        // and huge waits are clamped to INT_MAX.
        double rounded = std::ceil(wait * 1000.0);
        ms = rounded > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max()
                                                       : static_cast<int>(rounded);
    }
    const bool isVirtual = clock_->isVirtual();
    int ready = 0;
    if (poll_) {
        ready = poll_(polled.data(), polled.size(), ms);
    } else {
        // Virtual time never waits for real, except where the real loop would sleep with no
        // timer to end it: then only input or a signal can wake either of them.
        int realMs = ms;
        if (isVirtual) {
            // Under a virtual clock the real poll only blocks when nothing could end the wait: a
            // run() pass with no timeout and no timer.
            realMs = sleepVirtually && wait < 0 ? -1 : 0;
        }
        ready = ::poll(polled.data(), polled.size(), realMs);
    }
    if (ready > 0) {
        for (const pollfd& p : polled) {
            // The pipe's readiness needs no handling here; drainSignals reads it below in any
            // case.
            if (p.fd == selfPipe[0]) {
                continue;
            }
            if ((p.revents & POLLNVAL) != 0) {
                // A descriptor closed without being removed would wake every pass at once.
                if (fds_.erase(p.fd) != 0) {
                    NSLog("The run loop stops watching descriptor %d: it is not open", p.fd);
                }
                continue;
            }
            if ((p.revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
                continue;
            }
            auto it = fds_.find(p.fd);
            if (it != fds_.end()) {
                // A copy is called, since the callback may remove or replace its own registration.
                auto callback = it->second;
                callback(p.fd);
            }
        }
    }
    // A run() pass that found nothing ready counts as having slept until wakeAt, which is exact
    // for a timer so it sees its own fire date.
    if (ready == 0 && isVirtual && sleepVirtually && wait > 0) {
        auto* clock = static_cast<VirtualClock*>(clock_.get());
        if (wakeAt > clock->now()) {
            clock->set(wakeAt);
        }
    }
    // Order within a pass: input first, then signals, then timers due at the clock's current time,
    // and observers last.
    drainSignals();
    fireDueTimers(now(), false);
    runObservers();
}

int NSRunLoop::run() {
    running_ = true;
    // A stop() requested before run() is discarded here.
    stopRequested_ = false;
    while (!stopRequested_) {
        pass(-1.0, true);
    }
    running_ = false;
    stopRequested_ = false;
    return exitStatus_;
}

void NSRunLoop::advance(NSTimeInterval seconds) {
    if (!clock_->isVirtual()) {
        runOnce(seconds);
        return;
    }
    auto* clock = static_cast<VirtualClock*>(clock_.get());
    // A negative or zero step fires only timers that are already due.
    const NSTimeInterval target = clock->now() + (seconds > 0 ? seconds : 0);
    drainSignals();
    // Fire in passes: each pass moves to the earliest due timer and fires what was scheduled
    // before it began, so that timers scheduled by a firing keep their place in time.
    while (!timers_.empty() && timers_.begin()->first.first <= target) {
        NSTimeInterval next = timers_.begin()->first.first;
        // The clock only moves forward, and each pass fires at the earliest fire date, so timers
        // added by a firing that fall within the target are fired too.
        if (next > clock->now()) {
            clock->set(next);
        }
        fireDueTimers(clock->now(), true);
    }
    if (target > clock->now()) {
        clock->set(target);
    }
    runObservers();
}

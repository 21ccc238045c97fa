#include "Platform/Foundation/NSRunLoop.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>

#include "Platform/Foundation/NSTimer.h"

namespace {

int selfPipe[2] = {-1, -1};

void ensureSelfPipe() {
    if (selfPipe[0] >= 0) {
        return;
    }
    if (pipe2(selfPipe, O_NONBLOCK | O_CLOEXEC) != 0) {
        selfPipe[0] = selfPipe[1] = -1;
    }
}

extern "C" void forwardSignal(int signo) {
    int saved = errno;
    unsigned char byte = static_cast<unsigned char>(signo);
    if (selfPipe[1] >= 0) {
        [[maybe_unused]] ssize_t n = write(selfPipe[1], &byte, 1);
    }
    errno = saved;
}

bool endsTheLoop(int signo) {
    return signo == SIGINT || signo == SIGTERM || signo == SIGHUP;
}

}  // namespace

NSRunLoop& NSRunLoop::mainRunLoop() {
    static NSRunLoop loop;
    return loop;
}

NSRunLoop::NSRunLoop() : clock_(std::make_unique<MonotonicClock>()) {
    ensureSelfPipe();
    for (int signo : {SIGINT, SIGTERM, SIGHUP}) {
        installSignal(signo);
    }
}

NSRunLoop::~NSRunLoop() {
    for (auto& [key, timer] : timers_) {
        timer->runLoop_ = nullptr;
        timer->valid_ = false;
    }
}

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
    stopRequested_ = false;
    running_ = false;
    exitStatus_ = 0;
    drainSignals();  // what arrived before the reset belongs to nobody now
}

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
    fds_[fd] = std::move(onReadable);
}

void NSRunLoop::removeFileDescriptor(int fd) {
    fds_.erase(fd);
}

void NSRunLoop::installSignal(int signo) {
    struct sigaction action {};
    action.sa_handler = forwardSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(signo, &action, nullptr);
}

void NSRunLoop::addSignalHandler(int signo, std::function<void(int)> handler) {
    signalHandlers_[signo] = std::move(handler);
    installSignal(signo);
}

int NSRunLoop::addBeforeWaitingObserver(std::function<void()> observer) {
    int id = nextObserverId_++;
    observers_[id] = std::move(observer);
    return id;
}

void NSRunLoop::removeObserver(int id) {
    observers_.erase(id);
}

void NSRunLoop::stop(int status) {
    stopRequested_ = true;
    exitStatus_ = status;
}

void NSRunLoop::drainSignals() {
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
            auto it = signalHandlers_.find(signo);
            if (it != signalHandlers_.end()) {
                auto handler = it->second;  // the handler may replace itself
                handler(signo);
            } else if (endsTheLoop(signo)) {
                stop(0);
            }
        }
    }
}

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
            if (timer->fireDate_ <= firedAt) {
                timer->fireDate_ = firedAt + timer->interval_;
            }
            timer->sequence_ = nextSequence_++;
            timers_.emplace(std::make_pair(timer->fireDate_, timer->sequence_), timer);
        } else {
            timer->runLoop_ = nullptr;
        }
        if (timer->action_) {
            auto action = timer->action_;  // the action may invalidate its own timer
            action(*timer);
        }
        if (!timer->repeats_) {
            timer->valid_ = false;
        }
    }
}

void NSRunLoop::runObservers() {
    auto snapshot = observers_;
    for (auto& [id, observer] : snapshot) {
        if (observers_.count(id) != 0) {
            observer();
        }
    }
}

void NSRunLoop::runOnce(NSTimeInterval timeout) {
    NSTimeInterval wait = timeout;
    NSTimeInterval untilTimer = timeUntilNextTimer();
    if (untilTimer >= 0 && (wait < 0 || untilTimer < wait)) {
        wait = untilTimer;
    }
    if (clock_->isVirtual()) {
        wait = 0;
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
        double rounded = std::ceil(wait * 1000.0);
        ms = rounded > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max()
                                                       : static_cast<int>(rounded);
    }
    int ready = poll(polled.data(), polled.size(), ms);
    if (ready > 0) {
        for (const pollfd& p : polled) {
            if (p.fd == selfPipe[0] || (p.revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
                continue;
            }
            auto it = fds_.find(p.fd);
            if (it != fds_.end()) {
                auto callback = it->second;
                callback(p.fd);
            }
        }
    }
    drainSignals();
    fireDueTimers(now(), false);
    runObservers();
}

int NSRunLoop::run() {
    running_ = true;
    stopRequested_ = false;
    while (!stopRequested_) {
        runOnce(-1.0);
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
    const NSTimeInterval target = clock->now() + (seconds > 0 ? seconds : 0);
    drainSignals();
    // Fire in passes: each pass moves to the earliest due timer and fires what was scheduled
    // before it began, so that timers scheduled by a firing keep their place in time.
    while (!timers_.empty() && timers_.begin()->first.first <= target) {
        NSTimeInterval next = timers_.begin()->first.first;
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

#pragma once

#include <sys/types.h>

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/NSDate.h"

class NSTimer;

// The one run loop of the application's one thread. It waits in poll() on the file descriptors
// registered with it and on a self-pipe that carries signals, until the next timer falls due;
// with nothing due it sleeps. Signals are delivered as ordinary callbacks from the loop, never
// from inside a signal handler.
class NSRunLoop {
  public:
    static NSRunLoop& mainRunLoop();
    static NSRunLoop& currentRunLoop() { return mainRunLoop(); }

    NSRunLoop();
    ~NSRunLoop();
    NSRunLoop(const NSRunLoop&) = delete;
    NSRunLoop& operator=(const NSRunLoop&) = delete;

    // Forgets every timer, file descriptor, observer and signal handler and starts over on the
    // given clock. Tests call useVirtualClock(); the application keeps the monotonic clock.
    void reset(std::unique_ptr<Clock> clock);
    void useVirtualClock(NSTimeInterval start = 0.0) {
        reset(std::make_unique<VirtualClock>(start));
    }
    void useMonotonicClock() { reset(std::make_unique<MonotonicClock>()); }

    NSTimeInterval now() const { return clock_->now(); }
    bool hasVirtualClock() const { return clock_->isVirtual(); }

    // Timers. The loop holds what it is given until the timer is invalidated or has fired once
    // without repeating.
    void addTimer(std::shared_ptr<NSTimer> timer);
    size_t scheduledTimerCount() const;

    // Called with the readable descriptor each time poll() reports it ready (or hung up).
    void addFileDescriptor(int fd, std::function<void(int fd)> onReadable);
    void removeFileDescriptor(int fd);

    // Delivers the signal through the self-pipe: the handler runs from the loop. Adding a handler
    // for SIGINT, SIGTERM or SIGHUP replaces the default, which stops the loop.
    void addSignalHandler(int signo, std::function<void(int signo)> handler);

    // Runs once per pass of the loop, after timers and input have been handled and before the
    // loop waits again: the place to redraw. Returns an id for removeObserver().
    int addBeforeWaitingObserver(std::function<void()> observer);
    void removeObserver(int id);

    // Runs until stop(). Returns the status given to stop().
    int run();
    void stop(int status = 0);
    bool isRunning() const { return running_; }
    // One pass: waits at most `timeout` seconds (or until the next timer) for input, then fires the
    // timers that are due and runs the observers. A virtual clock never waits.
    void runOnce(NSTimeInterval timeout);

    // Virtual clock only: moves time forward by `seconds`, firing exactly the timers that fall due
    // on the way, in the order of their fire dates, each seeing the clock at its own fire date.
    // Signals that arrived are delivered first; observers run once at the end.
    void advance(NSTimeInterval seconds);

    // Seconds until the next timer falls due (0 when one is overdue), or a negative value when no
    // timer is scheduled.
    NSTimeInterval timeUntilNextTimer() const;

  private:
    friend class NSTimer;
    void removeTimer(NSTimer* timer);
    void fireDueTimers(NSTimeInterval upTo, bool moveVirtualClock);
    void drainSignals();
    void runObservers();
    void installSignal(int signo);

    std::unique_ptr<Clock> clock_;
    std::map<std::pair<NSTimeInterval, unsigned long long>, std::shared_ptr<NSTimer>> timers_;
    unsigned long long nextSequence_ = 0;
    std::map<int, std::function<void(int)>> fds_;
    std::map<int, std::function<void(int)>> signalHandlers_;
    std::map<int, std::function<void()>> observers_;
    int nextObserverId_ = 1;
    bool running_ = false;
    bool stopRequested_ = false;
    int exitStatus_ = 0;
};

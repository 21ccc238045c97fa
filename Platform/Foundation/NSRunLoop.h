#pragma once

#include <poll.h>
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
    void removeSignalHandler(int signo);

    // A child process that the loop reaps when SIGCHLD says it has ended, so that nobody has to
    // wait for it. `onExit` (optional) gets the status that waitpid() gave. Only the children
    // named here are reaped: others belong to whoever started them. The children outlive
    // reset(); their callbacks do not.
    void addChildProcess(pid_t pid, std::function<void(pid_t pid, int status)> onExit = {});
    // The children named to addChildProcess() that have not been reaped yet.
    std::vector<pid_t> childProcesses() const;

    // Runs once per pass of the loop, after timers and input have been handled and before the
    // loop waits again: the place to redraw. Returns an id for removeObserver().
    int addBeforeWaitingObserver(std::function<void()> observer);
    void removeObserver(int id);

    // Runs until stop() (SIGINT, SIGTERM and SIGHUP call it unless a handler of their own was
    // added). Returns the status given to stop(). Under the virtual clock a pass that finds
    // nothing ready moves the clock to the next timer, as the real loop would sleep until it;
    // with no timer at all it waits for real, for input or a signal.
    int run();
    void stop(int status = 0);
    bool isRunning() const { return running_; }
    // One pass: waits at most `timeout` seconds (negative: no limit) or until the next timer for
    // input, delivers signals, fires the timers that are due and runs the observers. Under a
    // virtual clock it never waits and never moves the clock.
    void runOnce(NSTimeInterval timeout);

    // Virtual clock only: moves time forward by `seconds`, firing exactly the timers that fall due
    // on the way, in the order of their fire dates, each seeing the clock at its own fire date.
    // Signals that arrived are delivered first; observers run once at the end.
    void advance(NSTimeInterval seconds);
    // Virtual clock only: moves time forward without firing anything, as if the thread had been
    // busy elsewhere (a slow action, a stopped process). The next pass finds the timers late.
    void advanceWithoutFiring(NSTimeInterval seconds);

    // Tests: stands in for poll(2). It is called with the descriptors and the timeout in
    // milliseconds (-1: no limit) that the pass would sleep for, whatever the clock; without it a
    // virtual clock never lets the real poll() wait. Under the virtual clock, run() takes a pass
    // that reports nothing ready as the time passing up to the next timer. Cleared by reset().
    using PollFunction = std::function<int(pollfd* fds, nfds_t count, int timeoutMs)>;
    void setPollFunction(PollFunction poll);

    // Seconds until the next timer falls due (0 when one is overdue), or a negative value when no
    // timer is scheduled.
    NSTimeInterval timeUntilNextTimer() const;

  private:
    friend class NSTimer;
    void removeTimer(NSTimer* timer);
    void fireDueTimers(NSTimeInterval upTo, bool moveVirtualClock);
    // Reads what the signal handler forwarded; without `dispatch` only children are reaped.
    void drainSignals(bool dispatch = true);
    void reapChildren();
    void runObservers();
    void installSignal(int signo);
    // One pass; under the virtual clock, `sleepVirtually` lets a pass that found nothing ready
    // move the clock to where the wait would have ended.
    void pass(NSTimeInterval timeout, bool sleepVirtually);

    std::unique_ptr<Clock> clock_;
    std::map<std::pair<NSTimeInterval, unsigned long long>, std::shared_ptr<NSTimer>> timers_;
    unsigned long long nextSequence_ = 0;
    std::map<int, std::function<void(int)>> fds_;
    std::map<int, std::function<void(int)>> signalHandlers_;
    std::map<int, std::function<void()>> observers_;
    std::map<pid_t, std::function<void(pid_t, int)>> children_;
    PollFunction poll_;
    int nextObserverId_ = 1;
    bool running_ = false;
    bool stopRequested_ = false;
    int exitStatus_ = 0;
};

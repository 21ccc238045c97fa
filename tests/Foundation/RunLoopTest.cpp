#include "Platform/Foundation/NSRunLoop.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Foundation/NSTimer.h"
#include "tests/Support/Support.h"

namespace {

using testing::ElementsAre;

class RunLoopTest : public testing::Test {
  protected:
    void SetUp() override { loop().useVirtualClock(); }
    void TearDown() override { loop().useVirtualClock(); }

    static NSRunLoop& loop() { return NSRunLoop::mainRunLoop(); }

    // Schedules a timer that writes down the clock each time it fires.
    std::shared_ptr<NSTimer> recorder(const std::string& name, NSTimeInterval interval,
                                      bool repeats = false) {
        return NSTimer::scheduledTimerWithTimeInterval(
            interval, [this, name](NSTimer&) { fired_.emplace_back(name, loop().now()); }, {},
            repeats);
    }

    std::vector<std::pair<std::string, NSTimeInterval>> fired_;
};

TEST_F(RunLoopTest, AdvanceFiresWhatFallsDueInOrderEachAtItsOwnTime) {
    recorder("c", 0.9);
    recorder("a", 0.1);
    recorder("b", 0.5);
    recorder("later", 2.0);
    loop().advance(0.5);
    EXPECT_THAT(fired_, ElementsAre(std::pair{"a", 0.1}, std::pair{"b", 0.5}));
    EXPECT_EQ(loop().now(), 0.5);
    loop().advance(0.5);
    EXPECT_THAT(fired_, ElementsAre(std::pair{"a", 0.1}, std::pair{"b", 0.5}, std::pair{"c", 0.9}));
    EXPECT_EQ(loop().now(), 1.0);
    EXPECT_EQ(loop().scheduledTimerCount(), 1u) << "one-shot timers leave the loop once fired";
}

TEST_F(RunLoopTest, TimersDueTogetherFireInTheOrderTheyWereScheduled) {
    recorder("first", 0.5);
    recorder("second", 0.5);
    recorder("third", 0.5);
    loop().advance(1.0);
    EXPECT_THAT(fired_, ElementsAre(std::pair{"first", 0.5}, std::pair{"second", 0.5},
                                    std::pair{"third", 0.5}));
}

TEST_F(RunLoopTest, RepeatingTimerFiresOnItsGridUntilInvalidated) {
    loop().advance(0.25);
    auto timer = recorder("tick", 1.0, true);
    loop().advance(3.0);
    EXPECT_THAT(fired_, ElementsAre(std::pair{"tick", 1.25}, std::pair{"tick", 2.25},
                                    std::pair{"tick", 3.25}));
    EXPECT_TRUE(timer->isValid());
    timer->invalidate();
    EXPECT_FALSE(timer->isValid());
    EXPECT_EQ(loop().scheduledTimerCount(), 0u);
    loop().advance(5.0);
    EXPECT_EQ(fired_.size(), 3u);
}

// A loop that comes back late fires a repeating timer once, not once per missed tick, and keeps
// it on its grid: start plus whole multiples of the interval.
TEST_F(RunLoopTest, ALateLoopSkipsMissedTicksWithoutABurst) {
    auto timer = recorder("tick", 1.0, true);
    loop().advanceWithoutFiring(3.5);
    loop().runOnce(0);
    EXPECT_THAT(fired_, ElementsAre(std::pair{"tick", 3.5}));
    EXPECT_EQ(timer->fireDate(), 4.0);
    loop().runOnce(0);
    EXPECT_EQ(fired_.size(), 1u);
    loop().advance(1.0);
    EXPECT_THAT(fired_, ElementsAre(std::pair{"tick", 3.5}, std::pair{"tick", 4.0}));
    EXPECT_EQ(timer->fireDate(), 5.0);

    loop().advance(0.5);
    EXPECT_EQ(fired_.back(), (std::pair<std::string, NSTimeInterval>{"tick", 5.0}));

    // Late by exactly whole ticks: the next one is a whole interval on, not now again.
    loop().advanceWithoutFiring(2.0);
    loop().runOnce(0);
    EXPECT_EQ(fired_.back(), (std::pair<std::string, NSTimeInterval>{"tick", 7.0}));
    EXPECT_EQ(fired_.size(), 4u);
    EXPECT_EQ(timer->fireDate(), 8.0);
}

TEST_F(RunLoopTest, ASlowActionMakesTheOthersLateButEachStillFiresOnce) {
    NSTimer::scheduledTimerWithTimeInterval(0.1, [&](NSTimer&) {
        fired_.emplace_back("slow", loop().now());
        loop().advanceWithoutFiring(2.0);
    });
    recorder("repeating", 0.5, true);
    recorder("once", 1.0);
    loop().advance(1.0);
    EXPECT_THAT(fired_, ElementsAre(std::pair{"slow", 0.1}, std::pair{"repeating", 2.1},
                                    std::pair{"once", 2.1}));
    EXPECT_EQ(loop().now(), 2.1);
    loop().advance(0.5);
    EXPECT_EQ(fired_.back(), (std::pair<std::string, NSTimeInterval>{"repeating", 2.5}));
}

TEST_F(RunLoopTest, ATimerScheduledWhileFiringFiresInALaterPass) {
    NSTimer::scheduledTimerWithTimeInterval(0.0, [&](NSTimer&) {
        fired_.emplace_back("outer", loop().now());
        recorder("inner", 0.0);
    });
    loop().runOnce(0);
    EXPECT_THAT(fired_, ElementsAre(std::pair{"outer", 0.0}));
    EXPECT_EQ(loop().scheduledTimerCount(), 1u);
    loop().runOnce(0);
    EXPECT_THAT(fired_, ElementsAre(std::pair{"outer", 0.0}, std::pair{"inner", 0.0}));
}

// Under advance() a timer scheduled by a firing keeps its place in time: it counts from the
// moment it was scheduled and fires within the same advance when it falls due.
TEST_F(RunLoopTest, ATimerScheduledWhileAdvancingCountsFromItsOwnStart) {
    NSTimer::scheduledTimerWithTimeInterval(0.5, [&](NSTimer&) { recorder("focus", 0.1); });
    recorder("other", 0.55);
    loop().advance(1.0);
    EXPECT_THAT(fired_, ElementsAre(std::pair{"other", 0.55}, std::pair{"focus", 0.6}));
}

TEST_F(RunLoopTest, InvalidateFromAnywhere) {
    // Before it fires.
    auto never = recorder("never", 0.5);
    never->invalidate();
    never->invalidate();  // twice is harmless
    // From its own action: a repeating timer that stops itself.
    int count = 0;
    auto self = NSTimer::scheduledTimerWithTimeInterval(
        0.2,
        [&](NSTimer& t) {
            if (++count == 3) {
                t.invalidate();
            }
        },
        {}, true);
    // From another timer's action, due at the same moment but later in order.
    std::shared_ptr<NSTimer> victim;
    NSTimer::scheduledTimerWithTimeInterval(1.0, [&](NSTimer&) { victim->invalidate(); });
    victim = recorder("victim", 1.0);

    loop().advance(2.0);
    EXPECT_TRUE(fired_.empty());
    EXPECT_EQ(count, 3);
    EXPECT_FALSE(never->isValid());
    EXPECT_FALSE(self->isValid());
    EXPECT_FALSE(victim->isValid());
    EXPECT_EQ(loop().scheduledTimerCount(), 0u);
}

TEST_F(RunLoopTest, AOneShotTimerIsValidUntilItHasFired) {
    bool validInsideAction = false;
    auto timer = NSTimer::scheduledTimerWithTimeInterval(
        1.0, [&](NSTimer& t) { validInsideAction = t.isValid(); }, std::string("info"));
    EXPECT_TRUE(timer->isValid());
    EXPECT_EQ(std::any_cast<std::string>(timer->userInfo()), "info");
    loop().advance(0.999);
    EXPECT_TRUE(timer->isValid());
    loop().advance(0.01);
    EXPECT_TRUE(validInsideAction);
    EXPECT_FALSE(timer->isValid());
}

// The loop holds the timer and what its action holds; the caller's handle need not own it.
TEST_F(RunLoopTest, TheLoopOwnsScheduledTimersAndTheirTargets) {
    struct Target {
        int calls = 0;
        void tick() { ++calls; }
    };
    auto target = std::make_shared<Target>();
    std::weak_ptr<Target> watch = target;
    std::weak_ptr<NSTimer> handle =
        NSTimer::scheduledTimerWithTimeInterval(1.0, target, &Target::tick, {}, true);
    target.reset();
    ASSERT_FALSE(handle.expired());
    ASSERT_FALSE(watch.expired());
    loop().advance(2.0);
    EXPECT_EQ(watch.lock()->calls, 2);
    handle.lock()->invalidate();
    EXPECT_TRUE(handle.expired());
    EXPECT_TRUE(watch.expired()) << "the target is let go with its timer";

    // A one-shot timer is let go once it has fired.
    std::weak_ptr<NSTimer> once = NSTimer::scheduledTimerWithTimeInterval(0.5, [] {});
    EXPECT_FALSE(once.expired());
    loop().advance(0.5);
    EXPECT_TRUE(once.expired());
}

TEST_F(RunLoopTest, SelectorThatTakesItsTimer) {
    struct Target {
        std::vector<NSTimeInterval> seen;
        void fired(NSTimer* timer) { seen.push_back(timer->timeInterval()); }
    };
    auto target = std::make_shared<Target>();
    NSTimer::scheduledTimerWithTimeInterval(0.1, target, &Target::fired);
    loop().advance(1.0);
    EXPECT_THAT(target->seen, ElementsAre(0.1));
}

TEST_F(RunLoopTest, ObserversRunOncePerPassAfterTheTimers) {
    std::vector<std::string> events;
    int id = loop().addBeforeWaitingObserver([&] { events.push_back("observer"); });
    NSTimer::scheduledTimerWithTimeInterval(0.1, [&] { events.push_back("timer 0.1"); });
    NSTimer::scheduledTimerWithTimeInterval(0.2, [&] { events.push_back("timer 0.2"); });
    loop().advance(1.0);
    loop().runOnce(0);
    loop().removeObserver(id);
    loop().runOnce(0);
    EXPECT_THAT(events, ElementsAre("timer 0.1", "timer 0.2", "observer", "observer"));
}

TEST_F(RunLoopTest, ResetForgetsEverythingOfThePreviousRun) {
    auto timer = recorder("old", 1.0, true);
    int observed = 0;
    loop().addBeforeWaitingObserver([&] { ++observed; });
    loop().useVirtualClock(100.0);
    EXPECT_FALSE(timer->isValid());
    EXPECT_EQ(loop().scheduledTimerCount(), 0u);
    EXPECT_EQ(loop().now(), 100.0);
    loop().advance(5.0);
    EXPECT_TRUE(fired_.empty());
    EXPECT_EQ(observed, 0);
}

// What the loop asks poll() for: it sleeps until the next timer, and with none it sleeps until
// input or a signal wakes it. An idle application with one repeating timer wakes for that timer
// alone.
TEST_F(RunLoopTest, SleepsInPollUntilTheNextTimer) {
    struct Call {
        int timeoutMs;
        NSTimeInterval at;
    };
    std::vector<Call> calls;
    int ticks = 0;
    loop().setPollFunction([&](pollfd*, nfds_t, int timeoutMs) {
        calls.push_back({timeoutMs, loop().now()});
        if (calls.size() == 4) {
            loop().stop(7);
        }
        return 0;
    });
    NSTimer::scheduledTimerWithTimeInterval(
        60.0, [&] { ++ticks; }, {}, true);
    recorder("once", 0.25);
    EXPECT_EQ(loop().run(), 7);
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].timeoutMs, 250);
    EXPECT_EQ(calls[0].at, 0.0);
    EXPECT_EQ(calls[1].timeoutMs, 59750);
    EXPECT_EQ(calls[1].at, 0.25);
    for (size_t i = 2; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].timeoutMs, 60000) << i;
        EXPECT_EQ(calls[i].at, 60.0 * static_cast<double>(i - 1)) << i;
    }
    EXPECT_THAT(fired_, ElementsAre(std::pair{"once", 0.25}));
    EXPECT_EQ(ticks, 3);
    EXPECT_EQ(loop().now(), 180.0);

    // Nothing scheduled: no limit. A pass with a limit of its own keeps it when it is sooner.
    loop().useVirtualClock();
    calls.clear();
    loop().setPollFunction([&](pollfd*, nfds_t, int timeoutMs) {
        calls.push_back({timeoutMs, loop().now()});
        return 0;
    });
    loop().runOnce(-1);
    loop().runOnce(0.0123);
    recorder("far", 10.0);
    loop().runOnce(0.5);
    loop().runOnce(20.0);
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].timeoutMs, -1);
    EXPECT_EQ(calls[1].timeoutMs, 13) << "rounded up, so that the wait never ends early";
    EXPECT_EQ(calls[2].timeoutMs, 500);
    EXPECT_EQ(calls[3].timeoutMs, 10000);
    EXPECT_EQ(loop().now(), 0.0) << "runOnce alone never moves the virtual clock";
}

TEST_F(RunLoopTest, WatchesFileDescriptorsBesideTheSignalPipe) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    std::string received;
    loop().addFileDescriptor(fds[0], [&](int fd) {
        char buffer[16];
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0) {
            received.append(buffer, static_cast<size_t>(n));
        }
    });
    std::vector<int> polledFds;
    loop().setPollFunction([&](pollfd* p, nfds_t n, int timeoutMs) {
        polledFds.clear();
        for (nfds_t i = 0; i < n; ++i) {
            polledFds.push_back(p[i].fd);
        }
        (void)timeoutMs;
        return ::poll(p, n, 0);
    });
    loop().runOnce(0);
    EXPECT_EQ(received, "");
    EXPECT_EQ(polledFds.size(), 2u);
    EXPECT_THAT(polledFds, testing::Contains(fds[0]));
    ASSERT_EQ(write(fds[1], "abc", 3), 3);
    loop().runOnce(0);
    EXPECT_EQ(received, "abc");

    loop().removeFileDescriptor(fds[0]);
    ASSERT_EQ(write(fds[1], "d", 1), 1);
    loop().runOnce(0);
    EXPECT_EQ(received, "abc");
    EXPECT_EQ(polledFds.size(), 1u);
    close(fds[0]);
    close(fds[1]);
}

// A descriptor closed behind the loop's back would make every poll() return at once.
TEST_F(RunLoopTest, ADescriptorClosedBehindItsBackIsDropped) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    int calls = 0;
    loop().addFileDescriptor(fds[0], [&](int) { ++calls; });
    close(fds[0]);
    close(fds[1]);
    int polls = 0;
    nfds_t lastCount = 0;
    loop().setPollFunction([&](pollfd* p, nfds_t n, int) {
        ++polls;
        lastCount = n;
        return ::poll(p, n, 0);
    });
    loop().runOnce(0);
    loop().runOnce(0);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(polls, 2);
    EXPECT_EQ(lastCount, 1u) << "only the signal pipe is left";
}

// The handlers run from the loop, in the pass after the signal, never inside the signal handler.
TEST_F(RunLoopTest, SignalsReachTheirHandlersThroughTheLoop) {
    std::vector<int> handled;
    loop().addSignalHandler(SIGWINCH, [&](int signo) { handled.push_back(signo); });
    loop().addSignalHandler(SIGUSR1, [&](int signo) { handled.push_back(signo); });
    raise(SIGWINCH);
    raise(SIGUSR1);
    raise(SIGWINCH);
    EXPECT_TRUE(handled.empty()) << "nothing runs inside the signal handler";
    loop().runOnce(0);
    EXPECT_THAT(handled, ElementsAre(SIGWINCH, SIGUSR1, SIGWINCH));

    loop().removeSignalHandler(SIGWINCH);
    raise(SIGWINCH);
    loop().runOnce(0);
    EXPECT_EQ(handled.size(), 3u);

    // advance() delivers them too, before any timer.
    std::vector<std::string> order;
    loop().addSignalHandler(SIGWINCH, [&](int) { order.push_back("resize"); });
    NSTimer::scheduledTimerWithTimeInterval(0.1, [&] { order.push_back("timer"); });
    raise(SIGWINCH);
    loop().advance(1.0);
    EXPECT_THAT(order, ElementsAre("resize", "timer"));
}

class EndingSignalTest : public RunLoopTest, public testing::WithParamInterface<int> {};

// SIGINT, SIGTERM and SIGHUP end run() cleanly: the pass that was running finishes, nothing after
// it runs, and run() returns so that the application can say goodbye.
TEST_P(EndingSignalTest, EndsTheLoopCleanly) {
    const int signo = GetParam();
    std::vector<std::string> events;
    NSTimer::scheduledTimerWithTimeInterval(1.0, [&] {
        events.push_back("raise");
        raise(signo);
    });
    NSTimer::scheduledTimerWithTimeInterval(1.0, [&] { events.push_back("same pass"); });
    NSTimer::scheduledTimerWithTimeInterval(2.0, [&] { events.push_back("too late"); });
    EXPECT_EQ(loop().run(), 0);
    EXPECT_THAT(events, ElementsAre("raise", "same pass"));
    EXPECT_FALSE(loop().isRunning());
    EXPECT_EQ(loop().now(), 1.0);

    // With a handler of its own the application decides: here it ends with a status.
    loop().addSignalHandler(signo, [&](int s) {
        events.push_back("handler " + std::to_string(s));
        loop().stop(3);
    });
    NSTimer::scheduledTimerWithTimeInterval(0.5, [&] { raise(signo); });
    EXPECT_EQ(loop().run(), 3);
    EXPECT_THAT(events, ElementsAre("raise", "same pass", "handler " + std::to_string(signo)));
    EXPECT_EQ(loop().now(), 1.5);
    EXPECT_EQ(loop().scheduledTimerCount(), 1u) << "the timer at 2.0 is still pending";
}

INSTANTIATE_TEST_SUITE_P(Signals, EndingSignalTest, testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const testing::TestParamInfo<int>& info) {
                             return std::string(sigabbrev_np(info.param));
                         });

// A signal that arrives before run() is not lost: the first pass ends the loop.
TEST_F(RunLoopTest, ATerminateBeforeRunStillEndsIt) {
    raise(SIGTERM);
    NSTimer::scheduledTimerWithTimeInterval(1.0, [&] { fired_.emplace_back("timer", 1.0); });
    EXPECT_EQ(loop().run(), 0);
    EXPECT_TRUE(fired_.empty());
}

// Waits until `pid` has ended without reaping it; SIGCHLD has then been delivered.
void waitUntilEnded(pid_t pid) {
    ASSERT_TRUE(support::waitUntilEnded(pid))
        << "pid " << pid << " still ran after " << support::kUsualDeadline.count() << " s";
}

TEST_F(RunLoopTest, ReapsItsChildrenWhenSIGCHLDComesThroughTheLoop) {
    std::vector<std::pair<pid_t, int>> ended;
    int sigchldHandled = 0;
    loop().addSignalHandler(SIGCHLD, [&](int) { ++sigchldHandled; });

    pid_t watched = fork();
    ASSERT_GE(watched, 0);
    if (watched == 0) {
        _exit(5);
    }
    loop().addChildProcess(watched, [&](pid_t pid, int status) {
        ended.emplace_back(pid, WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    });
    // A child the loop was not told about is left to whoever started it.
    pid_t stranger = fork();
    ASSERT_GE(stranger, 0);
    if (stranger == 0) {
        _exit(6);
    }
    ASSERT_NO_FATAL_FAILURE(waitUntilEnded(watched));
    ASSERT_NO_FATAL_FAILURE(waitUntilEnded(stranger));
    EXPECT_TRUE(ended.empty()) << "nothing is reaped inside the signal handler";
    EXPECT_THAT(loop().childProcesses(), ElementsAre(watched));

    loop().runOnce(0);
    EXPECT_THAT(ended, ElementsAre(std::pair{watched, 5}));
    EXPECT_TRUE(loop().childProcesses().empty());
    EXPECT_GE(sigchldHandled, 1) << "the application's own SIGCHLD handler still runs";
    int status = 0;
    EXPECT_EQ(waitpid(watched, &status, WNOHANG), -1) << "already reaped";
    ASSERT_EQ(waitpid(stranger, &status, WNOHANG), stranger) << "not reaped by the loop";
    EXPECT_EQ(WEXITSTATUS(status), 6);
}

// A child that ended before the loop was told of it is reaped all the same.
TEST_F(RunLoopTest, ReapsAChildThatEndedBeforeItWasAdded) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        _exit(0);
    }
    ASSERT_NO_FATAL_FAILURE(waitUntilEnded(child));
    loop().runOnce(0);  // the SIGCHLD is spent before anyone watches the child
    bool heard = false;
    loop().addChildProcess(child, [&](pid_t, int) { heard = true; });
    loop().runOnce(0);
    EXPECT_TRUE(heard);
    EXPECT_TRUE(loop().childProcesses().empty());
}

// The real clock and the real poll(): a short timer ends a run() that sleeps rather than spins.
// This is the one test that waits for real time; the point is the monotonic clock itself.
TEST_F(RunLoopTest, OnTheMonotonicClockTheLoopSleepsUntilTheTimer) {
    loop().useMonotonicClock();
    int polls = 0;
    loop().setPollFunction([&](pollfd* p, nfds_t n, int timeoutMs) {
        ++polls;
        return ::poll(p, n, timeoutMs);
    });
    const NSTimeInterval start = loop().now();
    NSTimeInterval firedAt = 0;
    NSTimer::scheduledTimerWithTimeInterval(0.02, [&] {
        firedAt = loop().now();
        loop().stop(0);
    });
    EXPECT_EQ(loop().run(), 0);
    EXPECT_GE(firedAt - start, 0.02);
    EXPECT_LE(polls, 3) << "the loop spun instead of sleeping";
}

}  // namespace

#pragma once

#include <any>
#include <concepts>
#include <functional>
#include <memory>

#include "Platform/Foundation/NSDate.h"

class NSRunLoop;

// A timer on the main run loop. The run loop holds a scheduled timer until it is invalidated or,
// when it does not repeat, until it has fired; whoever schedules it keeps at most a weak handle.
class NSTimer : public std::enable_shared_from_this<NSTimer> {
  public:
    using Action = std::function<void(NSTimer&)>;

    // Schedules on the current (main) run loop in its default mode. The action stands for the
    // target and selector: it holds whatever the target is, for as long as the run loop holds
    // the timer.
    static std::shared_ptr<NSTimer> scheduledTimerWithTimeInterval(NSTimeInterval interval,
                                                                   Action action,
                                                                   std::any userInfo = {},
                                                                   bool repeats = false);

    // An action that does not need to see its timer.
    template <class F>
    requires(std::invocable<F&> && !std::invocable<F&, NSTimer&>) static std::shared_ptr<
        NSTimer> scheduledTimerWithTimeInterval(NSTimeInterval interval, F action,
                                                std::any userInfo = {}, bool repeats = false) {
        return scheduledTimerWithTimeInterval(
            interval, Action([action = std::move(action)](NSTimer&) mutable { action(); }),
            std::move(userInfo), repeats);
    }

    // Target and selector spelled as on the platform: the target is held until the timer ends.
    template <class T>
    static std::shared_ptr<NSTimer> scheduledTimerWithTimeInterval(NSTimeInterval interval,
                                                                   std::shared_ptr<T> target,
                                                                   void (T::*selector)(),
                                                                   std::any userInfo = {},
                                                                   bool repeats = false) {
        return scheduledTimerWithTimeInterval(
            interval, [target, selector](NSTimer&) { ((*target).*selector)(); },
            std::move(userInfo), repeats);
    }
    template <class T>
    static std::shared_ptr<NSTimer> scheduledTimerWithTimeInterval(NSTimeInterval interval,
                                                                   std::shared_ptr<T> target,
                                                                   void (T::*selector)(NSTimer*),
                                                                   std::any userInfo = {},
                                                                   bool repeats = false) {
        return scheduledTimerWithTimeInterval(
            interval, [target, selector](NSTimer& t) { ((*target).*selector)(&t); },
            std::move(userInfo), repeats);
    }

    NSTimer(NSTimeInterval interval, Action action, std::any userInfo, bool repeats);

    void invalidate();
    bool isValid() const { return valid_; }
    NSTimeInterval timeInterval() const { return interval_; }
    NSTimeInterval fireDate() const { return fireDate_; }
    const std::any& userInfo() const { return userInfo_; }
    bool repeats() const { return repeats_; }

  private:
    friend class NSRunLoop;
    NSTimeInterval interval_;
    Action action_;
    std::any userInfo_;
    bool repeats_;
    bool valid_ = true;
    NSTimeInterval start_ = 0.0;
    NSTimeInterval fireDate_ = 0.0;
    unsigned long long sequence_ = 0;  // keeps timers due at the same moment in scheduling order
    NSRunLoop* runLoop_ = nullptr;
};

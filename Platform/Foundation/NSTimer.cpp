#include "Platform/Foundation/NSTimer.h"

#include <algorithm>

#include "Platform/Foundation/NSRunLoop.h"

namespace {
// The platform refuses intervals below a tenth of a millisecond; a repeating timer of interval 0
// would otherwise fire forever within one moment.
constexpr NSTimeInterval kMinimumInterval = 0.0001;
}  // namespace

NSTimer::NSTimer(NSTimeInterval interval, Action action, std::any userInfo, bool repeats)
    : interval_(std::max(interval, repeats ? kMinimumInterval : 0.0)),
      action_(std::move(action)),
      userInfo_(std::move(userInfo)),
      repeats_(repeats) {}

std::shared_ptr<NSTimer> NSTimer::scheduledTimerWithTimeInterval(NSTimeInterval interval,
                                                                 Action action, std::any userInfo,
                                                                 bool repeats) {
    auto timer =
        std::make_shared<NSTimer>(interval, std::move(action), std::move(userInfo), repeats);
    NSRunLoop::currentRunLoop().addTimer(timer);
    return timer;
}

void NSTimer::invalidate() {
    if (!valid_) {
        return;
    }
    valid_ = false;
    if (runLoop_ != nullptr) {
        NSRunLoop* loop = runLoop_;
        runLoop_ = nullptr;
        loop->removeTimer(this);  // may drop the last reference to this timer
    }
}

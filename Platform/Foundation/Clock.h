#pragma once

#include "Platform/Foundation/NSDate.h"

// Where the run loop reads the time. The application runs on the monotonic clock; tests run on
// a virtual clock that only moves when they advance it, so nothing in a test waits for real time.
class Clock {
  public:
    virtual ~Clock() = default;
    virtual NSTimeInterval now() const = 0;
    virtual bool isVirtual() const = 0;
};

class MonotonicClock final : public Clock {
  public:
    NSTimeInterval now() const override;
    bool isVirtual() const override { return false; }
};

class VirtualClock final : public Clock {
  public:
    explicit VirtualClock(NSTimeInterval start = 0.0) : current_(start) {}
    NSTimeInterval now() const override { return current_; }
    bool isVirtual() const override { return true; }
    void set(NSTimeInterval t) { current_ = t; }

  private:
    NSTimeInterval current_;
};

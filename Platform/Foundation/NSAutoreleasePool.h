#pragma once

// Brackets the run in main, as on the platform. Ownership is C++'s own here (values, unique_ptr,
// shared_ptr), so there is nothing for a pool to release; the scope only marks where the
// application's objects live.
class NSAutoreleasePool {
  public:
    NSAutoreleasePool() = default;
    ~NSAutoreleasePool() = default;
    NSAutoreleasePool(const NSAutoreleasePool&) = delete;
    NSAutoreleasePool& operator=(const NSAutoreleasePool&) = delete;
};

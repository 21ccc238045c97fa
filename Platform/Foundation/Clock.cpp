/*
 * Reads CLOCK_MONOTONIC in seconds, untouched by changes to the wall clock.
 */
#include "Platform/Foundation/Clock.h"

#include <time.h>

NSTimeInterval MonotonicClock::now() const {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

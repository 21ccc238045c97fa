#pragma once

#include <gtest/gtest.h>

#include "tests/Support/Support.h"

// Skips the test because a tool it needs is missing, or fails it under CI=true, where a skipped
// check would pass unseen. `message` may stream: MISSING_TOOL("locale " << name << " missing").
#define MISSING_TOOL(message)                                                       \
    do {                                                                            \
        if (::support::missingToolIsAFailure()) {                                   \
            GTEST_FAIL() << message << " (a missing tool fails the test under CI)"; \
        }                                                                           \
        GTEST_SKIP() << message;                                                    \
    } while (false)

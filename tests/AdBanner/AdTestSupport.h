#pragma once

// Kept for the tests that include this header for them.
#include <ftw.h>
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "Platform/AdBanner/AdBannerView.h"
#include "Platform/Foundation/NSLog.h"
#include "Platform/Foundation/NSRunLoop.h"
#include "tests/Support/Support.h"

namespace adtest {

using support::ScopedEnvironment;
using support::TemporaryFolder;

// The messages of the log lines written so far (the part after "Cestovo[pid] ").
inline std::vector<std::string> logMessages() {
    std::vector<std::string> messages;
    std::ifstream file(NSLogPath());
    std::string line;
    while (std::getline(file, line)) {
        size_t start = line.find("] ");
        messages.push_back(start == std::string::npos ? line : line.substr(start + 2));
    }
    return messages;
}

inline size_t countContaining(const std::vector<std::string>& lines, const std::string& part) {
    size_t n = 0;
    for (const auto& line : lines) {
        n += line.find(part) != std::string::npos ? 1 : 0;
    }
    return n;
}

// Every test starts on a fresh virtual clock with its own log and the built-in ads, and records
// each ad request as the run loop's time and the banner it was made on.
class AdEnvironment {
  public:
    struct Request {
        double time;
        std::weak_ptr<AdBannerView> banner;
    };

    AdEnvironment()
        : state_("XDG_STATE_HOME", folder.path().c_str()), ads_("CESTOVO_ADS", nullptr) {
        NSRunLoop::mainRunLoop().useVirtualClock();
        AdBannerView::setRequestObserver([this](AdBannerView& banner) {
            requests.push_back({now(), banner.sharedSelf<AdBannerView>()});
        });
    }
    ~AdEnvironment() {
        AdBannerView::setRequestObserver({});
        NSRunLoop::mainRunLoop().useVirtualClock();
    }

    static double now() { return NSRunLoop::mainRunLoop().now(); }
    static void advance(double seconds) { NSRunLoop::mainRunLoop().advance(seconds); }
    static size_t timerCount() { return NSRunLoop::mainRunLoop().scheduledTimerCount(); }
    void setAds(const char* value) { ads_.set(value); }

    TemporaryFolder folder;
    std::vector<Request> requests;

  private:
    ScopedEnvironment state_;
    ScopedEnvironment ads_;
};

}  // namespace adtest

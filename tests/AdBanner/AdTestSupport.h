#pragma once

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

namespace adtest {

// A fresh folder under $TMPDIR (or /tmp), removed with everything in it at the end.
class TemporaryFolder {
  public:
    TemporaryFolder() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern =
            std::string(base != nullptr && base[0] == '/' ? base : "/tmp") + "/cestovo-ads-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        path_ = pattern;
    }
    ~TemporaryFolder() {
        nftw(
            path_.c_str(),
            [](const char* path, const struct stat*, int, FTW*) { return std::remove(path); }, 16,
            FTW_DEPTH | FTW_PHYS);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

    std::string write(const std::string& name, const std::string& text) const {
        std::string file = *this / name;
        std::ofstream(file, std::ios::binary) << text;
        return file;
    }

  private:
    std::string path_;
};

// Sets (or, with null, unsets) an environment variable for a scope.
class ScopedEnvironment {
  public:
    ScopedEnvironment(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        set(value);
    }
    ~ScopedEnvironment() { set(old_ ? old_->c_str() : nullptr); }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

    void set(const char* value) {
        if (value != nullptr) {
            setenv(name_.c_str(), value, 1);
        } else {
            unsetenv(name_.c_str());
        }
    }

  private:
    std::string name_;
    std::optional<std::string> old_;
};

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

// With ads on, the application ends while the ad host's refresh timer is pending: the end takes the
// timer with it, frees the host, and no ad is asked for afterwards.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "IBSupport/AdViewController.h"
#include "Platform/AdBanner/AdBannerView.h"
#include "Platform/Foundation/NSRunLoop.h"
#include "tests/Support/Support.h"

namespace apptest {
namespace {

// The ad host among the views of the window, through the view its controller loaded.
AdViewController* findAdHost(const UIView& view) {
    if (auto* host = dynamic_cast<AdViewController*>(view.viewController())) {
        return host;
    }
    for (const auto& subview : view.subviews()) {
        if (AdViewController* host = findAdHost(*subview)) {
            return host;
        }
    }
    return nullptr;
}

class AdLifetimeTest : public AppTest {
  protected:
    std::string adsSetting() const override { return adsFile_; }
    void SetUp() override {
        adsFile_ = adsFolder_.write("ads.txt", "Fresh bread every morning");
        AppTest::SetUp();
        AdBannerView::setRequestObserver(
            [this](AdBannerView&) { requestTimes_.push_back(NSRunLoop::mainRunLoop().now()); });
    }
    void TearDown() override {
        AdBannerView::setRequestObserver({});
        AppTest::TearDown();
    }

    support::TemporaryFolder adsFolder_{"ads"};
    std::string adsFile_;
    std::vector<double> requestTimes_;
};

TEST_F(AdLifetimeTest, EndingWhileARefreshIsPendingLeavesNoTimerNoHostAndNoRequest) {
    seedStore(kThreeEntries);
    launch();
    ASSERT_TRUE(shows("Fresh bread every morning")) << screen();
    ASSERT_EQ(requestTimes_.size(), 1u) << "one request at the start";
    AdViewController* host = findAdHost(*delegate().window());
    ASSERT_NE(host, nullptr) << "no view of the window belongs to the ad host";
    const std::weak_ptr<AdViewController> watch = host->sharedSelf<AdViewController>();
    NSRunLoop& loop = NSRunLoop::mainRunLoop();
    // Halfway to the next refresh: its timer waits, and nothing else does.
    driver().advance(AdViewController::kRefreshInterval / 2);
    ASSERT_EQ(requestTimes_.size(), 1u);
    ASSERT_GE(loop.scheduledTimerCount(), 1u) << "the refresh timer is pending";

    driver().terminate();
    EXPECT_EQ(loop.scheduledTimerCount(), 0u) << "a timer outlived the application";
    EXPECT_TRUE(watch.expired()) << "the ad host outlived the application";

    loop.advance(10 * AdViewController::kRefreshInterval);
    EXPECT_EQ(requestTimes_.size(), 1u) << "an ad was asked for after the end";
}

}  // namespace
}  // namespace apptest

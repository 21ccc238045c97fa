/*
 * Tests of AdViewController on the AdEnvironment virtual clock. Each test hangs a host view in a
 * 40 by 12 window, wakes the controller, and advances time so that the banner's answer, half a
 * second after each request in these tests, and the 60-second refresh timer fire in order. The
 * environment's request observer records every request with its time, so tests count and time
 * them, while the log, the host's visibility and its subviews show received and failed ads. Ads
 * come from the CESTOVO_ADS setting: "off", a file of the test's own, or unset for the built-in
 * ads.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "IBSupport/AdViewController.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIWindow.h"
#include "tests/AdBanner/AdTestSupport.h"

namespace {

using adtest::AdEnvironment;
using adtest::countContaining;
using adtest::logMessages;

// countContaining matches these as substrings of the messages, so they need only be part of a log
// line.
constexpr const char* kReceivedLine = "an ad was received";
constexpr const char* kFailedLine = "receiving an ad failed";

// The host view sits at the bottom of a window, as the main interface file places it; the
// controller is woken as the interface loader would wake it.
class AdViewControllerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The host goes into the window before it becomes the controller's view, so the controller
        // finds it already placed.
        window->addSubview(host);
        controller->setView(host);
    }

    void wake() {
        controller->awakeFromNib();
        // An ASSERT in a void helper leaves only the helper; a test whose wake fails finds banner
        // empty, and those that lock it then stop at their own ASSERT_TRUE.
        ASSERT_EQ(env.requests.size(), 1u) << "the wake-up asks for exactly one banner";
        // Held weakly so the test never keeps the banner alive itself; AFailureBeforeAnyAd relies
        // on this to see the banner expire.
        banner = env.requests[0].banner;
    }

    // Ads from a file of the test's own, so that a test can take them away.
    std::string useAdsFile(const std::string& text) {
        // The setting stays changed for the rest of the test; the environment's ScopedEnvironment
        // restores it when the fixture ends.
        std::string file = env.folder.write("ads.txt", text);
        env.setAds(file.c_str());
        return file;
    }

    std::vector<double> requestTimes() const {
        std::vector<double> times;
        for (const auto& request : env.requests) {
            times.push_back(request.time);
        }
        return times;
    }

    // Declared first, so it is built first (virtual clock and request observer in place) and
    // destroyed last, after the controller, host and window.
    AdEnvironment env;
    std::shared_ptr<UIWindow> window = std::make_shared<UIWindow>(CGRectMake(0, 0, 40, 12));
    // Rows 10 and 11 of the 12-row window, its bottom two.
    std::shared_ptr<UIView> host = std::make_shared<UIView>(CGRectMake(0, 10, 40, 2));
    std::shared_ptr<AdViewController> controller = std::make_shared<AdViewController>();
    std::weak_ptr<AdBannerView> banner;
};

TEST_F(AdViewControllerTest, WakeUpHidesTheHostAndAsksForABannerThatIsInNoViewYet) {
    wake();
    EXPECT_TRUE(host->isHidden());
    auto held = banner.lock();
    ASSERT_TRUE(held) << "the controller holds the banner";
    EXPECT_EQ(held->superview(), nullptr);
    EXPECT_TRUE(host->subviews().empty());
    EXPECT_TRUE(held->isWaitingForAnswer());
    // The answer pending half a second is itself a run-loop timer, so one timer means no refresh
    // timer has started yet.
    EXPECT_EQ(env.timerCount(), 1u)
        << "only the component's answer is on its way: no refresh timer";
    EXPECT_TRUE(logMessages().empty());
}

TEST_F(AdViewControllerTest, KeepsItselfAliveFromItsWakeUp) {
    wake();
    std::weak_ptr<AdViewController> watch = controller;
    // Dropping the test's only reference: the controller must be held by something of its own from
    // awakeFromNib on.
    controller.reset();
    ASSERT_FALSE(watch.expired());
    env.advance(0.5);
    EXPECT_FALSE(host->isHidden()) << "and still answers the component";
}

TEST_F(AdViewControllerTest, AnAdShowsTheHostWithTheBannerFillingItAndStartsOneRefreshTimer) {
    wake();
    // 0.499 and then 0.001 pin the first ad to exactly 0.5 s after the request at 0.
    env.advance(0.499);
    EXPECT_TRUE(host->isHidden()) << "hidden until the first ad";
    env.advance(0.001);

    EXPECT_FALSE(host->isHidden());
    auto held = banner.lock();
    ASSERT_TRUE(held);
    ASSERT_EQ(host->subviews().size(), 1u);
    EXPECT_EQ(host->subviews()[0], held);
    EXPECT_EQ(held->frame(), host->bounds());
    EXPECT_EQ(held->frame(), CGRectMake(0, 0, 40, 2));
    EXPECT_TRUE(held->currentAd());
    EXPECT_EQ(env.timerCount(), 1u) << "exactly one refresh timer";
    // Measured at 0.5 right after the ad, so the next tick is due at 60.5.
    EXPECT_DOUBLE_EQ(NSRunLoop::mainRunLoop().timeUntilNextTimer(), 60.0);

    auto log = logMessages();
    EXPECT_EQ(countContaining(log, kReceivedLine), 1u);
    EXPECT_EQ(countContaining(log, kFailedLine), 0u);
}

TEST_F(AdViewControllerTest, RefreshTicksAskForAFreshAdSixtySecondsAfterEachAd) {
    wake();
    env.advance(300.0);
    // Each ad arrives 0.5 s after its request and restarts the 60-second period.
    std::vector<double> expected{0.0, 60.5, 121.0, 181.5, 242.0};
    EXPECT_EQ(requestTimes(), expected);
    for (size_t i = 1; i < env.requests.size(); ++i) {
        EXPECT_EQ(env.requests[i].banner.lock(), banner.lock()) << "always the one banner";
    }
    EXPECT_EQ(env.timerCount(), 1u) << "after five ads, still one refresh timer";
    EXPECT_EQ(countContaining(logMessages(), kReceivedLine), 5u);
    EXPECT_EQ(host->subviews().size(), 1u) << "adding the banner again only brings it to the front";

    // House ads follow each other in turn.
    auto held = banner.lock();
    ASSERT_TRUE(held);
    const auto& inventory = AdInventoryBuiltIn();
    // The fifth ad is index 4 of the turn, wrapping around when the built-in inventory has fewer
    // than five ads.
    EXPECT_EQ(held->currentAd(), inventory[4 % inventory.size()]);
}

TEST_F(AdViewControllerTest, ASecondAdRestartsThePeriodFromThatAd) {
    wake();
    env.advance(30.5);  // the first ad came at 0.5
    auto held = banner.lock();
    ASSERT_TRUE(held);
    // Calling didReceiveAd directly stands for an ad at 30.5 without a request, so the request
    // count stays at one.
    controller->didReceiveAd(*held);  // a second ad, at 30.5
    EXPECT_EQ(env.timerCount(), 1u) << "the running timer was invalidated before the next";
    // Up to 90.499 s, which includes 60.5, where the timer started by the first ad would have
    // fired.
    env.advance(59.999);
    EXPECT_EQ(env.requests.size(), 1u) << "no tick 60 s after the first ad";
    env.advance(0.001);
    ASSERT_EQ(env.requests.size(), 2u);
    EXPECT_DOUBLE_EQ(env.requests[1].time, 90.5);
}

TEST_F(AdViewControllerTest, AFailureBeforeAnyAdLeavesTheHostHiddenForGood) {
    // With ads "off" the single request fails when its answer comes at 0.5.
    env.setAds("off");
    wake();
    env.advance(0.5);

    EXPECT_TRUE(host->isHidden());
    EXPECT_TRUE(banner.expired()) << "the controller gave the banner up";
    EXPECT_EQ(env.timerCount(), 0u) << "no refresh timer";
    auto log = logMessages();
    EXPECT_EQ(countContaining(log, kFailedLine), 1u);
    EXPECT_EQ(countContaining(log, kReceivedLine), 0u);

    // Unset, as AdEnvironment starts, which would give the built-in ads again.
    env.setAds(nullptr);  // even were ads back, nobody asks
    env.advance(3600.0);
    // Called directly, as a timer would; with the banner given up it asks for nothing.
    controller->refreshAd(nullptr);  // a tick without a banner does nothing
    EXPECT_EQ(env.requests.size(), 1u) << "no second request, ever";
    EXPECT_TRUE(host->isHidden());
    EXPECT_TRUE(host->subviews().empty());
    EXPECT_EQ(env.timerCount(), 0u);
}

TEST_F(AdViewControllerTest, AFailureAfterAnAdLeavesTheLastAdOnScreenWhileTicksRequestNothing) {
    // A line without a tab makes an ad whose second part is empty.
    useAdsFile("The one and only ad\n");
    wake();
    env.advance(0.5);
    auto shown = banner.lock();
    ASSERT_TRUE(shown);
    ASSERT_EQ(shown->currentAd(), (HouseAd{"The one and only ad", ""}));
    // Released so that only the host keeps the banner; it is found again below through the host's
    // subviews.
    shown.reset();

    // An empty file has no ads, so the next request fails.
    useAdsFile("");     // the next request fails
    // From 0.5, the refresh tick falls at 60.5 and its failing answer at 61.0.
    env.advance(60.0);  // tick at 60.5 ...
    ASSERT_EQ(env.requests.size(), 2u);
    env.advance(0.5);  // ... failed at 61.0

    EXPECT_FALSE(host->isHidden());
    ASSERT_EQ(host->subviews().size(), 1u) << "the banner stays in the host view";
    auto kept = std::dynamic_pointer_cast<AdBannerView>(host->subviews()[0]);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->currentAd(), (HouseAd{"The one and only ad", ""}));
    EXPECT_EQ(kept->frame(), host->bounds());
    EXPECT_EQ(countContaining(logMessages(), kFailedLine), 1u);

    // The timer keeps firing every 60 seconds, on the grid of the last ad, and asks for nothing.
    EXPECT_EQ(env.timerCount(), 1u);
    // The ticks stay on the grid of the ad at 0.5: at 61.0 the next is 120.5, and after 600 s
    // more, at 661.0, it is 720.5, both 59.5 s away.
    EXPECT_DOUBLE_EQ(NSRunLoop::mainRunLoop().timeUntilNextTimer(), 59.5);
    useAdsFile("Ads are back\n");
    env.advance(600.0);
    EXPECT_EQ(env.requests.size(), 2u);
    EXPECT_EQ(env.timerCount(), 1u);
    EXPECT_DOUBLE_EQ(NSRunLoop::mainRunLoop().timeUntilNextTimer(), 59.5);
    EXPECT_EQ(kept->currentAd(), (HouseAd{"The one and only ad", ""}));
    EXPECT_FALSE(host->isHidden());
}

// The cases vary the host's origin and its container's offset; the banner must still get the
// host's bounds, origin at zero.
struct HostCase {
    const char* name;
    CGRect container;  // the host's superview, inside the window
    CGRect host;       // in the container
};

class BannerFrameTest : public AdViewControllerTest,
                        public ::testing::WithParamInterface<HostCase> {};

TEST_P(BannerFrameTest, TheBannerFrameIsTheHostBoundsWhenTheAdArrives) {
    auto container = std::make_shared<UIView>(GetParam().container);
    window->addSubview(container);
    host->setFrame(GetParam().host);
    container->addSubview(host);
    wake();
    env.advance(0.5);
    auto held = banner.lock();
    ASSERT_TRUE(held);
    EXPECT_EQ(held->frame(), host->bounds());
    EXPECT_EQ(held->frame().origin, CGPointZero);
    EXPECT_EQ(held->frame().size, GetParam().host.size);

    // The host changes size; the next ad fits the banner to it again.
    host->setFrame(CGRectMake(GetParam().host.origin.x, GetParam().host.origin.y, 17, 1));
    env.advance(60.5);
    ASSERT_EQ(env.requests.size(), 2u);
    EXPECT_EQ(held->frame(), CGRectMake(0, 0, 17, 1));
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, BannerFrameTest,
    ::testing::Values(
        HostCase{"BottomOfTheWindow", CGRectMake(0, 0, 40, 12), CGRectMake(0, 10, 40, 2)},
        HostCase{"OneLineInset", CGRectMake(0, 0, 40, 12), CGRectMake(5, 11, 30, 1)},
        HostCase{"InsideAnOffsetContainer", CGRectMake(3, 2, 30, 9), CGRectMake(1, 6, 25, 2)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AdViewControllerTest, GivesTheSameAnswersAtEveryQueryWithColoursMadeAnew) {
    const std::string identifier = controller->publisherIdentifier();
    // A 15-character identifier that AdPublisherIdentifierIsValid accepts.
    EXPECT_EQ(identifier.size(), 15u);
    EXPECT_TRUE(AdPublisherIdentifierIsValid(identifier));

    struct Query {
        const char* name;
        // A pointer to member function lets one loop call each of the three colour queries.
        std::shared_ptr<UIColor> (AdViewController::*colour)();
        RGBA expected;
    };
    const Query colours[] = {
        {"background", &AdViewController::adBackgroundColor, RGBA{0.0f, 0.0f, 0.0f, 1.0f}},
        {"primary text", &AdViewController::primaryTextColor, RGBA{1.0f, 1.0f, 1.0f, 1.0f}},
        {"secondary text", &AdViewController::secondaryTextColor, RGBA{1.0f, 1.0f, 1.0f, 1.0f}},
    };
    // Three rounds show that repeated queries keep giving the same answers.
    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(controller->publisherIdentifier(), identifier);
        EXPECT_FALSE(controller->mayAskForLocation());
        for (const auto& query : colours) {
            auto first = ((*controller).*query.colour)();
            auto second = ((*controller).*query.colour)();
            ASSERT_TRUE(first && second) << query.name;
            // Compares the shared pointers, not the colours, so two calls must return two distinct
            // objects.
            EXPECT_NE(first, second) << query.name << ": each query makes a new colour";
            EXPECT_EQ(first->rgba(), query.expected) << query.name;
            EXPECT_EQ(second->rgba(), query.expected) << query.name;
        }
    }
}

TEST_F(AdViewControllerTest, TheBannerShowsInBlackAndWhiteAtTheBottomOfTheWindow) {
    // The tab splits the ad into two parts, which land on rows 10 and 11.
    useAdsFile("Fresh rolls\tTwo for one\n");
    wake();
    // One row taller than the 12-row window.
    Canvas before(40, 13);
    window->render(before);
    EXPECT_EQ(before.rowText(10).find("Fresh rolls"), std::string::npos);

    env.advance(0.5);
    Canvas canvas(40, 13);
    window->render(canvas);
    EXPECT_NE(canvas.rowText(10).find("Fresh rolls"), std::string::npos);
    EXPECT_NE(canvas.rowText(11).find("Two for one"), std::string::npos);
    const RGBA black{0.0f, 0.0f, 0.0f, 1.0f}, white{1.0f, 1.0f, 1.0f, 1.0f};
    for (int y = 10; y < 12; ++y) {
        for (int x = 0; x < 40; ++x) {
            const CanvasCell& cell = canvas.at(x, y);
            EXPECT_EQ(cell.style.background, black) << x << "," << y;
            // Blank cells have no text, so only their background is checked.
            if (cell.glyph != " ") {
                EXPECT_EQ(cell.style.foreground, white) << x << "," << y;
            }
        }
    }
}

}  // namespace

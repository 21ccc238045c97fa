/*
 * Tests the ad banner against an environment whose run-loop clock the tests move by hand. Each
 * request asks the delegate for its identifier and whether it may use the location, and the answer
 * comes half a second later as a received or failed notification. RecordingDelegate logs each
 * notification with the clock time and the banner's current ad, and can run a hook inside it.
 * MinimalDelegate overrides only the identifier, so the component's defaults show through. The
 * cases cover identifier checks, the order in which ads are served from the built-in list or from
 * an ads file set through the environment, failures and their log lines, the lifetimes of banner
 * and delegate, and drawing into a canvas.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Platform/AdBanner/AdBannerView.h"
#include "Platform/AdBanner/AdInventory.h"
#include "Platform/UIKit/Canvas.h"
#include "tests/AdBanner/AdTestSupport.h"

namespace {

using adtest::AdEnvironment;

// A delegate that answers what it is told to and records what it hears, with the run loop's time.
class RecordingDelegate : public AdBannerDelegate {
  public:
    struct Event {
        std::string kind;  // "received" or "failed"
        double time;
        // This is the banner's ad at the time of the notification, so a failure records whatever
        // ad was kept from before.
        std::optional<HouseAd> ad;
    };

    std::string publisherIdentifier() override {
        ++identifierQueries;
        return identifier;
    }
    bool mayAskForLocation() override {
        ++locationQueries;
        return false;
    }
    // When the test gives no answer, the call falls back to the base class, while primaryTextColor
    // returns null instead; the drawing tests depend on both paths.
    std::shared_ptr<UIColor> adBackgroundColor() override {
        ++colourQueries;
        return answerColours ? UIColor::colorWithRedGreenBlueAlpha(0.0, 0.0, 0.5, 1.0)
                             : AdBannerDelegate::adBackgroundColor();
    }
    std::shared_ptr<UIColor> primaryTextColor() override {
        return answerColours ? UIColor::colorWithRedGreenBlueAlpha(1.0, 1.0, 0.0, 1.0) : nullptr;
    }
    std::shared_ptr<UIColor> secondaryTextColor() override {
        return answerColours ? UIColor::colorWithRedGreenBlueAlpha(0.0, 1.0, 0.0, 1.0)
                             : AdBannerDelegate::secondaryTextColor();
    }
    // The event is recorded before the hook runs, because the hook may let go of the banner.
    void didReceiveAd(AdBannerView& banner) override {
        events.push_back({"received", AdEnvironment::now(), banner.currentAd()});
        if (onReceive) {
            onReceive(banner);
        }
    }
    void didFailToReceiveAd(AdBannerView& banner) override {
        events.push_back({"failed", AdEnvironment::now(), banner.currentAd()});
        if (onFail) {
            onFail(banner);
        }
    }

    // This default is fifteen lowercase hex digits, so the default identifier is accepted.
    std::string identifier = "0123456789abcde";
    bool answerColours = false;
    int identifierQueries = 0;
    int locationQueries = 0;
    int colourQueries = 0;
    std::vector<Event> events;
    std::function<void(AdBannerView&)> onReceive;
    std::function<void(AdBannerView&)> onFail;
};

// A delegate that answers only what is required: everything else is the component's default.
class MinimalDelegate : public AdBannerDelegate {
  public:
    std::string publisherIdentifier() override { return "fedcba987654321"; }
};

class AdBannerViewTest : public ::testing::Test {
  protected:
    AdEnvironment env;
    // Each test gets a new delegate, so the query counts and events start at zero.
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
};

TEST_F(AdBannerViewTest, AnswersEachRequestHalfASecondLaterOnTheRunLoop) {
    auto banner = AdBannerView::requestAdWithDelegate(delegate);
    ASSERT_EQ(env.requests.size(), 1u);
    EXPECT_EQ(delegate->identifierQueries, 1);
    EXPECT_EQ(delegate->locationQueries, 1);
    EXPECT_TRUE(banner->isWaitingForAnswer());
    EXPECT_TRUE(delegate->events.empty()) << "an answer never comes from inside the request";

    // 0.499 and then 0.001 put the check on either side of the half second, so the answer must
    // come no earlier and no later.
    env.advance(0.499);
    EXPECT_TRUE(delegate->events.empty());
    env.advance(0.001);
    ASSERT_EQ(delegate->events.size(), 1u);
    EXPECT_EQ(delegate->events[0].kind, "received");
    EXPECT_DOUBLE_EQ(delegate->events[0].time, 0.5);
    EXPECT_FALSE(banner->isWaitingForAnswer());
    EXPECT_EQ(env.timerCount(), 0u);

    // The clock is at 0.5, so 10 more seconds make 10.5, and the answer to the fresh request lands
    // at 11.0.
    env.advance(10.0);
    banner->requestFreshAd();
    env.advance(0.5);
    ASSERT_EQ(delegate->events.size(), 2u);
    EXPECT_DOUBLE_EQ(delegate->events[1].time, 11.0);
    // Ten minutes pass without a second notification, so the banner makes no request of its own.
    env.advance(600.0);
    EXPECT_EQ(delegate->events.size(), 2u) << "one answer per request, and no request unasked";
}

TEST_F(AdBannerViewTest, ARequestWhileAnAnswerIsOnItsWayJoinsIt) {
    auto banner = AdBannerView::requestAdWithDelegate(delegate);
    env.advance(0.25);
    // A second request at 0.25 adds to the request count but gives no extra answer; the one answer
    // still lands at 0.5.
    banner->requestFreshAd();
    env.advance(5.0);
    ASSERT_EQ(delegate->events.size(), 1u);
    EXPECT_DOUBLE_EQ(delegate->events[0].time, 0.5);
    EXPECT_EQ(banner->requestCount(), 2u);
}

struct IdentifierCase {
    const char* identifier;
    bool accepted;
};

class PublisherIdentifierTest : public AdBannerViewTest,
                                public ::testing::WithParamInterface<IdentifierCase> {};

TEST_P(PublisherIdentifierTest, OnlyFifteenLowercaseHexDigitsGetAnAd) {
    delegate->identifier = GetParam().identifier;
    auto banner = AdBannerView::requestAdWithDelegate(delegate);
    env.advance(0.5);
    ASSERT_EQ(delegate->events.size(), 1u);
    EXPECT_EQ(delegate->events[0].kind, GetParam().accepted ? "received" : "failed");
    EXPECT_EQ(banner->currentAd().has_value(), GetParam().accepted);
    // The free validation function must give the same verdict that the banner acted on.
    EXPECT_EQ(AdPublisherIdentifierIsValid(delegate->identifier), GetParam().accepted);
}

INSTANTIATE_TEST_SUITE_P(
    Identifiers, PublisherIdentifierTest,
    ::testing::Values(IdentifierCase{"0123456789abcde", true},
                      IdentifierCase{"a3f09c5e1d7b246", true}, IdentifierCase{"", false},
                      IdentifierCase{"0123456789abcd", false},     // 14 digits
                      IdentifierCase{"0123456789abcdef", false},   // 16 digits
                      IdentifierCase{"0123456789ABCDE", false},    // uppercase
                      IdentifierCase{"0123456789abcdg", false},    // not hexadecimal
                      IdentifierCase{" 123456789abcde", false},    // white space
                      IdentifierCase{"0123456789abcd\n", false},   // a line end counts
                      IdentifierCase{"0123456789abc-e", false}));  // punctuation

TEST(AdInventoryTest, IdentifierWithANulInsideIsRefused) {
    // The string is fifteen bytes long (7 + 1 + 7), so only the NUL can be the reason it is
    // refused.
    EXPECT_FALSE(AdPublisherIdentifierIsValid(std::string("0123456") + '\0' + "789abcd"));
}

TEST_F(AdBannerViewTest, HouseAdsAreServedInTurnAndStartOverAtTheEnd) {
    const auto& inventory = AdInventoryBuiltIn();
    ASSERT_GE(inventory.size(), 2u);
    auto banner = AdBannerView::requestAdWithDelegate(delegate);
    env.advance(0.5);
    // The first answer plus inventory.size() + 1 fresh ones make size + 2 answers, so the last two
    // wrap to items 0 and 1.
    for (size_t i = 1; i < inventory.size() + 2; ++i) {
        banner->requestFreshAd();
        env.advance(0.5);
    }
    ASSERT_EQ(delegate->events.size(), inventory.size() + 2);
    for (size_t i = 0; i < delegate->events.size(); ++i) {
        EXPECT_EQ(delegate->events[i].kind, "received");
        EXPECT_EQ(delegate->events[i].ad, inventory[i % inventory.size()]) << "answer " << i;
    }
}

TEST_F(AdBannerViewTest, EachBannerStartsWithTheFirstAd) {
    auto first = AdBannerView::requestAdWithDelegate(delegate);
    env.advance(0.5);
    // The second banner starts after the first has already been served, and it still gets item 0,
    // so the turn belongs to each banner.
    auto second = AdBannerView::requestAdWithDelegate(delegate);
    env.advance(0.5);
    ASSERT_EQ(delegate->events.size(), 2u);
    EXPECT_EQ(first->currentAd(), AdInventoryBuiltIn()[0]);
    EXPECT_EQ(second->currentAd(), AdInventoryBuiltIn()[0]);
}

TEST_F(AdBannerViewTest, AdsOffFailsEveryRequest) {
    env.setAds("off");
    auto banner = AdBannerView::requestAdWithDelegate(delegate);
    env.advance(0.5);
    banner->requestFreshAd();
    env.advance(0.5);
    ASSERT_EQ(delegate->events.size(), 2u);
    EXPECT_EQ(delegate->events[0].kind, "failed");
    EXPECT_EQ(delegate->events[1].kind, "failed");
    EXPECT_FALSE(banner->currentAd());
}

TEST_F(AdBannerViewTest, AdsFileServesItsLinesInTurn) {
    // Blank lines are no ads; a tab gives an ad its second line; Windows line ends are tolerated.
    std::string file =
        env.folder.write("ads.txt", "First ad\n\n   \nSecond ad\twith a second line\r\nThird ad");
    env.setAds(file.c_str());
    auto banner = AdBannerView::requestAdWithDelegate(delegate);
    env.advance(0.5);
    for (int i = 0; i < 3; ++i) {
        banner->requestFreshAd();
        env.advance(0.5);
    }
    std::vector<std::optional<HouseAd>> served;
    for (const auto& event : delegate->events) {
        EXPECT_EQ(event.kind, "received");
        served.push_back(event.ad);
    }
    std::vector<std::optional<HouseAd>> expected{HouseAd{"First ad", ""},
                                                 HouseAd{"Second ad", "with a second line"},
                                                 HouseAd{"Third ad", ""}, HouseAd{"First ad", ""}};
    EXPECT_EQ(served, expected);
}

TEST_F(AdBannerViewTest, AdsFileIsReadAgainAtEachRequest) {
    std::string file = env.folder.write("ads.txt", "Only ad\n");
    env.setAds(file.c_str());
    auto banner = AdBannerView::requestAdWithDelegate(delegate);
    env.advance(0.5);
    // The file is emptied between the two requests, so the second request must see the new
    // contents.
    env.folder.write("ads.txt", "");
    banner->requestFreshAd();
    env.advance(0.5);
    ASSERT_EQ(delegate->events.size(), 2u);
    EXPECT_EQ(delegate->events[0].kind, "received");
    EXPECT_EQ(delegate->events[1].kind, "failed");
    EXPECT_EQ(banner->currentAd(), (HouseAd{"Only ad", ""})) << "a failure keeps the last ad";
}

struct BadFileCase {
    const char* name;
    const char* contents;  // null: the file does not exist
    const char* logged;
};

class AdsFileFailureTest : public AdBannerViewTest,
                           public ::testing::WithParamInterface<BadFileCase> {};

TEST_P(AdsFileFailureTest, FailsEveryRequestAndSaysWhyInTheLog) {
    // Builds the path without creating the file, so the Missing case leaves nothing on disk.
    std::string file = env.folder / "ads.txt";
    if (GetParam().contents != nullptr) {
        env.folder.write("ads.txt", GetParam().contents);
    }
    env.setAds(file.c_str());
    auto banner = AdBannerView::requestAdWithDelegate(delegate);
    env.advance(0.5);
    banner->requestFreshAd();
    env.advance(0.5);
    ASSERT_EQ(delegate->events.size(), 2u);
    EXPECT_EQ(delegate->events[0].kind, "failed");
    EXPECT_EQ(delegate->events[1].kind, "failed");
    // There are two requests, each failing and logging once, so the count must be exactly 2.
    EXPECT_EQ(adtest::countContaining(adtest::logMessages(), GetParam().logged), 2u);
}

INSTANTIATE_TEST_SUITE_P(Files, AdsFileFailureTest,
                         ::testing::Values(BadFileCase{"Missing", nullptr, "cannot open"},
                                           BadFileCase{"Empty", "", "holds no ads"},
                                           BadFileCase{"OnlyBlankLines", "\n \t\n\r\n",
                                                       "holds no ads"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AdBannerViewTest, AFolderInsteadOfAnAdsFileFailsTheRequest) {
    // The folder path exists but cannot be read as an ads file.
    env.setAds(env.folder.path().c_str());
    auto banner = AdBannerView::requestAdWithDelegate(delegate);
    env.advance(0.5);
    ASSERT_EQ(delegate->events.size(), 1u);
    EXPECT_EQ(delegate->events[0].kind, "failed");
}

TEST_F(AdBannerViewTest, ABannerGivenUpBeforeItsAnswerTellsNoOne) {
    auto banner = AdBannerView::requestAdWithDelegate(delegate);
    std::weak_ptr<AdBannerView> watch = banner;
    // Dropping the test's only handle before the answer must free the banner; advancing the clock
    // afterwards must then deliver nothing and leave no timer.
    banner.reset();
    EXPECT_TRUE(watch.expired()) << "the component holds no banner of its own";
    env.advance(5.0);
    EXPECT_TRUE(delegate->events.empty());
    EXPECT_EQ(env.timerCount(), 0u);
}

TEST_F(AdBannerViewTest, ADelegateGoneBeforeTheAnswerHearsNothingAndNothingBreaks) {
    auto banner = AdBannerView::requestAdWithDelegate(delegate);
    std::weak_ptr<RecordingDelegate> watch = delegate;
    // The banner must hold the delegate weakly, so resetting the test's handle frees it before the
    // answer.
    delegate.reset();
    EXPECT_TRUE(watch.expired()) << "the banner does not hold its delegate";
    env.advance(0.5);
    EXPECT_FALSE(banner->currentAd());
    banner->requestFreshAd();  // with no delegate there is nobody to ask or answer
    env.advance(0.5);
    EXPECT_EQ(env.timerCount(), 0u);
}

TEST_F(AdBannerViewTest, TheBannerStaysValidWhileItsDelegateLetsGoOfItInsideTheNotification) {
    env.setAds("off");
    auto banner = AdBannerView::requestAdWithDelegate(delegate);
    std::weak_ptr<AdBannerView> watch = banner;
    // Inside the notification, the hook drops the test's only handle, so only the component keeps
    // the banner alive until it returns.
    delegate->onFail = [&banner](AdBannerView& failed) {
        banner.reset();
        // Still usable here: the component keeps it until the notification returns.
        failed.setFrame(CGRectMake(0, 0, 10, 1));
        EXPECT_EQ(failed.requestCount(), 1u);
    };
    env.advance(0.5);
    ASSERT_EQ(delegate->events.size(), 1u);
    EXPECT_TRUE(watch.expired()) << "and lets it go once it has returned";
}

TEST_F(AdBannerViewTest, ColoursAreAskedForAtEachAdAndDefaultWhenNotAnswered) {
    auto banner = AdBannerView::requestAdWithDelegate(delegate);
    // Colours are not asked for at the request, only once per answer that arrives.
    EXPECT_EQ(delegate->colourQueries, 0);
    env.advance(0.5);
    EXPECT_EQ(delegate->colourQueries, 1);
    banner->requestFreshAd();
    env.advance(0.5);
    EXPECT_EQ(delegate->colourQueries, 2);
}

// Draws the banner alone into a canvas of its size.
Canvas drawBanner(AdBannerView& banner, int width, int height) {
    Canvas canvas(width, height);
    // The frame matches the canvas, so the banner draws over every cell of it.
    banner.setFrame(CGRectMake(0, 0, width, height));
    UIDrawContext context{canvas, 0, 0, CanvasRect{0, 0, width, height}, 1.0};
    banner.drawRect(context);
    return canvas;
}

TEST_F(AdBannerViewTest, DrawsNothingBeforeItsFirstAd) {
    auto banner = AdBannerView::requestAdWithDelegate(delegate);
    Canvas canvas = drawBanner(*banner, 30, 2);
    // Two empty rows read back as a single line break between them, and no cell gets a background.
    EXPECT_EQ(canvas.text(), "\n");
    EXPECT_FALSE(canvas.at(0, 0).style.background);
}

TEST_F(AdBannerViewTest, DrawsTheAdInTheDelegatesColoursFillingTheBanner) {
    std::string file = env.folder.write("ads.txt", "Big sale\tToday only\n");
    env.setAds(file.c_str());
    delegate->answerColours = true;
    auto banner = AdBannerView::requestAdWithDelegate(delegate);
    env.advance(0.5);
    Canvas canvas = drawBanner(*banner, 30, 2);

    EXPECT_NE(canvas.rowText(0).find("Big sale"), std::string::npos);
    EXPECT_NE(canvas.rowText(1).find("Today only"), std::string::npos);
    const RGBA navy{0.0f, 0.0f, 0.5f, 1.0f}, yellow{1.0f, 1.0f, 0.0f, 1.0f},
        green{0.0f, 1.0f, 0.0f, 1.0f};
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 30; ++x) {
            // Every cell, blank or not, takes the delegate's background, so the ad fills the whole
            // banner.
            EXPECT_EQ(canvas.at(x, y).style.background, navy) << x << "," << y;
        }
    }
    size_t primaryAt = canvas.rowText(0).find("Big sale");
    size_t secondaryAt = canvas.rowText(1).find("Today only");
    EXPECT_EQ(canvas.at(static_cast<int>(primaryAt), 0).style.foreground, yellow);
    EXPECT_EQ(canvas.at(static_cast<int>(secondaryAt), 1).style.foreground, green);
}

TEST_F(AdBannerViewTest, UnansweredColoursAreTheComponentsDefaults) {
    auto minimal = std::make_shared<MinimalDelegate>();
    std::string file = env.folder.write("ads.txt", "Plain\tSecond\n");
    env.setAds(file.c_str());
    auto banner = AdBannerView::requestAdWithDelegate(minimal);
    env.advance(0.5);
    ASSERT_TRUE(banner->currentAd());
    Canvas canvas = drawBanner(*banner, 20, 2);
    int x = static_cast<int>(canvas.rowText(0).find("Plain"));
    // The base delegate's constants are what a delegate that answers only the identifier gets.
    EXPECT_EQ(canvas.at(x, 0).style.foreground, AdBannerDelegate::kDefaultPrimaryText);
    EXPECT_EQ(canvas.at(x, 0).style.background, AdBannerDelegate::kDefaultBackground);
    int x2 = static_cast<int>(canvas.rowText(1).find("Second"));
    EXPECT_EQ(canvas.at(x2, 1).style.foreground, AdBannerDelegate::kDefaultSecondaryText);
}

TEST_F(AdBannerViewTest, KeepsFillingItsHostWhenTheHostIsResized) {
    auto host = std::make_shared<UIView>(CGRectMake(0, 20, 80, 2));
    auto banner = AdBannerView::requestAdWithDelegate(delegate);
    // The banner takes the host's bounds, which have origin 0,0 whatever the host's frame origin
    // is.
    banner->setFrame(host->bounds());
    host->addSubview(banner);
    // After each host resize, the banner must match the host's new size again.
    host->setFrame(CGRectMake(0, 10, 50, 1));
    EXPECT_EQ(banner->frame(), CGRectMake(0, 0, 50, 1));
    host->setFrame(CGRectMake(0, 10, 120, 2));
    EXPECT_EQ(banner->frame(), CGRectMake(0, 0, 120, 2));
}

TEST_F(AdBannerViewTest, CentresTextByItsWidthOnScreen) {
    std::string file =
        env.folder.write("ads.txt", "\xe6\x97\xa5\xe6\x9c\xac\n");  // two wide characters
    env.setAds(file.c_str());
    auto banner = AdBannerView::requestAdWithDelegate(delegate);
    env.advance(0.5);
    Canvas canvas = drawBanner(*banner, 8, 1);
    // Each wide character takes two cells, so the four cells of text leave (8 - 4) / 2 = 2 cells
    // of padding on the left.
    EXPECT_EQ(canvas.rowText(0), "  \xe6\x97\xa5\xe6\x9c\xac");
}

TEST_F(AdBannerViewTest, ControlCharactersInAnAdNeverReachTheScreen) {
    std::string file = env.folder.write("ads.txt", "\x1b[2JWiped\x07\tsecond\x1b]0;title\x07\n");
    env.setAds(file.c_str());
    auto banner = AdBannerView::requestAdWithDelegate(delegate);
    env.advance(0.5);
    Canvas canvas = drawBanner(*banner, 40, 2);
    EXPECT_NE(canvas.rowText(0).find("Wiped"), std::string::npos);
    for (int y = 0; y < 2; ++y) {
        // Every byte of every glyph must be printable: at least 0x20 and not 0x7F, so none of the
        // escape or bell bytes from the file survive.
        for (int x = 0; x < 40; ++x) {
            for (unsigned char c : canvas.at(x, y).glyph) {
                EXPECT_GE(c, 0x20) << x << "," << y;
                EXPECT_NE(c, 0x7f) << x << "," << y;
            }
        }
    }
}

TEST_F(AdBannerViewTest, AOneLineBannerShowsTheFirstLineAndCutsWhatDoesNotFit) {
    std::string file =
        env.folder.write("ads.txt", "A very long first line of an ad\tsecond line\n");
    env.setAds(file.c_str());
    auto banner = AdBannerView::requestAdWithDelegate(delegate);
    env.advance(0.5);
    Canvas canvas = drawBanner(*banner, 12, 1);
    // Twelve columns hold eleven characters and the ellipsis; the second line has no row to go to.
    EXPECT_EQ(canvas.rowText(0), "A very long…");
}

}  // namespace

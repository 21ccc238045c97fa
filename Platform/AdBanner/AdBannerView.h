#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Platform/AdBanner/AdBannerDelegate.h"
#include "Platform/AdBanner/AdInventory.h"
#include "Platform/Foundation/NSDate.h"
#include "Platform/UIKit/UIView.h"

class NSTimer;

// The advertising component's banner: a view that shows one ad at a time, filled with the
// delegate's background colour, its text in the delegate's text colours.
//
// Ads come from the house inventory (see AdInventory.h). Every request is answered on the run loop
// kAnswerDelay seconds later by one notification to the delegate, ad received or failed; the
// answer reaches no one when the banner or the delegate is gone by then.
class AdBannerView : public UIView {
  public:
    static constexpr NSTimeInterval kAnswerDelay = 0.5;

    // Creates a banner for the delegate and starts its first request. The delegate is not held:
    // the banner only speaks to it while something else keeps it alive. The banner is not held by
    // the component either: whoever wants the answer keeps it.
    static std::shared_ptr<AdBannerView> requestAdWithDelegate(
        const std::shared_ptr<AdBannerDelegate>& delegate);

    // Use requestAdWithDelegate; a banner made directly makes no request until asked.
    explicit AdBannerView(std::weak_ptr<AdBannerDelegate> delegate);
    ~AdBannerView() override;

    // Asks for a fresh ad. While an answer is still on its way, the request joins it: one
    // request, one answer.
    void requestFreshAd();

    bool isWaitingForAnswer() const;
    // The ad on show, if one has been received.
    const std::optional<HouseAd>& currentAd() const { return ad_; }
    // Requests made on this banner, joined ones included.
    size_t requestCount() const { return requestCount_; }

    void drawRect(const UIDrawContext& context) override;

    // Sees every request of every banner as it is made (tests and diagnostics); empty to stop.
    static void setRequestObserver(std::function<void(AdBannerView&)> observer);

  private:
    struct Answer {
        std::optional<HouseAd> ad;  // nothing: the request failed
    };
    Answer answerRequest(AdBannerDelegate& delegate);
    void deliver(const Answer& answer);

    std::weak_ptr<AdBannerDelegate> delegate_;
    std::weak_ptr<NSTimer> pending_;
    std::optional<HouseAd> ad_;
    RGBA background_ = AdBannerDelegate::kDefaultBackground;
    RGBA primary_ = AdBannerDelegate::kDefaultPrimaryText;
    RGBA secondary_ = AdBannerDelegate::kDefaultSecondaryText;
    size_t nextAd_ = 0;
    size_t requestCount_ = 0;
};

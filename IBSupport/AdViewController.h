#pragma once

#include <memory>
#include <string>

#include "Platform/AdBanner/AdBannerDelegate.h"
#include "Platform/AdBanner/AdBannerView.h"
#include "Platform/Foundation/NSTimer.h"
#include "Platform/UIKit/UIColor.h"
#include "Platform/UIKit/UIViewController.h"

// Hosts the ad banner in its own view, which the main interface file places on screen. Hidden
// until the first ad arrives; from then on it asks for a fresh ad every 60 seconds. Once receiving
// an ad has failed it lets the banner go and never asks again.
class AdViewController : public UIViewController, public AdBannerDelegate {
  public:
    static constexpr NSTimeInterval kRefreshInterval = 60.0;

    AdViewController() = default;
    ~AdViewController() override;

    void awakeFromNib() override;
    // The refresh timer's action.
    void refreshAd(NSTimer* timer);

    std::string publisherIdentifier() override;
    bool mayAskForLocation() override;
    std::shared_ptr<UIColor> adBackgroundColor() override;
    std::shared_ptr<UIColor> primaryTextColor() override;
    std::shared_ptr<UIColor> secondaryTextColor() override;
    void didReceiveAd(AdBannerView& banner) override;
    void didFailToReceiveAd(AdBannerView& banner) override;

  private:
    std::shared_ptr<AdBannerView> bannerView;
    // The run loop holds the scheduled timer; a weak handle is enough to invalidate it.
    std::weak_ptr<NSTimer> refreshTimer;
};

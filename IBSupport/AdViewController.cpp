#include "IBSupport/AdViewController.h"

#include "Platform/Foundation/NSLog.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UINib.h"

UI_REGISTER_CLASS(AdViewController);

namespace {
// Issued by the ad network for this application.
constexpr const char* kPublisherIdentifier = "a3f09c5e1d7b246";
}  // namespace

AdViewController::~AdViewController() {
    if (auto timer = refreshTimer.lock()) {
        timer->invalidate();
    }
    bannerView.reset();
}

void AdViewController::awakeFromNib() {
    // The controller lives as long as the application; nothing else holds it once the interface
    // file's loading is over. The base class's awakeFromNib is deliberately not called.
    std::shared_ptr<AdViewController> self = sharedSelf<AdViewController>();
    if (self) {
        UIApplication::sharedApplication().keepAlive(self);
    }
    view()->setHidden(true);
    bannerView = AdBannerView::requestAdWithDelegate(self);
}

void AdViewController::refreshAd(NSTimer* /*timer*/) {
    if (bannerView) {
        bannerView->requestFreshAd();
    }
}

std::string AdViewController::publisherIdentifier() {
    return kPublisherIdentifier;
}

bool AdViewController::mayAskForLocation() {
    return false;
}

std::shared_ptr<UIColor> AdViewController::adBackgroundColor() {
    return UIColor::colorWithRedGreenBlueAlpha(0.0, 0.0, 0.0, 1.0);
}

std::shared_ptr<UIColor> AdViewController::primaryTextColor() {
    return UIColor::colorWithRedGreenBlueAlpha(1.0, 1.0, 1.0, 1.0);
}

std::shared_ptr<UIColor> AdViewController::secondaryTextColor() {
    return UIColor::colorWithRedGreenBlueAlpha(1.0, 1.0, 1.0, 1.0);
}

void AdViewController::didReceiveAd(AdBannerView& /*banner*/) {
    NSLog("AdViewController: an ad was received");
    std::shared_ptr<UIView> host = view();
    host->setHidden(false);
    // The host view's frame is in its superview's coordinates; the banner needs it in the host
    // view's own, which for an untransformed view is its bounds.
    CGRect frame = host->convertRectFromView(host->frame(), host->superview());
    if (bannerView) {
        bannerView->setFrame(frame);
        host->addSubview(bannerView);
    }
    if (auto timer = refreshTimer.lock()) {
        timer->invalidate();
    }
    if (std::shared_ptr<AdViewController> self = sharedSelf<AdViewController>()) {
        refreshTimer = NSTimer::scheduledTimerWithTimeInterval(
            kRefreshInterval, self, &AdViewController::refreshAd, {}, true);
    }
}

void AdViewController::didFailToReceiveAd(AdBannerView& /*banner*/) {
    NSLog("AdViewController: receiving an ad failed");
    // The component keeps the banner valid until this returns, so it may go now.
    bannerView.reset();
}

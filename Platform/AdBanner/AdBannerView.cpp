#include "Platform/AdBanner/AdBannerView.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "Platform/Foundation/NSLog.h"
#include "Platform/Foundation/NSTimer.h"
#include "Platform/UIKit/UIText.h"

namespace {

std::function<void(AdBannerView&)>& requestObserver() {
    static std::function<void(AdBannerView&)> observer;
    return observer;
}

RGBA colourOr(const std::shared_ptr<UIColor>& colour, const RGBA& fallback) {
    return colour ? colour->rgba() : fallback;
}

}  // namespace

std::shared_ptr<AdBannerView> AdBannerView::requestAdWithDelegate(
    const std::shared_ptr<AdBannerDelegate>& delegate) {
    auto banner = std::make_shared<AdBannerView>(delegate);
    banner->requestFreshAd();
    return banner;
}

AdBannerView::AdBannerView(std::weak_ptr<AdBannerDelegate> delegate)
    : delegate_(std::move(delegate)) {
    // The terminal can be resized at any time, long before the next ad sets the frame again: the
    // banner keeps filling the view that holds it.
    setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
}

AdBannerView::~AdBannerView() {
    if (auto timer = pending_.lock()) {
        timer->invalidate();
    }
}

void AdBannerView::setRequestObserver(std::function<void(AdBannerView&)> observer) {
    requestObserver() = std::move(observer);
}

bool AdBannerView::isWaitingForAnswer() const {
    auto timer = pending_.lock();
    return timer && timer->isValid();
}

void AdBannerView::requestFreshAd() {
    ++requestCount_;
    if (requestObserver()) {
        requestObserver()(*this);
    }
    if (isWaitingForAnswer()) {
        return;
    }
    std::shared_ptr<AdBannerDelegate> delegate = delegate_.lock();
    if (!delegate) {
        return;  // nobody to answer
    }
    Answer answer = answerRequest(*delegate);
    // The timer holds the banner weakly: a banner given up before its answer hears nothing.
    std::weak_ptr<AdBannerView> weakSelf = sharedSelf<AdBannerView>();
    pending_ = NSTimer::scheduledTimerWithTimeInterval(kAnswerDelay, [weakSelf, answer](NSTimer&) {
        if (auto self = weakSelf.lock()) {
            self->deliver(answer);
        }
    });
}

AdBannerView::Answer AdBannerView::answerRequest(AdBannerDelegate& delegate) {
    std::string identifier = delegate.publisherIdentifier();
    // A terminal has no location to give, so the answer changes nothing in what is sent.
    (void)delegate.mayAskForLocation();
    if (!AdPublisherIdentifierIsValid(identifier)) {
        NSLog(
            "AdBanner: request refused: the publisher identifier is not 15 lowercase "
            "hexadecimal digits");
        return {};
    }
    std::vector<HouseAd> ads = AdInventoryCurrent();
    if (ads.empty()) {
        return {};
    }
    Answer answer;
    answer.ad = ads[nextAd_ % ads.size()];
    nextAd_ = (nextAd_ + 1) % ads.size();
    return answer;
}

void AdBannerView::deliver(const Answer& answer) {
    // The delegate may let go of the banner from inside its notification; the banner stays valid
    // until the notification has returned.
    std::shared_ptr<AdBannerView> keepAlive = sharedSelf<AdBannerView>();
    std::shared_ptr<AdBannerDelegate> delegate = delegate_.lock();
    if (!delegate) {
        return;
    }
    if (!answer.ad) {
        delegate->didFailToReceiveAd(*this);
        return;
    }
    ad_ = answer.ad;
    background_ = colourOr(delegate->adBackgroundColor(), AdBannerDelegate::kDefaultBackground);
    primary_ = colourOr(delegate->primaryTextColor(), AdBannerDelegate::kDefaultPrimaryText);
    secondary_ = colourOr(delegate->secondaryTextColor(), AdBannerDelegate::kDefaultSecondaryText);
    setNeedsDisplay();
    delegate->didReceiveAd(*this);
}

void AdBannerView::drawRect(const UIDrawContext& context) {
    if (!ad_) {
        return;  // nothing to show yet: the banner stays transparent
    }
    const CGRect area = bounds();
    context.fill(area, background_);
    const int width = static_cast<int>(area.size.width);
    const int height = static_cast<int>(area.size.height);
    if (width <= 0 || height <= 0) {
        return;
    }
    std::vector<std::pair<std::string_view, RGBA>> lines{{ad_->primary, primary_}};
    if (!ad_->secondary.empty() && height >= 2) {
        lines.emplace_back(ad_->secondary, secondary_);
    }
    const int top = (height - static_cast<int>(lines.size())) / 2;
    for (size_t i = 0; i < lines.size(); ++i) {
        CellStyle style;
        style.foreground = lines[i].second;
        style.background = background_;
        style.bold = i == 0;
        const int left = std::max(0, (width - UITextWidth(UITextVisible(lines[i].first))) / 2);
        context.drawText(left, top + static_cast<int>(i), lines[i].first, style, width - left);
    }
}

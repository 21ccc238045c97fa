#pragma once

#include <memory>
#include <string>

#include "Platform/UIKit/UIColor.h"

class AdBannerView;

// What the advertising component asks of the application and tells it. Everything but the
// publisher identifier is optional: an unanswered query gets the component's own default, an
// unanswered notification is dropped. The component calls these on the main run loop only.
class AdBannerDelegate {
  public:
    virtual ~AdBannerDelegate() = default;

    // The identifier the ad network issued to the application: exactly 15 lowercase hexadecimal
    // digits. Asked at every request; a request with any other answer fails.
    virtual std::string publisherIdentifier() = 0;

    // Whether the component may ask for the user's location. Default: no.
    virtual bool mayAskForLocation() { return false; }

    // The colours the ad is drawn in, asked each time an ad arrives. A null answer means the
    // default: a white background, black primary text, dark grey secondary text.
    virtual std::shared_ptr<UIColor> adBackgroundColor();
    virtual std::shared_ptr<UIColor> primaryTextColor();
    virtual std::shared_ptr<UIColor> secondaryTextColor();
    static constexpr RGBA kDefaultBackground{1.0f, 1.0f, 1.0f, 1.0f};
    static constexpr RGBA kDefaultPrimaryText{0.0f, 0.0f, 0.0f, 1.0f};
    static constexpr RGBA kDefaultSecondaryText{0.25f, 0.25f, 0.25f, 1.0f};

    // A request was answered: the banner now shows a new ad, or it could not get one (and keeps
    // whatever it showed before). The banner stays valid until these return, even when the
    // delegate lets go of it from inside.
    virtual void didReceiveAd(AdBannerView& /*banner*/) {}
    virtual void didFailToReceiveAd(AdBannerView& /*banner*/) {}
};

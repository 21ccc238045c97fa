/*
 * Draws each loaded object that can show itself onto one 80 by 24 canvas. Top-level views are
 * drawn first, then the views of controllers. A controller's view() may throw UINibLoadError; the
 * error is caught per controller and passed to refused, so one refused controller leaves the rest
 * drawn.
 */
#include "tests/Support/InterfaceShow.h"

#include "Platform/UIKit/Canvas.h"
#include "Platform/UIKit/UINib.h"
#include "Platform/UIKit/UIView.h"
#include "Platform/UIKit/UIViewController.h"

void showWhatLoaded(const std::vector<std::shared_ptr<NSObject>>& objects,
                    const std::function<void(const UINibLoadError&)>& refused) {
    Canvas canvas(80, 24);
    const CanvasRect all{0, 0, canvas.width(), canvas.height()};
    // Each view is laid out before drawing and drawn at the origin, limited to the whole canvas,
    // at scale 1.0.
    auto draw = [&](UIView& view) {
        view.layoutIfNeeded();
        view.drawInto(canvas, CGPointMake(0, 0), all, 1.0);
    };
    for (const auto& object : objects) {
        // Views with a superview are skipped; only root views are drawn here.
        if (auto* view = dynamic_cast<UIView*>(object.get()); view && !view->superview()) {
            draw(*view);
        }
    }
    for (const auto& object : objects) {
        if (auto* controller = dynamic_cast<UIViewController*>(object.get())) {
            try {
                // view() is called inside the try because it may throw UINibLoadError.
                if (std::shared_ptr<UIView> view = controller->view(); view && !view->superview()) {
                    draw(*view);
                }
            } catch (const UINibLoadError& error) {
                if (refused) {
                    refused(error);
                }
            }
        }
    }
    (void)canvas.text();
}

#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Platform/Foundation/NSRunLoop.h"
#include "Platform/UIKit/Canvas.h"
#include "Platform/UIKit/UIEvent.h"
#include "Platform/UIKit/UINib.h"
#include "Platform/UIKit/UIWindow.h"

// A fixture on the virtual clock, so that animations and timers move only when a test says so.
class VirtualClockTest : public ::testing::Test {
  protected:
    void SetUp() override { NSRunLoop::mainRunLoop().useVirtualClock(); }
    void TearDown() override { NSRunLoop::mainRunLoop().useVirtualClock(); }
};

// Toolkit tests run on the virtual clock, with a window of their own made key.
class ToolkitTest : public VirtualClockTest {
  protected:
    void TearDown() override {
        window_.reset();
        VirtualClockTest::TearDown();
    }

    UIWindow& window(int width = 40, int height = 10) {
        if (!window_) {
            window_ = std::make_shared<UIWindow>(CGRectMake(0, 0, width, height));
            window_->makeKeyAndVisible();
        }
        return *window_;
    }
    std::string screen() {
        Canvas canvas;
        window().render(canvas);
        return canvas.text();
    }
    Canvas canvas() {
        Canvas canvas;
        window().render(canvas);
        return canvas;
    }
    void key(const std::string& name) {
        UIEvent e;
        e.type = UIEvent::Type::key;
        e.key = name;
        window().sendEvent(e);
    }
    void paste(const std::string& text) {
        UIEvent e;
        e.type = UIEvent::Type::paste;
        e.text = text;
        window().sendEvent(e);
    }
    void tapAt(int x, int y) {
        UIEvent e;
        e.type = UIEvent::Type::touchDown;
        e.x = x;
        e.y = y;
        window().sendEvent(e);
        e.type = UIEvent::Type::touchUp;
        window().sendEvent(e);
    }
    void advance(double seconds) { NSRunLoop::mainRunLoop().advance(seconds); }

    std::shared_ptr<UIWindow> window_;
};

// An interface file that must not load: its name, its text, and the pieces of the message that
// say why.
struct RefusedFile {
    const char* name;
    const char* json;
    std::vector<const char*> message;  // every piece must be in the error
};

// Loading `json` as the interface file `name`, with `owner` as its owner, stops with a message
// that names the file and holds every piece of `message`.
inline void expectRefusedFile(const std::string& name, const std::string& json,
                              const std::vector<const char*>& message,
                              const std::shared_ptr<NSObject>& owner) {
    UIRegisterInterfaceFile(name, json);
    try {
        UILoadInterfaceFile(name, owner);
        ADD_FAILURE() << "loaded " << json;
    } catch (const UINibLoadError& e) {
        EXPECT_THAT(e.what(), ::testing::HasSubstr("\"" + name + "\""));
        for (const char* piece : message) {
            EXPECT_THAT(e.what(), ::testing::HasSubstr(piece)) << json;
        }
    }
}

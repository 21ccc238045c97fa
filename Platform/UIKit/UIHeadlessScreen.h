#pragma once

#include <functional>
#include <string>

#include "Platform/UIKit/UIScreenBackend.h"

// A screen that nobody looks at: it keeps the last canvas presented, for tests to read, and
// takes its input from whoever holds it (the headless driver) rather than from a terminal.
class UIHeadlessScreen final : public UIScreenBackend {
  public:
    UIHeadlessScreen(int width, int height);

    void start(NSRunLoop& loop, std::function<void(const UIEvent&)> deliver) override;
    int width() const override { return width_; }
    int height() const override { return height_; }
    void present(const Canvas& canvas) override;
    bool showsOnlyASCII() const override { return asciiOnly_; }
    // Takes effect at the next launch, as a terminal's locale would.
    void setShowsOnlyASCII(bool asciiOnly) { asciiOnly_ = asciiOnly; }
    void stop() override { deliver_ = nullptr; }
    // Takes the text as a terminal that understands OSC 52 would, unless told it has no
    // clipboard.
    bool setClipboard(std::string_view text) override;
    void setTakesClipboard(bool takes) { takesClipboard_ = takes; }
    const std::string& clipboard() const { return clipboard_; }

    void setSize(int width, int height);
    const Canvas& presented() const { return presented_; }
    long presentCount() const { return presentCount_; }
    // Hands an event to the application, as a terminal's input would.
    void deliver(const UIEvent& event);

  private:
    int width_;
    int height_;
    Canvas presented_;
    long presentCount_ = 0;
    bool asciiOnly_ = false;
    std::function<void(const UIEvent&)> deliver_;
    bool takesClipboard_ = true;
    std::string clipboard_;
};

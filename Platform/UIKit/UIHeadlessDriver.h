#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "Platform/UIKit/Canvas.h"
#include "Platform/UIKit/UIView.h"

class UIBarButtonItem;
class UITableView;

// Runs the application in-process on a headless screen and the virtual clock, so that tests do
// what a user would and read what a user sees. launch() does what UIApplicationMain does up to the
// run loop; each action then lets the run loop take one pass at the current virtual time.
class UIHeadlessDriver {
  public:
    UIHeadlessDriver(int width = 80, int height = 24);
    ~UIHeadlessDriver();  // terminates the application when it still runs

    void launch();
    // Sends applicationWillTerminate and tears the application down, so that a later launch()
    // is a fresh start of the program (the store is read again).
    void terminate();
    bool isRunning() const;

    void tap(const UIView& view);  // at the middle of the view's visible part
    void tapAt(int x, int y);      // screen cells
    // A bar button item where it shows: in a navigation bar or a visible toolbar.
    void tapBarButton(const UIBarButtonItem& item);
    // The row of the frontmost table on screen (scrolled into view first), by a tap on its text.
    void tapRow(int row, int section = 0);
    void drag(int fromX, int fromY, int toX, int toY);
    void scroll(int x, int y, int lines);
    void key(const std::string& name);
    void type(std::string_view text);  // one key per character
    void paste(std::string text);
    void resize(int width, int height);
    // The screen shows only ASCII from the next launch on, as a terminal without UTF-8 does.
    void setShowsOnlyASCII(bool asciiOnly);
    void memoryWarning();
    void advance(double seconds);

    std::string screenText();
    const Canvas& canvas();
    // The frontmost table on screen, or null.
    UITableView* frontTable();

  private:
    struct State;
    std::unique_ptr<State> state_;
};

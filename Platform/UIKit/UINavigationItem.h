/*
 * Plain holder of a title and two bar button items, left and right, either of which may be null.
 * The getters return copies of the shared pointers, so callers share ownership of the items, and
 * each item setter's animated flag defaults to false.
 */
#pragma once

#include <memory>
#include <string>

#include "Platform/UIKit/UIBarButtonItem.h"

// What a view controller shows in the navigation bar while it is on top.
class UINavigationItem {
  public:
    const std::string& title() const { return title_; }
    void setTitle(std::string title) { title_ = std::move(title); }
    std::shared_ptr<UIBarButtonItem> leftBarButtonItem() const { return left_; }
    std::shared_ptr<UIBarButtonItem> rightBarButtonItem() const { return right_; }
    void setLeftBarButtonItem(std::shared_ptr<UIBarButtonItem> item, bool animated = false);
    void setRightBarButtonItem(std::shared_ptr<UIBarButtonItem> item, bool animated = false);

  private:
    std::string title_;
    std::shared_ptr<UIBarButtonItem> left_;
    std::shared_ptr<UIBarButtonItem> right_;
};

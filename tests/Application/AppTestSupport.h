#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "Classes/CestovoAppDelegate.h"
#include "Classes/Start.h"
#include "Form.h"
#include "Platform/Foundation/NSUserDefaults.h"
#include "Platform/UIKit/UIHeadlessDriver.h"
#include "Platform/UIKit/UIKit.h"
#include "tests/Support/Support.h"

namespace apptest {

inline constexpr const char* kCheckmark = "✓";

using support::readFile;
using support::ScopedEnvironment;

// Files the tests write are private to the user unless a test says otherwise, as the store's are.
inline void writeFile(const std::string& path, const std::string& text, mode_t mode = 0600) {
    support::writeFile(path, text, mode);
}

// One product row as the screen shows it.
struct ShownRow {
    std::string title;   // "1. Milk"
    std::string detail;  // "Price: 2.50, Quantity: 3 (7.50)"
    bool checked = false;
    bool operator==(const ShownRow&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const ShownRow& row) {
    return out << "{" << row.title << " | " << row.detail << (row.checked ? " | ✓" : "") << "}";
}

inline std::vector<std::string> titlesOf(const std::vector<ShownRow>& rows) {
    std::vector<std::string> result;
    for (const ShownRow& row : rows) {
        result.push_back(row.title);
    }
    return result;
}

// The application on a headless screen with its own store, log and browser, in a folder of its
// own. The browser is a script that appends each URL it is given to a file.
class AppTest : public ::testing::Test {
  protected:
    void SetUp() override {
        temporary_ = std::make_unique<support::TemporaryFolder>("app");
        folder_ = temporary_->path();
        ::mkdir((folder_ + "/data").c_str(), 0700);
        ::mkdir((folder_ + "/state").c_str(), 0700);
        ::mkdir((folder_ + "/bin").c_str(), 0700);
        writeFile(folder_ + "/bin/xdg-open",
                  "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + browserLogPath() + "'\n", 0700);
        const char* path = std::getenv("PATH");
        environment_.push_back(
            std::make_unique<ScopedEnvironment>("XDG_DATA_HOME", folder_ + "/data"));
        environment_.push_back(
            std::make_unique<ScopedEnvironment>("XDG_STATE_HOME", folder_ + "/state"));
        environment_.push_back(std::make_unique<ScopedEnvironment>(
            "PATH", folder_ + "/bin:" + (path != nullptr ? path : "/usr/bin:/bin")));
        environment_.push_back(std::make_unique<ScopedEnvironment>("CESTOVO_ADS", adsSetting()));
        NSUserDefaults::resetStandardUserDefaults();
    }

    void TearDown() override {
        driver_.reset();
        NSUserDefaults::resetStandardUserDefaults();
        NSUserDefaults::unlockStore();
        environment_.clear();
        temporary_.reset();
    }

    // Ads are off unless a test says otherwise.
    virtual std::string adsSetting() const { return "off"; }

    std::string storePath() const { return folder_ + "/data/cestovo/defaults.json"; }
    std::string storeFolder() const { return folder_ + "/data/cestovo"; }

    // The names of the files beside the store that start with `prefix`, in order.
    std::vector<std::string> besideStore(const std::string& prefix) const {
        std::vector<std::string> names;
        if (DIR* dir = opendir(storeFolder().c_str())) {
            while (dirent* entry = readdir(dir)) {
                if (std::string(entry->d_name).starts_with(prefix)) {
                    names.emplace_back(entry->d_name);
                }
            }
            closedir(dir);
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    std::string browserLogPath() const { return folder_ + "/browser.log"; }

    // A store that holds `productsDB` before the application starts.
    void seedStore(const std::string& productsDB) {
        ::mkdir((folder_ + "/data/cestovo").c_str(), 0700);
        writeFile(storePath(), nlohmann::json{{"productsDB", productsDB}}.dump());
    }

    // The exact text stored under "productsDB", or nothing when the file or the key is missing.
    std::optional<std::string> stored() const {
        std::optional<std::string> file = readFile(storePath());
        if (!file) {
            return std::nullopt;
        }
        nlohmann::json object = nlohmann::json::parse(*file);
        if (!object.contains("productsDB")) {
            return std::nullopt;
        }
        return object.at("productsDB").get<std::string>();
    }

    // Which file the store is: every write replaces it by a new one.
    ino_t storeInode() const {
        struct stat info {};
        if (::stat(storePath().c_str(), &info) != 0) {
            return 0;
        }
        return info.st_ino;
    }

    UIHeadlessDriver& driver() {
        if (!driver_) {
            driver_ = std::make_unique<UIHeadlessDriver>(80, 24);
        }
        return *driver_;
    }

    // Starts the application and lets every transition and first ad request settle.
    void launch() {
        driver().launch();
        driver().advance(1.0);
    }

    // Ends the application and starts a new one on the same store.
    void restart() {
        driver().terminate();
        NSUserDefaults::resetStandardUserDefaults();
        NSUserDefaults::unlockStore();
        driver().launch();
        driver().advance(1.0);
    }

    // What a restart must show: the same list screen and the same stored text. The list screen
    // must be on top and out of editing mode.
    void expectRestartShowsTheSame() {
        const std::string screenBefore = screen();
        const std::optional<std::string> storedBefore = stored();
        restart();
        EXPECT_EQ(screen(), screenBefore);
        EXPECT_EQ(stored(), storedBefore);
    }

    std::string screen() { return driver().screenText(); }

    std::vector<std::string> lines() {
        std::vector<std::string> result;
        std::istringstream in(screen());
        for (std::string line; std::getline(in, line);) {
            result.push_back(line);
        }
        return result;
    }

    bool shows(const std::string& text) { return screen().find(text) != std::string::npos; }

    // The product rows on screen, top to bottom: a title line "N. name" followed by its detail
    // line "Price: ...".
    std::vector<ShownRow> shownRows() {
        // A bought row's dots lead from its name to the checkmark.
        static const std::regex title(
            R"(^(?:⊖)?\s*(\d+\.(?: .*?)?)(?:\s+(?:·)+)?\s*(✓)?\s*(?:≡)?\s*$)");
        static const std::regex detail(R"(^\s*(Price: .*\))\s*.*$)");
        std::vector<ShownRow> rows;
        const std::vector<std::string> all = lines();
        for (size_t i = 0; i + 1 < all.size(); ++i) {
            std::smatch titleMatch;
            std::smatch detailMatch;
            if (std::regex_match(all[i], titleMatch, title) &&
                std::regex_match(all[i + 1], detailMatch, detail)) {
                rows.push_back(ShownRow{titleMatch[1], detailMatch[1], titleMatch[2].matched});
                ++i;
            }
        }
        return rows;
    }

    // The figure after a caption of the header ("Overall cost:", "Bought:").
    std::string shownFigure(const std::string& caption) {
        const std::regex figure(caption + R"( +(\S+))");
        std::smatch match;
        const std::string text = screen();
        if (std::regex_search(text, match, figure)) {
            return match[1];
        }
        return "<no " + caption + " on screen>";
    }

    CestovoAppDelegate& delegate() {
        auto* delegate =
            dynamic_cast<CestovoAppDelegate*>(UIApplication::sharedApplication().delegate());
        if (delegate == nullptr) {
            throw std::runtime_error("the application has no CestovoAppDelegate");
        }
        return *delegate;
    }

    Start& start() {
        auto start = std::dynamic_pointer_cast<Start>(
            delegate().navigationController()->viewControllers().front());
        if (!start) {
            throw std::runtime_error("the navigation controller's root is not the list screen");
        }
        return *start;
    }

    Form& form() {
        if (!start().form()) {
            throw std::runtime_error("the item form has not been made yet");
        }
        return *start().form();
    }

    UIViewController* topController() {
        return delegate().navigationController()->topViewController().get();
    }

    // Keys that a user presses, each followed by time for any transition to end.
    void press(const std::string& key, double settle = 0.5) {
        driver().key(key);
        driver().advance(settle);
    }

    // Adds an entry through the form, as a user would, and comes back to the list.
    void addThroughForm(const std::string& name, const std::string& price,
                        const std::string& quantity) {
        press("a");
        driver().type(name);
        driver().tap(*form().priceField());
        driver().type(price);
        driver().tap(*form().qtyField());
        driver().type(quantity);
        press("Ctrl-S");
    }

    // Puts the keyboard highlight of the list on a row.
    void highlightRow(int row) {
        driver().key("Home");
        for (int i = 0; i < row; ++i) {
            driver().key("Down");
        }
    }

  private:
    std::unique_ptr<support::TemporaryFolder> temporary_;
    std::string folder_;
    std::vector<std::unique_ptr<ScopedEnvironment>> environment_;
    std::unique_ptr<UIHeadlessDriver> driver_;
};

// Three entries A, B, C, none bought.
inline const std::string kThreeEntries = " \t1\t1.00\tA\n \t2\t2.00\tB\n \t3\t3.00\tC";

}  // namespace apptest

// The footer's button hands the maker's address to the system browser.

#include <chrono>
#include <thread>

#include "tests/Application/AppTestSupport.h"

namespace apptest {
namespace {

using PortfolioTest = AppTest;

TEST_F(PortfolioTest, TheFooterButtonOpensTheMakersPage) {
    seedStore(kThreeEntries);
    launch();
    ASSERT_TRUE(shows("Visit the maker's page"));
    const std::string before = screen();

    driver().key("o");
    // The browser is a real process: wait for it in real time, letting the run loop reap it.
    std::optional<std::string> opened;
    const auto deadline = std::chrono::steady_clock::now() + support::kUsualDeadline;
    while (std::chrono::steady_clock::now() < deadline) {
        driver().advance(0.0);
        opened = readFile(browserLogPath());
        if (opened && !opened->empty() && opened->back() == '\n') {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(opened, std::string(Start::kMakerAddress) + "\n");
    EXPECT_EQ(screen(), before);
    EXPECT_EQ(stored(), kThreeEntries);
}

}  // namespace
}  // namespace apptest

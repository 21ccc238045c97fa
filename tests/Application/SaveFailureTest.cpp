// A change that cannot be saved: said on the message line until a save succeeds, tried again by
// every change and by quitting, and never dropped in silence at the end.

#include <signal.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>

#include "AppTestSupport.h"
#include "Classes/ListPrintout.h"
#include "ListData/ListStore.h"

namespace apptest {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

class SaveFailure : public AppTest {
  protected:
    void TearDown() override {
        NSUserDefaults::setFailureInjector({});
        AppTest::TearDown();
    }

    // From now on every write of the store fails as a full disk does, or stops failing.
    void diskFull(bool full) {
        NSUserDefaults::setFailureInjector(
            full ? NSUserDefaults::FailureInjector([](NSUserDefaults::WriteStep step) {
                return step == NSUserDefaults::WriteStep::Write ? ENOSPC : 0;
            })
                 : NSUserDefaults::FailureInjector());
    }

    std::string bottomLine() {
        const std::string text = screen();
        return text.substr(text.rfind('\n') + 1);
    }

    // Ticks the product on `row` off (or back on), as Enter on its highlighted row does.
    void tick(int row) {
        highlightRow(row);
        press("Enter");
    }

    const std::optional<UIApplication::TerminationReport>& report() {
        return UIApplication::sharedApplication().terminationReport();
    }

    static constexpr const char* kNotSaved = "Not saved: no space left on device";
};

TEST_F(SaveFailure, IsSaidAtOnceKeptThroughKeysAndTriedAgainByTheNextChange) {
    seedStore(kThreeEntries);
    launch();
    diskFull(true);
    tick(0);
    EXPECT_EQ(bottomLine(), kNotSaved);
    EXPECT_TRUE(shownRows().at(0).checked) << "the screen keeps the change";
    EXPECT_EQ(stored(), kThreeEntries);

    // Keys, time and other messages do not take it away.
    press("Down");
    driver().advance(60.0);
    EXPECT_EQ(bottomLine(), kNotSaved);
    press("U");  // unticks A: a change, which fails too, with its own message after
    EXPECT_THAT(bottomLine(), StartsWith(std::string(kNotSaved) + " — 1 product unticked"));
    driver().advance(UIWindow::kMessageSeconds + 0.1);
    EXPECT_EQ(bottomLine(), kNotSaved);

    // The next change after the disk has room again saves everything, and the message goes.
    tick(1);
    EXPECT_EQ(bottomLine(), kNotSaved);
    diskFull(false);
    tick(2);
    EXPECT_THAT(bottomLine(), ::testing::Not(HasSubstr("Not saved")));
    EXPECT_EQ(stored(), " \t1\t1.00\tA\nbought\t2\t2.00\tB\nbought\t3\t3.00\tC");
    expectRestartShowsTheSame();
}

// Quitting tries once more: with room again by then, the key quits at once, with the change
// saved. Still full, the first press stays and says so; the same key again quits, and the list
// that could not be saved goes to standard error with the reason.
TEST_F(SaveFailure, QuittingTriesAgainAndTheSameKeyTwiceQuitsWithTheListOnStandardError) {
    for (const std::string key : {"q", "Ctrl-Q", "Ctrl-C"}) {
        SCOPED_TRACE(key);
        seedStore(kThreeEntries);
        launch();
        diskFull(true);
        tick(1);
        press(key);
        ASSERT_TRUE(driver().isRunning());
        EXPECT_EQ(bottomLine(),
                  std::string(kNotSaved) + " — " + key + " again quits without saving");
        driver().key(key);
        ASSERT_FALSE(driver().isRunning());
        ASSERT_TRUE(report().has_value());
        EXPECT_EQ(report()->status, 1);
        // The list as `cestovo --print` would write it, had the change been saved.
        EXPECT_EQ(
            report()->text,
            "Cestovo ended with the list not saved: no space left on device\nThe list as it was, "
            "which " +
                storePath() + " does not hold:\n" +
                listPrintout(productsFromText(" \t1\t1.00\tA\nbought\t2\t2.00\tB\n \t3\t3.00\tC"),
                             ListPrintoutFormat::text));
        EXPECT_EQ(stored(), kThreeEntries);
        diskFull(false);
    }

    seedStore(kThreeEntries);
    launch();
    diskFull(true);
    tick(0);
    diskFull(false);
    driver().key("q");
    EXPECT_FALSE(driver().isRunning()) << "the try at quit saved it";
    EXPECT_FALSE(report().has_value());
    EXPECT_EQ(stored(), "bought\t1\t1.00\tA\n \t2\t2.00\tB\n \t3\t3.00\tC");
}

// A signal from outside ends at once, after one last try; only a change still not saved makes
// last words (and status 1).
TEST_F(SaveFailure, AnEndFromOutsideMakesOneLastTry) {
    for (const bool roomAtTheEnd : {false, true}) {
        SCOPED_TRACE(roomAtTheEnd ? "room at the end" : "still full");
        seedStore(kThreeEntries);
        launch();
        diskFull(true);
        tick(2);
        diskFull(!roomAtTheEnd);
        UIApplication::sharedApplication().terminate(128 + SIGTERM);
        driver().advance(0.0);
        ASSERT_FALSE(driver().isRunning());
        EXPECT_EQ(report().has_value(), !roomAtTheEnd);
        EXPECT_EQ(stored(), roomAtTheEnd ? " \t1\t1.00\tA\n \t2\t2.00\tB\nbought\t3\t3.00\tC"
                                         : kThreeEntries);
        if (report()) {
            EXPECT_THAT(report()->text, HasSubstr("not saved: no space left on device"));
            EXPECT_THAT(report()->text, HasSubstr("Overall cost: 14.00  Bought: 33%"));
        }
    }
}

}  // namespace
}  // namespace apptest

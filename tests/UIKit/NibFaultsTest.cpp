// Interface files that once did harm: numbers beyond int, outlets that make an object own itself,
// files that load themselves. Each is refused with a message naming the file and the key, and
// the setters behind the outlets refuse the same on their own.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "CoreTestSupport.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIApplicationSession.h"
#include "Platform/UIKit/UIHeadlessScreen.h"
#include "Platform/UIKit/UINavigationController.h"
#include "Platform/UIKit/UINib.h"
#include "Platform/UIKit/UITableView.h"
#include "Platform/UIKit/UITableViewCell.h"
#include "tests/Support/InterfaceShow.h"

namespace {

using ::testing::HasSubstr;

using HarmfulFile = RefusedFile;

// Each parameter names a file, gives its JSON and the pieces the refusal message must contain.
class NibHarmfulFiles : public ToolkitTest, public ::testing::WithParamInterface<HarmfulFile> {};

TEST_P(NibHarmfulFiles, AreRefusedNamingTheFileAndTheKey) {
    // Registers each case as NibHarm_ plus its name, which is why loadsItself's nibName is
    // NibHarm_loadsItself, and loads it for a fresh controller.
    expectRefusedFile(std::string("NibHarm_") + GetParam().name, GetParam().json,
                      GetParam().message, std::make_shared<UIViewController>());
}

// Cases by kind: a tag must fit a 32-bit int, so 2147483648 (one past the maximum), plus or minus
// 1e300 and 1.5 fail; numberOfLines runs 0 to 2147483647 and rowHeight 1 to 1000. The enum values
// lie 2^32 away from a valid one: 4294967299 is 2^32 + 3 and -4294967293 is 3 - 2^32, both landing
// on 3, the checkmark, and the style is 2^32 + 1. The rest are outlets that close a loop, where
// the refusal names the outlet that closes it, a file that names itself as nib, and key commands
// that are unknown or on a label.
INSTANTIATE_TEST_SUITE_P(
    Files, NibHarmfulFiles,
    ::testing::Values(
        HarmfulFile{"tagBeyondInt",
                    R"({"objects":[{"class":"UIView","properties":{"tag":1e300}}]})",
                    {"objects[0].properties.tag",
                     "not a whole number from -2147483648 to "
                     "2147483647"}},
        HarmfulFile{"tagBelowInt",
                    R"({"objects":[{"class":"UIView","properties":{"tag":-1e300}}]})",
                    {"objects[0].properties.tag", "not a whole number"}},
        HarmfulFile{"tagJustBeyondInt",
                    R"({"objects":[{"class":"UIView","properties":{"tag":2147483648}}]})",
                    {"objects[0].properties.tag", "not a whole number"}},
        HarmfulFile{"tagWithAFraction",
                    R"({"objects":[{"class":"UIView","properties":{"tag":1.5}}]})",
                    {"objects[0].properties.tag", "not a whole number"}},
        HarmfulFile{"numberOfLinesBeyondInt",
                    R"({"objects":[{"class":"UILabel","properties":{"numberOfLines":1e300}}]})",
                    {"objects[0].properties.numberOfLines", "from 0 to 2147483647"}},
        HarmfulFile{"negativeNumberOfLines",
                    R"({"objects":[{"class":"UILabel","properties":{"numberOfLines":-1}}]})",
                    {"objects[0].properties.numberOfLines", "from 0 to"}},
        HarmfulFile{"rowHeightBeyondInt",
                    R"({"objects":[{"class":"UITableView","properties":{"rowHeight":1e300}}]})",
                    {"objects[0].properties.rowHeight", "from 1 to 1000"}},
        HarmfulFile{"rowHeightZero",
                    R"({"objects":[{"class":"UITableView","properties":{"rowHeight":0}}]})",
                    {"objects[0].properties.rowHeight", "from 1 to 1000"}},
        HarmfulFile{"accessoryTypeWrapsToCheckmark",
                    R"({"objects":[{"class":"UITableViewCell",
                                    "properties":{"accessoryType":4294967299}}]})",
                    {"objects[0].properties.accessoryType", "no such value 4294967299"}},
        HarmfulFile{"accessoryTypeWrapsFromBelow",
                    R"({"objects":[{"class":"UITableViewCell",
                                    "properties":{"accessoryType":-4294967293}}]})",
                    {"objects[0].properties.accessoryType", "no such value -4294967293"}},
        HarmfulFile{"tableStyleWraps",
                    R"({"objects":[{"class":"UITableView","properties":{"style":4294967297}}]})",
                    {"objects[0].properties.style", "no such value"}},
        HarmfulFile{"tableHeaderIsTheTable",
                    R"({"objects":[{"id":"t","class":"UITableView"}],
                        "outlets":[{"object":"t","outlet":"tableHeaderView","to":"t"}]})",
                    {"outlets[0].to",
                     "\"tableHeaderView\" would hold its own object or an "
                     "ancestor"}},
        HarmfulFile{"tableFooterIsItsSuperview",
                    R"({"objects":[{"id":"v","class":"UIView",
                                    "subviews":[{"id":"t","class":"UITableView"}]}],
                        "outlets":[{"object":"t","outlet":"tableFooterView","to":"v"}]})",
                    {"outlets[0].to", "\"tableFooterView\" would hold"}},
        HarmfulFile{"tablesHoldEachOther",
                    R"({"objects":[{"id":"a","class":"UITableView"},
                                   {"id":"b","class":"UITableView"}],
                        "outlets":[{"object":"a","outlet":"tableHeaderView","to":"b"},
                                   {"object":"b","outlet":"tableHeaderView","to":"a"}]})",
                    {"outlets[1].to", "would hold"}},
        HarmfulFile{"cellAccessoryIsTheCell",
                    R"({"objects":[{"id":"c","class":"UITableViewCell"}],
                        "outlets":[{"object":"c","outlet":"accessoryView","to":"c"}]})",
                    {"outlets[0].to", "\"accessoryView\" would hold"}},
        HarmfulFile{"cellAccessoryIsItsSuperview",
                    R"({"objects":[{"id":"v","class":"UIView",
                                    "subviews":[{"id":"c","class":"UITableViewCell"}]}],
                        "outlets":[{"object":"c","outlet":"accessoryView","to":"v"}]})",
                    {"outlets[0].to", "\"accessoryView\" would hold"}},
        HarmfulFile{"navigationRootIsItself",
                    R"({"objects":[{"id":"n","class":"UINavigationController"}],
                        "outlets":[{"object":"n","outlet":"rootViewController","to":"n"}]})",
                    {"outlets[0].to", "\"rootViewController\" would hold"}},
        HarmfulFile{"navigationControllersAreEachOthersRoot",
                    R"({"objects":[{"id":"a","class":"UINavigationController"},
                                   {"id":"b","class":"UINavigationController"}],
                        "outlets":[{"object":"a","outlet":"rootViewController","to":"b"},
                                   {"object":"b","outlet":"rootViewController","to":"a"}]})",
                    {"outlets[1].to", "\"rootViewController\" would hold"}},
        HarmfulFile{"rootShownByAnother",
                    R"({"objects":[{"id":"a","class":"UINavigationController"},
                                   {"id":"b","class":"UINavigationController"},
                                   {"id":"c","class":"UIViewController"}],
                        "outlets":[{"object":"a","outlet":"rootViewController","to":"c"},
                                   {"object":"b","outlet":"rootViewController","to":"c"}]})",
                    {"outlets[1].to", "shown by another navigation controller"}},
        HarmfulFile{"loadsItself",
                    R"({"objects":[{"id":"n","class":"UINavigationController"},
                                   {"id":"c","class":"UIViewController",
                                    "properties":{"nibName":"NibHarm_loadsItself"}}],
                        "outlets":[{"object":"n","outlet":"rootViewController","to":"c"},
                                   {"object":"n","outlet":"rootViewController","to":"c"}]})",
                    {"loads itself (NibHarm_loadsItself -> NibHarm_loadsItself)"}},
        HarmfulFile{"unknownKeyCommand",
                    R"({"objects":[{"class":"UIButton","properties":{"keyCommand":"list.nope"}}]})",
                    {"objects[0].properties.keyCommand", "no key command \"list.nope\""}},
        HarmfulFile{"keyCommandOfALabel",
                    R"({"objects":[{"class":"UILabel","properties":{"keyCommand":"quit"}}]})",
                    {"objects[0].properties.keyCommand"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The edges of each range load: INT_MIN as tag, INT_MAX lines, rowHeight 1000 and accessory value
// 3, while 7.0 passes as a whole number.
TEST_F(ToolkitTest, NibNumbersWithinRangeStillLoad) {
    UIRegisterInterfaceFile("NibInRange", R"({"objects":[
        {"class":"UIView","properties":{"tag":-2147483648}},
        {"class":"UILabel","properties":{"numberOfLines":2147483647, "tag": 7.0}},
        {"class":"UITableView","properties":{"rowHeight":1000}},
        {"class":"UITableViewCell","properties":{"accessoryType":3}}]})");
    // Returns the top-level objects in file order, one per entry.
    auto objects = UILoadInterfaceFile("NibInRange", std::make_shared<UIViewController>());
    ASSERT_EQ(objects.size(), 4u);
    EXPECT_EQ(std::dynamic_pointer_cast<UIView>(objects[0])->tag(), INT_MIN);
    EXPECT_EQ(std::dynamic_pointer_cast<UIView>(objects[1])->tag(), 7);
    EXPECT_EQ(std::dynamic_pointer_cast<UITableView>(objects[2])->rowHeight(), 1000);
    // Value 3 is the checkmark that the wrapping cases above would otherwise have reached.
    EXPECT_EQ(std::dynamic_pointer_cast<UITableViewCell>(objects[3])->accessoryType(),
              UITableViewCellAccessoryCheckmark);
}

// Two files whose controllers load each other: the chain is named, and once refused the loader
// is no longer "inside" either file, so each loads where it does not come back to itself.
TEST_F(ToolkitTest, NibFilesThatLoadEachOtherAreRefusedWithTheChain) {
    // Builds a file whose inner controller's nibName is next, so loading it loads next; the two
    // rootViewController outlets repeat the loadsItself case.
    auto file = [](const char* next) {
        return std::string(R"({"objects":[{"id":"n","class":"UINavigationController"},
                                          {"id":"c","class":"UIViewController",
                                           "properties":{"nibName":")") +
               next + R"("}}], "outlets":[
            {"object":"n","outlet":"rootViewController","to":"c"},
            {"object":"n","outlet":"rootViewController","to":"c"}]})";
    };
    UIRegisterInterfaceFile("NibChainA", file("NibChainB"));
    UIRegisterInterfaceFile("NibChainB", file("NibChainA"));
    try {
        // A loads B, whose controller loads A again; the error names A, the file loaded first, and
        // the whole chain.
        UILoadInterfaceFile("NibChainA", std::make_shared<UIViewController>());
        FAIL() << "loaded";
    } catch (const UINibLoadError& e) {
        // The message starts with the file name in quotes, then the chain from A through B back to
        // A.
        EXPECT_THAT(e.what(), HasSubstr("Interface file \"NibChainA\": loads itself (NibChainA -> "
                                        "NibChainB -> NibChainA)"));
    }
    // A file with a view for its owner, loaded twice in a row (not inside itself), is fine.
    UIRegisterInterfaceFile("NibPlainView", R"({"objects":[{"id":"v","class":"UIView"}],
        "outlets":[{"object":"File's Owner","outlet":"view","to":"v"}]})");
    // If the loader still counted itself inside NibPlainView after the first pass, the second pass
    // would be refused as a loop.
    for (int i = 0; i < 2; ++i) {
        auto controller = std::make_shared<UIViewController>();
        // Setting the nib name makes view() load the file, with the controller as File's Owner.
        controller->setNibName("NibPlainView");
        EXPECT_NE(controller->view(), nullptr);
    }
}

// The setters themselves: an object never takes itself or an ancestor, and stays as it was.
TEST_F(ToolkitTest, TableHeaderFooterThatIsTheTableOrAnAncestorIsRefused) {
    auto outer = std::make_shared<UIView>(CGRectMake(0, 0, 40, 10));
    // The table starts at (2, 3) inside outer, so a changed frame after a refusal would show.
    auto table = std::make_shared<UITableView>(CGRectMake(2, 3, 30, 6), UITableViewStylePlain);
    outer->addSubview(table);
    // A table cannot head itself, nor put its superview at its foot.
    EXPECT_FALSE(table->setTableHeaderView(table));
    EXPECT_FALSE(table->setTableFooterView(outer));
    EXPECT_EQ(table->tableHeaderView(), nullptr);
    EXPECT_EQ(table->tableFooterView(), nullptr);
    // Refusals leave the frame and superview as before; nothing was moved.
    EXPECT_EQ(table->frame(), CGRectMake(2, 3, 30, 6));
    EXPECT_EQ(table->superview(), outer.get());

    // A real header is taken, and taken again; a second table holding the first is refused.
    auto header = std::make_shared<UITableView>(CGRectMake(0, 0, 30, 2), UITableViewStylePlain);
    EXPECT_TRUE(table->setTableHeaderView(header));
    // The same header set twice is accepted and stays a subview of the table.
    EXPECT_TRUE(table->setTableHeaderView(header));
    EXPECT_EQ(header->superview(), table.get());
    // The header cannot take the table it sits in, because that table is now its ancestor.
    EXPECT_FALSE(header->setTableHeaderView(table));
    EXPECT_EQ(header->tableHeaderView(), nullptr);
    // The failed call left the table where it was, inside outer.
    EXPECT_EQ(table->superview(), outer.get());
}

TEST_F(ToolkitTest, CellAccessoryThatIsTheCellOrAnAncestorIsRefused) {
    auto holder = std::make_shared<UIView>(CGRectMake(0, 0, 40, 2));
    // The cell is a subview of holder, which makes holder its ancestor.
    auto cell = std::make_shared<UITableViewCell>(UITableViewCellStyleDefault, "");
    holder->addSubview(cell);
    auto field = std::make_shared<UIView>(CGRectMake(0, 0, 5, 1));
    // A plain view as accessory becomes a subview of the cell.
    ASSERT_TRUE(cell->setAccessoryView(field));
    // Both refusals keep the earlier accessory in place, and the cell stays in holder.
    EXPECT_FALSE(cell->setAccessoryView(cell));
    EXPECT_FALSE(cell->setAccessoryView(holder));
    EXPECT_EQ(cell->accessoryView(), field);
    EXPECT_EQ(field->superview(), cell.get());
    EXPECT_EQ(cell->superview(), holder.get());
}

TEST_F(ToolkitTest, NavigationControllerIsNotItsOwnRoot) {
    auto navigation = std::make_shared<UINavigationController>();
    // Refused, the controller keeps an empty stack.
    EXPECT_FALSE(navigation->setRootViewController(navigation));
    EXPECT_TRUE(navigation->viewControllers().empty());

    auto inner = std::make_shared<UINavigationController>();
    // A nested navigation controller is a valid root; making the outer one its root would close a
    // loop, so inner keeps an empty stack while the outer's top stays inner.
    ASSERT_TRUE(navigation->setRootViewController(inner));
    EXPECT_FALSE(inner->setRootViewController(navigation));
    EXPECT_TRUE(inner->viewControllers().empty());
    EXPECT_EQ(navigation->topViewController(), inner);
}

// Every input kept for the interface-file fuzz target goes through the same path as there: load
// for a few owners, then show what loaded. Whatever goes wrong must be a UINibLoadError; the
// sanitizers of the test build catch the rest.
TEST(NibFuzzCorpus, EveryKeptInputLoadsOrIsRefused) {
    // The directory comes from the build as a macro.
    const std::filesystem::path corpus = CESTOVO_NIB_FUZZ_CORPUS;
    // The corpus is part of the tree: without it the tree is broken, not the test skippable.
    ASSERT_TRUE(std::filesystem::is_directory(corpus)) << "no corpus at " << corpus;
    std::vector<std::filesystem::path> inputs;
    // directory_iterator gives entries in no set order, and the sort makes every run go through
    // them in the same order.
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        inputs.push_back(entry.path());
    }
    std::sort(inputs.begin(), inputs.end());
    // An empty corpus fails too, rather than passing with nothing checked.
    ASSERT_FALSE(inputs.empty());
    for (const auto& input : inputs) {
        // Names the input in any failure message.
        SCOPED_TRACE(input.filename().string());
        std::ifstream in(input, std::ios::binary);
        std::stringstream text;
        // Reads the whole file in binary mode, since inputs need not be text.
        text << in.rdbuf();
        // Registers each input under the one name, in place of the previous input.
        UIRegisterInterfaceFile("FuzzedInterface", text.str());
        // Each input gets a virtual clock, an 80 by 24 headless screen and its own session, ended
        // before the next input.
        NSRunLoop::mainRunLoop().useVirtualClock();
        UIHeadlessScreen screen(80, 24);
        UIApplicationSession session(screen, NSRunLoop::mainRunLoop());
        // Two owners, the application itself and a plain controller, so File's Owner outlets meet
        // two different classes.
        const std::vector<std::function<std::shared_ptr<NSObject>()>> owners = {
            [] { return UIApplication::sharedApplication().sharedHandle(); },
            [] { return std::static_pointer_cast<NSObject>(std::make_shared<UIViewController>()); },
        };
        for (const auto& makeOwner : owners) {
            try {
                // Whatever loads is also shown, so drawing code runs over it as well.
                showWhatLoaded(UILoadInterfaceFile("FuzzedInterface", makeOwner()));
            } catch (const UINibLoadError& e) {
                // A refusal passes as long as its message names the file.
                EXPECT_THAT(e.what(), HasSubstr("\"FuzzedInterface\""));
            }
        }
        // Ends the session and switches to the virtual clock again before the next input.
        session.terminate();
        NSRunLoop::mainRunLoop().useVirtualClock();
    }
}

}  // namespace

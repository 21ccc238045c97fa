// The man page and `cestovo --help` tell the same keys and options.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Platform/Terminal/TerminalLauncher.h"

namespace {

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

std::string trim(const std::string& s) {
    size_t b = s.find_first_not_of(' ');
    size_t e = s.find_last_not_of(' ');
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// "F2 or Alt-.", "Up/Down, k/j", "a, +": the keys one by one.
std::set<std::string> keysOf(const std::string& column) {
    std::string s = std::regex_replace(column, std::regex(" or "), ", ");
    std::set<std::string> keys;
    std::istringstream in(s);
    for (std::string part; std::getline(in, part, ',');) {
        part = trim(part);
        // A slash between two names; a lone "/" would be a key of its own.
        size_t slash = part.find('/');
        if (slash != std::string::npos && slash > 0 && slash + 1 < part.size()) {
            keys.insert(trim(part.substr(0, slash)));
            keys.insert(trim(part.substr(slash + 1)));
        } else if (!part.empty()) {
            keys.insert(part);
        }
    }
    return keys;
}

// The Keys section of --help: from its heading to the next heading at the left margin.
std::string helpKeysSection(const std::string& help) {
    std::string section;
    bool in = false;
    for (const std::string& line : linesOf(help)) {
        if (!line.empty() && line[0] != ' ') {
            in = line.rfind("Keys", 0) == 0;
        }
        if (in) {
            section += line + "\n";
        }
    }
    return section;
}

// The keys in the left column of the --help key rows ("    e      Edit / Done: ...").
std::set<std::string> helpKeys(const std::string& section) {
    std::set<std::string> keys;
    for (const std::string& line : linesOf(section)) {
        if (line.rfind("    ", 0) != 0) {
            continue;  // the heading and the groups' names
        }
        std::string row = line.substr(4);
        if (row.empty() || row[0] == ' ') {
            continue;  // a description carried over from the row above
        }
        size_t gap = row.find("  ");
        for (const std::string& key : keysOf(row.substr(0, gap))) {
            keys.insert(key);
        }
    }
    return keys;
}

// The page's source between "# title" and the next top heading.
std::string pageSection(const std::string& page, const std::string& title) {
    size_t start = page.find("\n# " + title + "\n");
    if (start == std::string::npos) {
        return {};
    }
    size_t end = page.find("\n# ", start + 1);
    return page.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// The keys that head the page's items: the bold words of the lines that are not indented.
std::set<std::string> pageKeys(const std::string& section) {
    std::set<std::string> keys;
    const std::regex bold(R"(\*([^*]+)\*)");
    for (const std::string& line : linesOf(section)) {
        if (line.empty() || line[0] == '\t' || line[0] == '#') {
            continue;
        }
        for (std::sregex_iterator it(line.begin(), line.end(), bold), end; it != end; ++it) {
            keys.insert((*it)[1].str());
        }
    }
    return keys;
}

bool mentionsWord(const std::string& text, const std::string& word) {
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
        auto isWordChar = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; };
        bool before = at == 0 || !isWordChar(text[at - 1]);
        bool after = at + word.size() >= text.size() || !isWordChar(text[at + word.size()]);
        if (before && after) {
            return true;
        }
    }
    return false;
}

class ManPage : public ::testing::Test {
  protected:
    void SetUp() override {
        page_ = readFile(CESTOVO_MAN_SOURCE);
        ASSERT_FALSE(page_.empty()) << CESTOVO_MAN_SOURCE;
        help_ = TerminalLauncher::helpText();
    }
    std::string page_;
    std::string help_;
};

TEST_F(ManPage, NamesEveryKeyThatHelpNamesAndNoOther) {
    const std::string helpSection = helpKeysSection(help_);
    const std::set<std::string> inHelp = helpKeys(helpSection);
    const std::set<std::string> inPage = pageKeys(pageSection(page_, "KEYS"));
    ASSERT_GT(inHelp.size(), 20u) << "the key rows of --help were not found:\n" << helpSection;
    for (const std::string& key : inHelp) {
        EXPECT_TRUE(inPage.count(key))
            << "--help names the key \"" << key << "\" and the man page does not";
    }
    // The page lists a few keys that --help tells in its heading ("F1 or ? shows them all").
    for (const std::string& key : inPage) {
        EXPECT_TRUE(inHelp.count(key) || mentionsWord(helpSection, key))
            << "the man page names the key \"" << key << "\" and --help does not";
    }
}

TEST_F(ManPage, DocumentsEveryOptionOfTheUsageLine) {
    const std::string usage = linesOf(help_).at(0);
    const std::string options = pageSection(page_, "OPTIONS") + pageSection(page_, "SYNOPSIS");
    const std::regex option(R"(--[a-z]+)");
    int found = 0;
    for (std::sregex_iterator it(usage.begin(), usage.end(), option), end; it != end; ++it) {
        ++found;
        EXPECT_NE(options.find("*" + it->str() + "*"), std::string::npos)
            << it->str() << " is in the usage line of --help but not among the page's options";
    }
    EXPECT_GE(found, 2) << usage;
}

TEST_F(ManPage, TellsTheFilesAndTheEnvironmentThatHelpTells) {
    for (const char* word : {"XDG_DATA_HOME", "XDG_STATE_HOME", "defaults.json", "cestovo.log",
                             "NO_COLOR", "CESTOVO_ADS"}) {
        EXPECT_NE(help_.find(word), std::string::npos) << word;
        EXPECT_NE(page_.find(word), std::string::npos) << word;
    }
}

}  // namespace

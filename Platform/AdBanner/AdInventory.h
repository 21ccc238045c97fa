#pragma once

#include <string>
#include <string_view>
#include <vector>

// One ad: a first line, and a second one when the ad has it.
struct HouseAd {
    std::string primary;
    std::string secondary;
    bool operator==(const HouseAd&) const = default;
};

// Where ads come from. Without CESTOVO_ADS the house ads built into the binary serve;
// CESTOVO_ADS=off means no network, so every request fails; CESTOVO_ADS=FILE serves the lines of
// FILE, read again at each request (an empty, missing or unreadable file fails every request).
// One ad a line; a tab splits the first line of the ad from its second; blank lines are skipped.
// An unreadable file is logged; the request then fails.
std::vector<HouseAd> AdInventoryCurrent();

// The ads built into the binary, in the order they are served.
const std::vector<HouseAd>& AdInventoryBuiltIn();

// Parses the text of an ads file.
std::vector<HouseAd> AdInventoryParse(std::string_view text);

// True for exactly 15 lowercase hexadecimal digits.
bool AdPublisherIdentifierIsValid(std::string_view identifier);

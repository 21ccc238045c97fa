/*
 * Supplies the banner's ads: the built-in list, none, or the lines of a file, as CESTOVO_ADS says
 * at each call of AdInventoryCurrent. A file is read up to a size limit, cut back to whole lines
 * and parsed by the same AdInventoryParse that builds the built-in list, so both share one line
 * format. A file that cannot be opened or read is logged and gives no ads, which the banner
 * answers as a failed request.
 */
#include "Platform/AdBanner/AdInventory.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "Platform/Foundation/NSLog.h"

namespace {

// An ads file is a short list of one-line ads; anything past this is not read.
constexpr size_t kMaximumFileSize = size_t{256} * 1024;

bool isBlank(std::string_view text) {
    return text.find_first_not_of(" \t\r\v\f") == std::string_view::npos;
}

std::vector<HouseAd> readAdsFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        NSLog("AdBanner: cannot open the ads file %s: %s", path.c_str(), std::strerror(errno));
        return {};
    }
    // One byte more than the limit is asked for, so a count above kMaximumFileSize shows that the
    // file is larger.
    std::string text(kMaximumFileSize + 1, '\0');
    file.read(text.data(), static_cast<std::streamsize>(text.size()));
    // A short read at end of file sets failbit, not badbit, so only badbit means an error.
    if (file.bad()) {
        NSLog("AdBanner: cannot read the ads file %s: %s", path.c_str(), std::strerror(errno));
        return {};
    }
    text.resize(static_cast<size_t>(file.gcount()));
    if (text.size() > kMaximumFileSize) {
        // Keep whole lines only.
        text.resize(kMaximumFileSize);
        // Text after the last newline within the first kMaximumFileSize bytes is dropped; with no
        // newline there, nothing is kept.
        size_t end = text.rfind('\n');
        text.resize(end == std::string::npos ? 0 : end);
        NSLog("AdBanner: the ads file %s is larger than %zu bytes; the rest is ignored",
              path.c_str(), kMaximumFileSize);
    }
    std::vector<HouseAd> ads = AdInventoryParse(text);
    if (ads.empty()) {
        NSLog("AdBanner: the ads file %s holds no ads", path.c_str());
    }
    return ads;
}

}  // namespace

std::vector<HouseAd> AdInventoryParse(std::string_view text) {
    std::vector<HouseAd> ads;
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        // A CR before the LF is dropped, so CR LF files read as LF ones.
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (isBlank(line)) {
            continue;
        }
        // Only the first tab splits: "A\tB\tC" gives primary "A" and secondary "B\tC".
        size_t tab = line.find('\t');
        HouseAd ad;
        ad.primary = std::string(line.substr(0, tab));
        if (tab != std::string_view::npos) {
            ad.secondary = std::string(line.substr(tab + 1));
        }
        ads.push_back(std::move(ad));
    }
    return ads;
}

const std::vector<HouseAd>& AdInventoryBuiltIn() {
    static const std::vector<HouseAd> ads = AdInventoryParse(
        "Fresh bread every morning at the corner bakery\tOpen daily from 7:00\n"
        "Market day on Saturday: local fruit and vegetables\tFrom 8:00 on the town square\n"
        "Bring your own bag and save on every shop\n"
        "Cooking class for beginners: soups and stews\tBook a place at the library desk\n"
        "Bicycle repairs while you shop\tAsk at the cycle stand by the car park\n");
    return ads;
}

std::vector<HouseAd> AdInventoryCurrent() {
    const char* setting = std::getenv("CESTOVO_ADS");
    if (setting == nullptr || setting[0] == '\0') {
        return AdInventoryBuiltIn();
    }
    if (std::strcmp(setting, "off") == 0) {
        return {};
    }
    return readAdsFile(setting);
}

bool AdPublisherIdentifierIsValid(std::string_view identifier) {
    if (identifier.size() != 15) {
        return false;
    }
    for (char c : identifier) {
        bool digit = c >= '0' && c <= '9';
        bool letter = c >= 'a' && c <= 'f';
        if (!digit && !letter) {
            return false;
        }
    }
    return true;
}

/*
 * Reads one JSON value of an interface file as the kind that a property setter asks for, checking
 * its shape and range. When the value does not fit, it stops the load with a UINibLoadError at the
 * value's file and key path. The readers of lists (texts, rect, colour) wrap each element in a new
 * UINibValue with the same file and key, so an element's failure is reported at the list's key.
 * Values that name other objects are not read at once: later hands a step to the Later callback,
 * which only a whole-file load supplies, and the step runs once every object exists.
 */
#include "Platform/UIKit/UINibProperties.h"

#include <nlohmann/json.hpp>

#include <climits>
#include <cmath>
#include <cstdint>

#include "Platform/UIKit/UIColor.h"
#include "Platform/UIKit/UIKeyCommand.h"
#include "Platform/UIKit/UINib.h"
#include "Platform/UIKit/UIView.h"

// One property's value as its setter wants it; the declarations themselves are with the classes.

namespace {

using json = nlohmann::json;

// The autoresizing names of the interface files, with the numbers the platform gives them.
const std::map<std::string, uint32_t> kAutoresizing = {
    {"leftMargin", UIViewAutoresizingFlexibleLeftMargin},
    {"width", UIViewAutoresizingFlexibleWidth},
    {"rightMargin", UIViewAutoresizingFlexibleRightMargin},
    {"topMargin", UIViewAutoresizingFlexibleTopMargin},
    {"height", UIViewAutoresizingFlexibleHeight},
    {"bottomMargin", UIViewAutoresizingFlexibleBottomMargin},
};

}  // namespace

// value_ is held by reference, so the JSON must outlive this UINibValue and any copy of it
// captured for a later step.
UINibValue::UINibValue(const nlohmann::json& value, std::string file, std::string key, Later later)
    : value_(value), file_(std::move(file)), key_(std::move(key)), later_(std::move(later)) {}

void UINibValue::fail(const std::string& what) const {
    throw UINibLoadError::at(file_, key_, what);
}

std::string UINibValue::text() const {
    if (!value_.is_string()) {
        fail("not a text");
    }
    return value_.get<std::string>();
}

std::vector<std::string> UINibValue::texts() const {
    if (!value_.is_array()) {
        fail("not a list of texts");
    }
    std::vector<std::string> out;
    for (const json& item : value_) {
        out.push_back(UINibValue(item, file_, key_).text());
    }
    return out;
}

double UINibValue::number() const {
    // Integers and floats both pass: 3 reads as 3.0.
    if (!value_.is_number() || !std::isfinite(value_.get<double>())) {
        fail("not a number");
    }
    return value_.get<double>();
}

double UINibValue::fraction() const {
    const double n = number();
    // The ends are allowed: 0.0 and 1.0 pass, while 1.01 fails.
    if (n < 0 || n > 1) {
        fail("not from 0.0 to 1.0");
    }
    return n;
}

// A whole number from min to max: a bigger one would not fit the platform's int.
int UINibValue::integer(int min, int max) const {
    if (value_.is_number()) {
        double d = value_.get<double>();
        // A float with no fractional part counts: with min 0 and max 10, 4.0 returns 4, while 4.5
        // or 11 fail.
        if (std::isfinite(d) && d == std::floor(d) && d >= min && d <= max) {
            return static_cast<int>(d);
        }
    }
    // fail never returns, so no return is needed after it.
    fail("not a whole number from " + std::to_string(min) + " to " + std::to_string(max));
}

bool UINibValue::boolean() const {
    if (!value_.is_boolean()) {
        fail("not true or false");
    }
    return value_.get<bool>();
}

CGRect UINibValue::rect() const {
    if (!value_.is_array() || value_.size() != 4) {
        fail("not [x, y, width, height]");
    }
    auto at = [&](std::size_t i) { return UINibValue(value_[i], file_, key_).number(); };
    CGRect r = CGRectMake(at(0), at(1), at(2), at(3));
    // x and y may be negative; only the width and height must not be.
    if (r.size.width < 0 || r.size.height < 0) {
        fail("a negative size");
    }
    return r;
}

std::shared_ptr<UIColor> UINibValue::colour() const {
    if (!value_.is_array() || (value_.size() != 3 && value_.size() != 4)) {
        fail("not [red, green, blue] or [red, green, blue, alpha]");
    }
    // Alpha starts at 1, so a three-element list gives an opaque colour: [1, 0, 0] becomes red 1,
    // green 0, blue 0, alpha 1.
    double c[4] = {0, 0, 0, 1};
    for (std::size_t i = 0; i < value_.size(); ++i) {
        c[i] = UINibValue(value_[i], file_, key_).number();
        if (c[i] < 0 || c[i] > 1) {
            fail("a component outside 0.0 to 1.0");
        }
    }
    return UIColor::colorWithRedGreenBlueAlpha(c[0], c[1], c[2], c[3]);
}

int UINibValue::named(const std::map<std::string, int>& names) const {
    // A number is accepted only when one of the names stands for it, and it is returned as it is,
    // not turned into a name.
    if (value_.is_number_integer()) {
        // Compared before narrowing: a number beyond int must not wrap onto a known value.
        std::string shown = value_.dump();
        bool fits = value_.is_number_unsigned()
                        ? value_.get<uint64_t>() <= uint64_t(INT_MAX)
                        : value_.get<int64_t>() >= INT_MIN && value_.get<int64_t>() <= INT_MAX;
        if (fits) {
            int n = static_cast<int>(value_.get<int64_t>());
            for (const auto& [name, value] : names) {
                if (value == n) {
                    return n;
                }
            }
        }
        fail("no such value " + shown);
    }
    // Anything that is neither an integer nor a text fails inside text().
    std::string name = text();
    auto it = names.find(name);
    if (it == names.end()) {
        // The error lists every known name, comma-separated, in the map's alphabetical order.
        std::string known;
        for (const auto& [n, value] : names) {
            known += (known.empty() ? "" : ", ") + n;
        }
        fail("unknown value \"" + name + "\" (one of: " + known + ")");
    }
    return it->second;
}

uint32_t UINibValue::autoresizingMask() const {
    // A number is taken as the mask directly; the check admits only the low six bits, so 63 is the
    // largest number accepted.
    if (value_.is_number_unsigned()) {
        uint32_t mask = value_.get<uint32_t>();
        if (mask >= (1u << 6)) {
            fail("no such mask");
        }
        return mask;
    }
    // The names of a list are or-ed together: ["width", "height"] gives the width flag | the
    // height flag, an empty list gives 0, and a repeated name changes nothing.
    uint32_t mask = 0;
    for (const std::string& name : texts()) {
        auto it = kAutoresizing.find(name);
        if (it == kAutoresizing.end()) {
            fail("unknown value \"" + name +
                 "\" (one of: leftMargin, width, rightMargin, topMargin, height, bottomMargin)");
        }
        mask |= it->second;
    }
    return mask;
}

const UIKeyCommand& UINibValue::keyCommand() const {
    const std::string name = text();
    const UIKeyCommand* command = UIKeyTable::find(name);
    if (command == nullptr) {
        fail("no key command \"" + name + "\"");
    }
    return *command;
}

std::size_t UINibValue::listSize() const {
    if (!value_.is_array()) {
        fail("not a list of object ids");
    }
    return value_.size();
}

const nlohmann::json& UINibValue::element(std::size_t i) const {
    // Has no bounds check of its own; objects calls listSize first and reads only indexes below
    // the count it returned.
    return value_[i];
}

void UINibValue::later(std::function<void(const Resolver&)> step) const {
    // A value read on its own has no Later callback, so anything that names other objects cannot
    // be resolved and fails.
    if (!later_) {
        fail("names other objects, which only a whole file can");
    }
    later_(std::move(step));
}

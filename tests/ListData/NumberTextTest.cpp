/*
 * Tests intValue and floatValue, which read the number at the start of a text. Tables of text and
 * value pairs run through parameterized tests, followed by edge cases of rounding, very long digit
 * runs, and a random comparison against strtof. The tables fix the rules. Leading whitespace is
 * skipped and an optional sign must touch the digits. Reading stops at the first other character.
 * Integers clamp to the int32_t range. Floats take only decimal digits with a point (no exponent,
 * hexadecimal, inf or nan). A text without digits gives zero.
 */
#include "ListData/NumberText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>

namespace {

constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
constexpr float kInfinity = std::numeric_limits<float>::infinity();

struct IntCase {
    const char* text;
    int32_t value;
};

class IntValueTest : public testing::TestWithParam<IntCase> {};

TEST_P(IntValueTest, ReadsTheLeadingInteger) {
    // The text is streamed into the message so a failure names its input.
    EXPECT_EQ(intValue(GetParam().text), GetParam().value) << '"' << GetParam().text << '"';
}

// "2147483648" clamps to kMax rather than wrapping. "1e5" reads 1 because no exponent is taken. "-
// 3" and "--3" give 0 because the sign must be followed by a digit.
INSTANTIATE_TEST_SUITE_P(
    Examples, IntValueTest,
    testing::Values(IntCase{"", 0}, IntCase{"7", 7}, IntCase{"7x", 7}, IntCase{"  7", 7},
                    IntCase{"\t\n\r\v\f 7", 7}, IntCase{"abc", 0}, IntCase{"-3", -3},
                    IntCase{"+3", 3}, IntCase{"-", 0}, IntCase{"+", 0}, IntCase{"- 3", 0},
                    IntCase{"--3", 0}, IntCase{"007", 7}, IntCase{"12.9", 12}, IntCase{"1,5", 1},
                    IntCase{"3 4", 3}, IntCase{"x7", 0}, IntCase{"2147483647", kMax},
                    IntCase{"2147483648", kMax}, IntCase{"99999999999999999999999", kMax},
                    IntCase{"-2147483648", kMin}, IntCase{"-2147483649", kMin},
                    IntCase{"-99999999999999999999999", kMin},
                    IntCase{"000000000000000000000000000042", 42}, IntCase{"1e5", 1}));

struct FloatCase {
    const char* text;
    float value;
};

class FloatValueTest : public testing::TestWithParam<FloatCase> {};

TEST_P(FloatValueTest, ReadsTheLeadingNumber) {
    const float value = floatValue(GetParam().text);
    EXPECT_EQ(value, GetParam().value) << '"' << GetParam().text << '"';
    // EXPECT_EQ finds -0.0 equal to 0.0, so the sign bit is compared separately. This is what
    // makes the "-0" and negative-underflow cases mean something.
    EXPECT_EQ(std::signbit(value), std::signbit(GetParam().value)) << '"' << GetParam().text << '"';
}

// "16777217" lies halfway between 16777216 and 16777218 and goes to the even one, 16777216.
// "16777219" likewise goes to 16777220. Texts past the float range give signed infinity. Tiny
// texts underflow to a zero that keeps the sign, while 1e-45 rounds up to the smallest denormal.
INSTANTIATE_TEST_SUITE_P(
    Examples, FloatValueTest,
    testing::Values(FloatCase{"", 0.0f}, FloatCase{"1.5", 1.5f}, FloatCase{".5", 0.5f},
                    FloatCase{"12.", 12.0f}, FloatCase{"1,50", 1.0f}, FloatCase{"1.5.9", 1.5f},
                    FloatCase{"  2.5kg", 2.5f}, FloatCase{"abc", 0.0f}, FloatCase{".", 0.0f},
                    FloatCase{"-", 0.0f}, FloatCase{"-.", 0.0f}, FloatCase{"-2.25", -2.25f},
                    FloatCase{"+2.25", 2.25f}, FloatCase{"1e5", 1.0f}, FloatCase{"1.5e5", 1.5f},
                    FloatCase{"inf", 0.0f}, FloatCase{"nan", 0.0f}, FloatCase{"0x10", 0.0f},
                    FloatCase{"2.675", 2.675f}, FloatCase{"19.995", 19.995f},
                    FloatCase{"0.1", 0.1f}, FloatCase{"-0", -0.0f}, FloatCase{"-.5", -0.5f},
                    FloatCase{" \t\n+.5x", 0.5f}, FloatCase{"00012.50", 12.5f},
                    FloatCase{"- 1", 0.0f}, FloatCase{"1 .5", 1.0f}, FloatCase{"..5", 0.0f},
                    FloatCase{"16777217", 16777216.0f}, FloatCase{"16777219", 16777220.0f},
                    FloatCase{"340282346638528859811704183484516925440",
                              std::numeric_limits<float>::max()},
                    FloatCase{"340282356779733661637539395458142568448", kInfinity},
                    FloatCase{"-1000000000000000000000000000000000000000000", -kInfinity},
                    FloatCase{"0.00000000000000000000000000000000000000000000000001", 0.0f},
                    FloatCase{"-0.00000000000000000000000000000000000000000000000001", -0.0f},
                    FloatCase{"0.000000000000000000000000000000000000000000001",
                              std::numeric_limits<float>::denorm_min()}));

TEST(FloatValueTest, RoundsToTheNearestSinglePrecisionValue) {
    // 2.675 is held just below its decimal value and 19.995 just above, so that "%.2f" later
    // gives 2.67 and 20.00.
    EXPECT_LT(static_cast<double>(floatValue("2.675")), 2.675);
    EXPECT_GT(static_cast<double>(floatValue("19.995")), 19.995);
    // Rounded once from the decimal text, not first to double: this value lies a hair above the
    // halfway point between two floats, but its nearest double is that halfway point exactly.
    EXPECT_EQ(floatValue("1.00000005960464477550"), 1.00000011920928955078125f);
}

// 20000 digits are far more than any fixed-size buffer or counter would hold, so these cases show
// every digit is taken into account.
TEST(FloatValueTest, LongDigitRunsAreReadWhole) {
    const std::string longWhole = "1" + std::string(20000, '0');
    // The whole part overflows to infinity rather than being cut short.
    EXPECT_EQ(floatValue(longWhole), kInfinity);
    const std::string longFraction = "0." + std::string(20000, '3') + "x";
    // Only the fraction's digits are read, rounded to the float nearest one third; the trailing
    // "x" stops reading.
    EXPECT_EQ(floatValue(longFraction), 1.0f / 3.0f);
    // The integer reader saturates at kMax however many digits follow.
    EXPECT_EQ(intValue(std::string(20000, '9')), kMax);
}

// Random decimal texts of every shape that the reader accepts, against strtof on the same text
// (it is correctly rounded, and these texts hold nothing that the two would read differently).
TEST(FloatValueTest, AgreesWithStrtofOnRandomDecimals) {
    // A fixed seed makes any failing text reproducible.
    std::mt19937 random(7u);
    std::uniform_int_distribution<int> digitCount(0, 14);
    std::uniform_int_distribution<int> digit(0, 9);
    for (int i = 0; i < 100000; ++i) {
        std::string text = (random() % 2 != 0) ? "-" : "";
        // In a quarter of texts the whole part is three times longer, up to 42 digits, so values
        // beyond the float range (and therefore infinity) are reached too.
        const int whole = digitCount(random) * (random() % 4 != 0 ? 1 : 3);
        for (int d = 0; d < whole; ++d) {
            text += static_cast<char>('0' + digit(random));
        }
        // Every text carries a point, with digits on either or both sides.
        text += '.';
        const int fraction = digitCount(random);
        for (int d = 0; d < fraction; ++d) {
            text += static_cast<char>('0' + digit(random));
        }
        // A text of only a sign and a point has no digit, so it is left out.
        if (whole + fraction == 0) {
            continue;
        }
        const float expected = std::strtof(text.c_str(), nullptr);
        // ASSERT stops at the first disagreement instead of reporting up to 100000 of them.
        ASSERT_EQ(floatValue(text), expected) << text;
    }
}

}  // namespace

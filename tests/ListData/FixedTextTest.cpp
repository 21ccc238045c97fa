#include "ListData/FixedText.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>

namespace {

std::string printed(const char* format, float value) {
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, format, static_cast<double>(value));
    return buffer;
}

std::string fixed0(float value) {
    char buffer[kMaxNumberTextChars];
    return std::string(buffer, writeFixed0(buffer, value));
}

struct MoneyCase {
    float value;
    const char* text;
};

class MoneyTextTest : public testing::TestWithParam<MoneyCase> {};

TEST_P(MoneyTextTest, PrintsTwoDecimalsOfTheWidenedValue) {
    EXPECT_EQ(moneyText(GetParam().value), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Examples, MoneyTextTest,
    testing::Values(MoneyCase{0.0f, "0.00"}, MoneyCase{-0.0f, "-0.00"}, MoneyCase{1.5f, "1.50"},
                    MoneyCase{0.125f, "0.12"},    // an exact half goes to the even neighbour
                    MoneyCase{0.375f, "0.38"},    // ... upwards when that one is even
                    MoneyCase{2.675f, "2.67"},    // held just below 2.675
                    MoneyCase{19.995f, "20.00"},  // held just above 19.995
                    MoneyCase{2.499f, "2.50"}, MoneyCase{99.999f, "100.00"},
                    MoneyCase{-3.0f, "-3.00"}, MoneyCase{-0.001f, "-0.00"},
                    MoneyCase{0.005f, "0.00"},  // held just below 0.005
                    MoneyCase{16777216.0f, "16777216.00"}, MoneyCase{1e10f, "10000000000.00"},
                    MoneyCase{std::numeric_limits<float>::max(),
                              "340282346638528859811704183484516925440.00"},
                    MoneyCase{std::numeric_limits<float>::denorm_min(), "0.00"},
                    MoneyCase{std::numeric_limits<float>::infinity(), "inf"},
                    MoneyCase{-std::numeric_limits<float>::infinity(), "-inf"}));

TEST(FixedTextTest, IntegersPrintLikePercentI) {
    EXPECT_EQ(intText(0), "0");
    EXPECT_EQ(intText(-3), "-3");
    EXPECT_EQ(intText(std::numeric_limits<int32_t>::max()), "2147483647");
    EXPECT_EQ(intText(std::numeric_limits<int32_t>::min()), "-2147483648");
    // Small numbers take a way of their own; its edges are at one, two and three digits.
    for (int32_t value = -1000; value <= 1000; ++value) {
        char expected[16];
        std::snprintf(expected, sizeof expected, "%i", value);
        ASSERT_EQ(intText(value), expected);
    }
}

TEST(FixedTextTest, WholeNumbersRoundHalvesToEven) {
    EXPECT_EQ(fixed0(12.5f), "12");
    EXPECT_EQ(fixed0(37.5f), "38");
    EXPECT_EQ(fixed0(0.5f), "0");
    EXPECT_EQ(fixed0(1.5f), "2");
    EXPECT_EQ(fixed0(100.0f), "100");
    EXPECT_EQ(fixed0(33.333332f), "33");
}

// Values around every hundredth are where a formatter of its own is most likely to go wrong:
// the exact halves of the binary range and their neighbours.
TEST(FixedTextTest, AgreesWithSnprintfAroundHalves) {
    for (int cents = 0; cents < 200000; ++cents) {
        const float exact = (static_cast<float>(cents) + 0.5f) / 100.0f;
        for (float value : {exact, std::nextafter(exact, 0.0f), std::nextafter(exact, 1e9f)}) {
            ASSERT_EQ(moneyText(value), printed("%.2f", value)) << value;
            ASSERT_EQ(moneyText(-value), printed("%.2f", -value)) << -value;
        }
    }
    // Binary fractions whose hundredths land exactly on a half.
    for (int i = 1; i < 4096; ++i) {
        const float value = static_cast<float>(i) / 8.0f;
        ASSERT_EQ(moneyText(value), printed("%.2f", value)) << value;
        ASSERT_EQ(fixed0(value), printed("%.0f", value)) << value;
    }
}

// A sample of the whole bit space; the program built from MoneyExhaustive.cpp checks all of it.
TEST(FixedTextTest, AgreesWithSnprintfOnSampledBitPatterns) {
    std::mt19937 random(20240611u);
    for (int i = 0; i < 300000; ++i) {
        const auto value = std::bit_cast<float>(static_cast<uint32_t>(random()));
        if (std::isnan(value)) {
            continue;
        }
        ASSERT_EQ(moneyText(value), printed("%.2f", value)) << std::bit_cast<uint32_t>(value);
        ASSERT_EQ(fixed0(value), printed("%.0f", value)) << std::bit_cast<uint32_t>(value);
    }
}

}  // namespace

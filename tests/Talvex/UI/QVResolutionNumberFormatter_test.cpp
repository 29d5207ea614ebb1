/*
 * Feeds empty, signed, padded, partly numeric and oversized texts to one formatter and checks that
 * each is accepted and lands between 1 and 2147483647.
 */
#include <Talvex/UI/QVResolutionNumberFormatter.h>

#include <gtest/gtest.h>

TEST(QVResolutionNumberFormatter, ClampsAndNeverRefuses)
{
    const struct {
        const char* text;
        std::int64_t value;
    } cases[] = {{"", 1},           {"0", 1},          {"-5", 1},   {"99999999999", 2147483647},
                 {"12abc", 12},     {"1920", 1920},    {" 720 ", 720}, {"abc", 1},
                 {"2147483647", 2147483647}, {"1e3", 1000}, {"-99999999999999999999999", 1}};
    const QVResolutionNumberFormatter formatter;
    for (const auto& c : cases) {
        // No case expects -7, so a conversion that left the value untouched fails.
        std::int64_t value = -7;
        EXPECT_TRUE(formatter.getObjectValue(value, c.text));
        EXPECT_EQ(value, c.value) << '"' << c.text << '"';
    }
}

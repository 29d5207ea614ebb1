/*
 * Checks the copying of a text into a buffer of fixed size, where the capacity includes the
 * closing NUL.
 */
#include <extenda/FxTypes.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

TEST(FxTypes, ATextIsCopiedIntoTheCallersBufferCutToFitAndAlwaysTerminated)
{
    struct Case {
        std::string text;
        std::uint32_t capacity;
        std::string expected;
    };
    const Case cases[] = {
        {"Helvetica", 32, "Helvetica"},
        {"Helvetica", 10, "Helvetica"}, // exactly fits with its NUL
        {"Helvetica", 5, "Helv"},
        {"Helvetica", 1, ""},
        {"", 8, ""},
    };
    for (const Case& c : cases) {
        // Larger than the greatest capacity in the table, 32, so the byte just past the capacity
        // can be inspected. With capacity 5, four letters and the NUL fill bytes 0 to 4 and byte 5
        // must still be x.
        char buffer[40];
        std::memset(buffer, 'x', sizeof buffer);
        fxCopyText(c.text.data(), c.text.size(), buffer, c.capacity);
        EXPECT_EQ(std::string(buffer), c.expected) << c.text << " in " << c.capacity;
        EXPECT_EQ(buffer[c.capacity], 'x') << "nothing written past the capacity";
    }
}

TEST(FxTypes, NothingIsWrittenToANullOrEmptyBuffer)
{
    char buffer[4] = {'a', 'b', 'c', 'd'};
    fxCopyText("text", 4, buffer, 0);
    EXPECT_EQ(std::string(buffer, 4), "abcd");
    fxCopyText("text", 4, nullptr, 16); // must not crash
}

/*
 * Checks that bytes written to a stream become two upper-case hex digits apiece and that a second
 * stream, built from that text, reads the same bytes back. An odd length, a space or another
 * character that is not a hex digit makes the read fail and empties the result.
 */
#include <kernwell/KWAsciiStream.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(KWAsciiStream, BytesComeBackFromTheirText)
{
    struct Case {
        std::vector<unsigned char> bytes;
        const char* text;
    };
    const Case cases[] = {
        {{}, ""},
        {{0x00}, "00"},
        {{0xFF, 0x10, 0xA5}, "FF10A5"},
        {{'/', 'a'}, "2F61"},
    };
    for (const Case& c : cases) {
        KWAsciiStream out;
        out.write(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(out.getString().toUTF8(), c.text);
        // Starts with a stray byte so that a read which appended instead of replacing would be
        // noticed.
        std::vector<unsigned char> back{0x42};
        EXPECT_TRUE(KWAsciiStream(out.getString()).read(back)) << c.text;
        EXPECT_EQ(back, c.bytes) << c.text;
    }
    // Writes append; lower case reads too.
    KWAsciiStream two;
    two.write("\x01", 1);
    two.write("\x02\x03", 2);
    EXPECT_EQ(two.getString().toUTF8(), "010203");
    std::vector<unsigned char> lower;
    EXPECT_TRUE(KWAsciiStream(KWString("ff0a")).read(lower));
    EXPECT_EQ(lower, (std::vector<unsigned char>{0xFF, 0x0A}));
    // Text no stream writes gives nothing.
    for (const char* bad : {"F", "0G", "12 4", "-1"}) {
        std::vector<unsigned char> none{1};
        EXPECT_FALSE(KWAsciiStream(KWString(bad)).read(none)) << bad;
        EXPECT_TRUE(none.empty()) << bad;
    }
}

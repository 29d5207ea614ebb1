// Output-name patterns of plexa render, read by our own rules.

#include "RenderPattern.h"

#include <gtest/gtest.h>

namespace renderpatterntest {

using plexa::RenderPattern;

TEST(RenderPattern, NamesFramesByTheirNumber)
{
    struct Case {
        const char* pattern;
        long long frame;
        const char* file;
    };
    const Case cases[] = {
        {"out/hello.%04d.png", 7, "out/hello.0007.png"},
        {"out/hello.%04d.png", 12345, "out/hello.12345.png"}, // wider than the padding
        {"f%d.png", 0, "f0.png"},
        {"f%d.png", 42, "f42.png"},
        {"f%01d.png", 3, "f3.png"},
        {"100%%_%03d.png", 5, "100%_005.png"},
        {"%%d%d.png", 9, "%d9.png"},
        {"%08d.png", -3, "-0000003.png"},
        {"still.png", 99, "still.png"},
        {"a%%b.png", 1, "a%b.png"},
    };
    for (const Case& c : cases) {
        std::string why;
        const auto pattern = RenderPattern::parse(c.pattern, &why);
        ASSERT_TRUE(pattern) << c.pattern << ": " << why;
        EXPECT_EQ(pattern->fileFor(c.frame), c.file) << c.pattern;
    }
    EXPECT_FALSE(RenderPattern::parse("still.png", nullptr)->hasNumber());
    EXPECT_FALSE(RenderPattern::parse("100%%.png", nullptr)->hasNumber());
    EXPECT_TRUE(RenderPattern::parse("a%d.png", nullptr)->hasNumber());
}

TEST(RenderPattern, RefusesWhatItCannotReadSafely)
{
    const char* refused[] = {
        "out.%04d.jpg",     // not PNG
        "out.%04d.PNG",     // the ending is exact
        "out.%04d",         // no ending
        "out.%d.%d.png",    // two numbers
        "out.%s.png",       // a printf conversion that is not a frame number
        "out.%n.png",       // one that would write memory
        "out.%4d.png",      // padding with spaces
        "out.%-4d.png",     // flags
        "out.%0d.png",      // zero without a width
        "out.%x.png",       // another base
        "out.%.png",        // a lone percent
        "out%",             // at the end
        "out.%0999d.png",   // absurd width
        "",                 // nothing
    };
    for (const char* text : refused) {
        std::string why;
        EXPECT_FALSE(RenderPattern::parse(text, &why)) << text;
        EXPECT_FALSE(why.empty()) << text;
    }
}

} // namespace renderpatterntest

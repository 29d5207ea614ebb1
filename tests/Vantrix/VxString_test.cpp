/*
 * Pins down how VxString stores, compares, formats and parses text, and how vxDebug matches names
 * against an environment variable. Copies of a string share one counted block, and the tests watch
 * this through refCount, capacity and the address from c_str. A write must leave other holders of
 * the block unchanged. The debug test changes process-wide state, so it saves the variable first
 * and puts it back at the end.
 */
#include <Vantrix/VxDebug.h>
#include <Vantrix/VxString.h>

#include <kernwell/KWException.h>
#include <kernwell/KWString.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// Empty text has no block to count, hence a reference count of 0, yet c_str still returns a
// readable empty string rather than null.
TEST(VxString, EmptyStringsOwnNoBlock)
{
    VxString a;
    VxString b("");
    VxString c(static_cast<const char*>(nullptr));
    VxString d(std::string(""));
    VxString e(KWString(""));
    for (const VxString* s : {&a, &b, &c, &d, &e}) {
        EXPECT_TRUE(s->empty());
        EXPECT_EQ(s->length(), 0);
        EXPECT_EQ(s->refCount(), 0);
        EXPECT_STREQ(s->c_str(), "");
    }
    EXPECT_TRUE(a == b);
}

// Capacity includes the terminator: 5 characters need 6. The inner scope ends b's share, which
// brings the count back to 1.
TEST(VxString, CopiesShareOneCountedBlock)
{
    VxString a("shade");
    EXPECT_EQ(a.length(), 5);
    EXPECT_EQ(a.capacity(), 6);
    {
        VxString b = a;
        EXPECT_EQ(a.c_str(), b.c_str());
        EXPECT_EQ(a.refCount(), 2);
    }
    EXPECT_EQ(a.refCount(), 1);
    VxString& same = a;
    a = same; // self-assignment keeps the block
    EXPECT_STREQ(a.c_str(), "shade");
}

// Appending to b first gives it a block of its own, sized exactly: 4 characters and the terminator
// make 5. The count limits what is read, so 2 of "xyz" adds "xy"; a null source or a count of 0
// changes nothing.
TEST(VxString, AppendNeverChangesASharedBlock)
{
    VxString a("ab");
    VxString b = a;
    b.append("cd", 2);
    EXPECT_STREQ(a.c_str(), "ab");
    EXPECT_STREQ(b.c_str(), "abcd");
    EXPECT_EQ(b.capacity(), 5);
    VxString e;
    e.append("xyz", 2);
    EXPECT_STREQ(e.c_str(), "xy");
    e.append(nullptr, 3);
    e.append("q", 0);
    EXPECT_STREQ(e.c_str(), "xy");
}

// The shorter text fits the old block, so the address stays the same. Once shared holds the block
// too, assigning to a must not write into it.
TEST(VxString, AssignFromCharactersReusesALoneBlock)
{
    VxString a("long enough text");
    const char* block = a.c_str();
    a = "short";
    EXPECT_EQ(a.c_str(), block);
    EXPECT_STREQ(a.c_str(), "short");
    VxString shared = a;
    a = "other";
    EXPECT_STREQ(shared.c_str(), "short");
    EXPECT_STREQ(a.c_str(), "other");
    a = "";
    EXPECT_TRUE(a.empty());
}

TEST(VxString, OrdersAndComparesBytewise)
{
    EXPECT_TRUE(VxString() < VxString("a"));
    EXPECT_TRUE(VxString("ivec2") < VxString("vec2"));
    EXPECT_FALSE(VxString("vec3") < VxString("vec3"));
    EXPECT_TRUE(VxString("vec3") == VxString("vec3"));
    EXPECT_TRUE(VxString("vec3") != VxString("vec4"));
    EXPECT_STREQ((VxString("a") + VxString("b") + "c" + 'd').c_str(), "abcd");
}

// Doubles keep six significant digits and switch to an exponent when large, as 1234567.0 shows.
// Formatted output longer than 2047 characters is cut to that length without an error.
TEST(VxString, Formats)
{
    struct Case {
        VxString value;
        const char* text;
    } cases[] = {
        {VxString::format(42), "42"},
        {VxString::format(0.5), "0.5"},
        {VxString::format(1.0 / 3.0), "0.333333"},
        {VxString::format(1e20), "1e+20"},
        {VxString::format(1234567.0), "1.23457e+06"},
        {VxString::format(12L), "12"},
        {VxString::format(2.5f), "2.5"},
        {VxString::formatDouble(0.25), "0.25"},
        {VxString::formatDouble(3.0), "3"},
        {VxString::formatDouble(100.0), "100"},
        {VxString::format("%s-%d", "x", 7), "x-7"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(c.value.c_str(), c.text);
    std::string longText(3000, 'x');
    EXPECT_EQ(VxString::format("%s", longText.c_str()).length(), 2047);
}

// The argument of to is the index of the last character kept, so to(2) yields three. An index past
// the end keeps the whole text and a negative one keeps nothing.
TEST(VxString, TrimsAndCuts)
{
    EXPECT_STREQ(VxString("  a b \t").trim().c_str(), "a b");
    EXPECT_STREQ(VxString("  a").ltrim().c_str(), "a");
    EXPECT_STREQ(VxString("a  ").rtrim().c_str(), "a");
    EXPECT_TRUE(VxString(" \t ").trim().empty());
    EXPECT_STREQ(VxString("abcdef").to(2).c_str(), "abc");
    EXPECT_STREQ(VxString("abc").to(10).c_str(), "abc");
    EXPECT_TRUE(VxString("abc").to(-1).empty());
    EXPECT_TRUE(VxString().to(3).empty());
}

// Parsing stops at the first character that does not fit, so trailing text is ignored. Empty text
// and text with no leading number both throw, with different messages.
TEST(VxString, ParsesNumbers)
{
    EXPECT_EQ(VxString("42abc").toLong(10), 42);
    EXPECT_DOUBLE_EQ(VxString("2.5x").toDouble(), 2.5);
    struct Case {
        VxString text;
        bool asLong;
        const char* message;
    } cases[] = {
        {VxString(), true, "VxString.toLong: length zero"},
        {VxString("abc"), true, "VxString.toLong: failed"},
        {VxString(), false, "VxString.toDouble: length zero"},
        {VxString("abc"), false, "VxString.toDouble: failed"},
    };
    for (const auto& c : cases) {
        try {
            if (c.asLong)
                c.text.toLong(10);
            else
                c.text.toDouble();
            ADD_FAILURE() << c.message;
        } catch (const KWIllegalArgumentException& e) {
            EXPECT_EQ(e.message().toUTF8(), c.message);
        }
    }
}

TEST(VxDebug, MatchesTrimmedItemsExactly)
{
    // The value is copied because setenv may invalidate the pointer getenv returned. Afterwards
    // old serves only as a flag that tells a variable that was set, even to nothing, from one that
    // was not.
    const char* old = std::getenv("VANTRIX_DEBUG");
    std::string saved = old ? old : "";
    ::setenv("VANTRIX_DEBUG", "  VxGraphBuilder , YDProgram::shader  ", 1);
    vxDebugReloadForTesting();
    // Blanks around the listed items and around the query are ignored, but the rest must match in
    // full: a prefix such as YDProgram or VxGraph does not count.
    EXPECT_TRUE(vxDebug("VxGraphBuilder"));
    EXPECT_TRUE(vxDebug(" YDProgram::shader "));
    EXPECT_FALSE(vxDebug("YDProgram"));
    EXPECT_FALSE(vxDebug("VxGraph"));
    ::setenv("VANTRIX_DEBUG", "", 1);
    vxDebugReloadForTesting();
    EXPECT_FALSE(vxDebug("VxGraphBuilder"));
    if (old)
        ::setenv("VANTRIX_DEBUG", saved.c_str(), 1);
    else
        ::unsetenv("VANTRIX_DEBUG");
    vxDebugReloadForTesting();
}

} // namespace

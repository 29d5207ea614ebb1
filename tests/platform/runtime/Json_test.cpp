/*
 * Feeds JSON text and files to the parser and checks the resulting values, the exact error
 * messages and the limits on size and depth. Parsing reports success as a bool and fills either
 * the output value or the error string; a failed parse leaves the output as it was. The tables of
 * cases pair an input with its outcome, and the failing input is added to the message so that a
 * broken row can be found.
 */
#include <runtime/Json.h>

#include "platform/runtime/fixtures/TempFolder.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using rt::Json;

TEST(Json, readsAnInfoFileShapedObject)
{
    Json v;
    std::string error;
    ASSERT_TRUE(Json::parse(R"({
        "Identifier": "com.orvane.plexa",
        "Build": 1234,
        "Ratio": -2.5e-1,
        "Flags": [true, false, null],
        "Nested": {"a": {}}
    })",
                            v, error))
        << error;
    ASSERT_TRUE(v.isObject());
    // Members keep the order they have in the text; they are not sorted.
    EXPECT_EQ(v.keys(), (std::vector<std::string>{"Identifier", "Build", "Ratio", "Flags", "Nested"}));
    EXPECT_EQ(v.find("Identifier")->asString(), "com.orvane.plexa");
    EXPECT_TRUE(v.find("Build")->isInteger());
    EXPECT_EQ(v.find("Build")->asInteger(), 1234);
    // -2.5e-1 is -0.25, which has a fractional part, so the value is a number but not an integer.
    EXPECT_DOUBLE_EQ(v.find("Ratio")->asNumber(), -0.25);
    EXPECT_FALSE(v.find("Ratio")->isInteger());
    const Json& flags = *v.find("Flags");
    ASSERT_EQ(flags.size(), 3u);
    EXPECT_TRUE(flags.at(0).asBool());
    EXPECT_TRUE(flags.at(1).isBool());
    // The fallback is true while the stored value is false, so a false answer shows that the value
    // itself was read.
    EXPECT_FALSE(flags.at(1).asBool(true));
    EXPECT_TRUE(flags.at(2).isNull());
    // An index past the end throws, whereas looking up a missing member only answers a null
    // pointer.
    EXPECT_THROW(flags.at(3), std::out_of_range);
    EXPECT_TRUE(v.find("Nested")->find("a")->isObject());
    EXPECT_EQ(v.find("Missing"), nullptr);
    // Wrong-type reads answer the fallback rather than failing.
    EXPECT_EQ(v.find("Build")->asString(), "");
    EXPECT_EQ(v.find("Identifier")->asInteger(7), 7);
}

TEST(Json, stringEscapes)
{
    struct Case {
        const char* json;
        std::string expected;
    };
    // Raw literals let the backslashes reach the parser untouched. In the surrogate case, 0xD83C
    // gives 0x3C and 0xDFAC gives 0x3AC, which combine to 0x10000 + (0x3C << 10) + 0x3AC =
    // 0x1F3AC, four bytes in UTF-8.
    const Case cases[] = {
        {R"("a\"b\\c\/d")", "a\"b\\c/d"},
        {R"("\b\f\n\r\t")", "\b\f\n\r\t"},
        {R"("\u00e9\u20AC")", "\xC3\xA9\xE2\x82\xAC"},
        {R"("\ud83c\udfac")", "\xF0\x9F\x8E\xAC"}, // surrogate pair → one code point
        {"\"caf\xC3\xA9\"", "caf\xC3\xA9"},         // raw UTF-8 passes through
    };
    for (const Case& c : cases) {
        Json v;
        std::string error;
        ASSERT_TRUE(Json::parse(c.json, v, error)) << c.json << ": " << error;
        EXPECT_EQ(v.asString(), c.expected) << c.json;
    }
}

TEST(Json, numbers)
{
    struct Case {
        std::string json;
        double expected;
    };
    // Values too small for a double are accepted as zero, while those too large are errors, as the
    // checks after the loop show. The last row is 1e-401, far below the smallest double, and is
    // written without an exponent so that the digits alone cause the underflow.
    const Case cases[] = {
        {"0", 0.0},
        {"-0.5", -0.5},
        {"12.5e1", 125.0},
        {"1E+2", 100.0},
        {"4096", 4096.0},
        {"1e-999", 0.0},                            // underflow rounds to zero
        {"0." + std::string(400, '0') + "1", 0.0}, // underflow without an exponent
    };
    for (const Case& c : cases) {
        Json v;
        std::string error;
        ASSERT_TRUE(Json::parse(c.json, v, error)) << c.json << ": " << error;
        EXPECT_DOUBLE_EQ(v.asNumber(), c.expected) << c.json;
    }
    Json v;
    std::string error;
    EXPECT_FALSE(Json::parse("-1e999", v, error));
    EXPECT_EQ(error, "line 1: number out of range");
    // A one followed by 400 zeros is 1e400, above the double range of about 1.8e308, so the limit
    // also holds without an exponent.
    EXPECT_FALSE(Json::parse("1" + std::string(400, '0'), v, error));
    EXPECT_EQ(error, "line 1: number out of range");
}

TEST(Json, errorsNameTheLine)
{
    struct Case {
        std::string json;
        const char* error;
    };
    const Case cases[] = {
        {"", "line 1: unexpected end of input"},
        {"{\n\"a\": 1,\n}", "line 3: expected a member name in quotes"},
        {"{\"a\" 1}", "line 1: expected ':' after a member name"},
        {"[1 2]", "line 1: expected ',' or ']'"},
        {"{\"a\": 1\n\n\"b\": 2}", "line 3: expected ',' or '}'"},
        {"[1,]", "line 1: unexpected character"},
        {"tru", "line 1: unexpected character"},
        {"\"abc", "line 1: unterminated string"},
        {"\"a\nb\"", "line 1: control character in a string"},
        {R"("\x")", "line 1: invalid escape in a string"},
        {R"("\u12G4")", R"(line 1: invalid \u escape)"},
        {R"("\ud83c")", R"(line 1: unpaired surrogate in a \u escape)"},
        {R"("\udfac")", R"(line 1: unpaired surrogate in a \u escape)"},
        {"\"\xC0\xAF\"", "line 1: invalid UTF-8 in a string"}, // overlong "/"
        {"\"\xED\xA0\x80\"", "line 1: invalid UTF-8 in a string"}, // encoded surrogate
        {"01", "line 1: unexpected text after the value"},
        {"1.", "line 1: invalid number"},
        {"-", "line 1: invalid number"},
        {"1e999", "line 1: number out of range"},
        {"{} {}", "line 1: unexpected text after the value"},
    };
    for (const Case& c : cases) {
        // Starting from a recognisable value makes any write by a failing parse visible.
        Json v = Json::string("untouched");
        std::string error;
        EXPECT_FALSE(Json::parse(c.json, v, error)) << c.json;
        EXPECT_EQ(error, c.error) << c.json;
        EXPECT_EQ(v.asString(), "untouched") << "a failed parse must leave the output alone";
    }
}

TEST(Json, limitsBoundDepthAndSize)
{
    Json::Limits limits;
    limits.maxDepth = 3;
    Json v;
    std::string error;
    // Only containers count towards the depth: three arrays around a number are within a limit of
    // 3, and a fourth array is refused.
    EXPECT_TRUE(Json::parse("[[[1]]]", v, error, limits)) << error;
    EXPECT_FALSE(Json::parse("[[[[1]]]]", v, error, limits));
    EXPECT_EQ(error, "line 1: nesting deeper than 3 levels");

    // The default depth stops a hostile file long before the stack would.
    EXPECT_FALSE(Json::parse(std::string(100000, '['), v, error));
    EXPECT_EQ(error, "line 1: nesting deeper than 64 levels");

    limits.maxBytes = 8;
    // Nine digits and two quotes are 11 bytes, over the limit of 8. The message carries no line
    // number, unlike the errors found in the text.
    EXPECT_FALSE(Json::parse("\"123456789\"", v, error, limits));
    EXPECT_EQ(error, "input larger than 8 bytes");
}

TEST(Json, laterDuplicateKeyWinsInTheFirstPosition)
{
    Json v;
    std::string error;
    ASSERT_TRUE(Json::parse(R"({"a": 1, "b": 2, "a": 3})", v, error));
    // The second "a" replaces the value but adds no member, so the key stays ahead of "b" and the
    // size is two.
    EXPECT_EQ(v.keys(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(v.find("a")->asInteger(), 3);
    EXPECT_EQ(v.size(), 2u);
}

TEST(Json, parseFileNamesThePath)
{
    rt::test::TempFolder temp;
    const std::string good = temp.write("good.json", "\xEF\xBB\xBF{\"k\": \"v\"}");
    const std::string bad = temp.write("bad.json", "{\n\"k\": }");
    Json v;
    std::string error;
    ASSERT_TRUE(Json::parseFile(good, v, error)) << error; // byte-order mark tolerated
    EXPECT_EQ(v.find("k")->asString(), "v");

    EXPECT_FALSE(Json::parseFile(bad, v, error));
    // File errors put the path before the parser's own message. The brace stands where the value
    // of "k" should be, on the second line.
    EXPECT_EQ(error, bad + ": line 2: unexpected character");

    EXPECT_FALSE(Json::parseFile(temp / "missing.json", v, error));
    // A file that cannot be opened gives the system's error text and no line. The / binds tighter
    // than the +, so the path is joined before the text is appended.
    EXPECT_EQ(error, temp / "missing.json" + ": No such file or directory");
}

} // namespace

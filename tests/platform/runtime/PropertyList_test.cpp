/*
 * Checks the XML form of property lists in both directions: values are written, read back and
 * compared, and each side is also tested alone against fixed text. Tables of named cases list the
 * input with the expected value or the exact error message, and SCOPED_TRACE puts the case name
 * into any failure. Refused calls are given a prefilled result, which must come back unchanged.
 * The depth tests rest on two helpers, one that builds nested markup and one that builds the equal
 * nested value.
 */
#include <runtime/PropertyList.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

using rt::PropertyList;

namespace {

// Repeats the opening tag, adds the inner text and repeats the closing tag: two levels of <array>
// around nothing give <array><array></array></array>.
std::string nested(const std::string& open, const std::string& close, int levels, const std::string& inner)
{
    std::string s;
    for (int i = 0; i < levels; ++i)
        s += open;
    s += inner;
    for (int i = 0; i < levels; ++i)
        s += close;
    return s;
}

// The innermost empty array is level one, which is why the loop starts at 1: nestedArrays(3) wraps
// it twice.
PropertyList nestedArrays(int levels)
{
    PropertyList v = PropertyList::Array{};
    for (int i = 1; i < levels; ++i)
        v = PropertyList::Array{v};
    return v;
}

// Writes a value that is expected to be writable. A failure is recorded with the writer's message,
// but the text is returned all the same, because ASSERT macros cannot be used in a function that
// returns a value.
std::string written(const PropertyList& v)
{
    std::string out;
    std::string error;
    EXPECT_TRUE(PropertyList::writeXML(v, out, &error)) << error;
    return out;
}

} // namespace

TEST(PropertyList, everyValueTypeSurvivesWriteAndRead)
{
    const PropertyList::Dictionary inner{{"empty array", PropertyList::Array{}},
                                         {"empty dict", PropertyList::Dictionary{}},
                                         {"", "empty key"}};
    // The values sit at edges where a round trip loses something easily. The integers are the two
    // ends of the 64-bit range, and 5e-324 is the smallest positive double. A raw carriage return
    // would be turned into a newline by XML line-end handling, so it must be escaped. Data of 0 to
    // 4 bytes covers each base64 padding case. One UTF-8 literal is split before its "e", since
    // the hex escape would otherwise take that letter as another digit.
    const PropertyList value = PropertyList::Dictionary{
        {"bool true", true},
        {"bool false", false},
        {"int", 200},
        {"int min", std::numeric_limits<std::int64_t>::min()},
        {"int max", std::numeric_limits<std::int64_t>::max()},
        {"real", 0.2},
        {"real tiny", 5e-324},
        {"real huge", -1.7976931348623157e308},
        {"real integral", 2.0},
        {"real inf", std::numeric_limits<double>::infinity()},
        {"string", "a & b < c > d \"quoted\" 'single'"},
        {"string ws", "  tab\there\nline\r\nend  "},
        {"string utf8", "Gr\xc3\xbc\xc3\x9f" "e \xe2\x82\xac \xf0\x9f\x8e\xac"},
        {"string empty", ""},
        {"data 0", PropertyList::Data{}},
        {"data 1", PropertyList::Data{0xff}},
        {"data 2", PropertyList::Data{0x00, 0x80}},
        {"data 3", PropertyList::Data{1, 2, 3}},
        {"data 4", PropertyList::Data{'K', 'W', 'C', '1'}},
        {"date", PropertyList::Date{1700000000.0}},
        {"date half", PropertyList::Date{-1.5}},
        {"date micro", PropertyList::Date{978307200.000001}},
        {"array", PropertyList::Array{1, "two", 3.5, PropertyList::Array{false}, PropertyList(inner)}},
        {"dict", inner},
        {"<key & markup>", "value"},
    };

    PropertyList back;
    std::string error;
    ASSERT_TRUE(PropertyList::readXML(written(value), back, &error)) << error;
    EXPECT_EQ(back, value);
    // Reals come back as reals, never as integers.
    EXPECT_TRUE(back.valueForKey("real integral").isReal());
    // Compared exactly, not within a tolerance: the written date must carry enough fractional
    // digits to give back the same double.
    EXPECT_EQ(back.valueForKey("date micro").date().secondsSince1970, 978307200.000001);
}

// Kept apart from the round-trip test because NaN is unequal to itself, so comparing whole values
// could not show success.
TEST(PropertyList, notANumberSurvives)
{
    PropertyList back;
    ASSERT_TRUE(PropertyList::readXML(written(PropertyList(std::nan(""))), back));
    ASSERT_TRUE(back.isReal());
    EXPECT_TRUE(std::isnan(back.realValue()));
}

TEST(PropertyList, writerOutputIsSortedAndFixed)
{
    // "b" is listed before "a" to show the sorting. The date is 365 days plus 3661 seconds after
    // the start of 1970, that is 1971-01-01 at 01:01:01.
    const PropertyList value = PropertyList::Dictionary{
        {"b", PropertyList::Array{1, true}},
        {"a", "x<y"},
        {"c", PropertyList::Dictionary{}},
        {"d", PropertyList::Data{'h', 'i'}},
        {"e", PropertyList::Date{86400.0 * 365 + 3661}},
        {"f", 0.1},
    };
    // Compares the complete text, so a change in indentation, number format or empty-element form
    // fails here. Children of <plist> are not indented; each container below adds one tab.
    EXPECT_EQ(written(value),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<plist version=\"1.0\">\n"
              "<dict>\n"
              "\t<key>a</key>\n"
              "\t<string>x&lt;y</string>\n"
              "\t<key>b</key>\n"
              "\t<array>\n"
              "\t\t<integer>1</integer>\n"
              "\t\t<true/>\n"
              "\t</array>\n"
              "\t<key>c</key>\n"
              "\t<dict/>\n"
              "\t<key>d</key>\n"
              "\t<data>aGk=</data>\n"
              "\t<key>e</key>\n"
              "\t<date>1971-01-01T01:01:01Z</date>\n"
              "\t<key>f</key>\n"
              "\t<real>0.1</real>\n"
              "</dict>\n"
              "</plist>\n");
}

TEST(PropertyList, writerRefusesWhatTheFormatCannotHold)
{
    struct Case {
        const char* name;
        PropertyList value;
        const char* error;
    };
    // The UTF-8 cases differ in kind: a byte that can never occur, a three-byte sequence cut after
    // two, a slash encoded in two bytes instead of one, and a surrogate code point. The key with a
    // NUL is given an explicit length, as a plain literal would end at the "a". The date 1e12
    // falls tens of thousands of years after 1970, well past year 9999.
    const Case cases[] = {
        {"null", PropertyList(), "null has no property-list form"},
        {"null in array", PropertyList::Array{1, PropertyList()}, "null has no property-list form"},
        {"invalid UTF-8", "bad \xff byte", "string is not valid UTF-8"},
        {"truncated UTF-8", "cut \xe2\x82", "string is not valid UTF-8"},
        {"overlong UTF-8", "\xc0\xaf", "string is not valid UTF-8"},
        {"surrogate", "\xed\xa0\x80", "string is not valid UTF-8"},
        {"control character", std::string("bell \x07"), "string holds U+0007, which XML cannot carry"},
        {"NUL in key", PropertyList::Dictionary{{std::string("a\0b", 3), 1}},
         "string holds U+0000, which XML cannot carry"},
        {"date out of range", PropertyList::Date{1e12}, "date outside the years 1 to 9999"},
        {"too deep", nestedArrays(256), "nesting deeper than 256 levels"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The prefilled text shows that a refused write leaves the caller's string alone, with no
        // half-written document in it.
        std::string out = "kept";
        std::string error;
        EXPECT_FALSE(PropertyList::writeXML(c.value, out, &error));
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(out, "kept");
    }
    // One level less fits the reader's depth limit exactly.
    PropertyList back;
    // The <plist> element takes up a level as well: 255 arrays plus <plist> make 256, which the
    // reader accepts, while 256 arrays would make 257.
    ASSERT_TRUE(PropertyList::readXML(written(nestedArrays(255)), back));
    EXPECT_EQ(back, nestedArrays(255));
}

TEST(PropertyList, readerAcceptsTheUsualVariations)
{
    struct Case {
        const char* name;
        std::string xml;
        PropertyList expected;
    };
    // Base64 may contain white space and lack its padding: "AAEC" gives 0, 1, 2 and "Aw" gives 3.
    // The leap-day time is one second before 1 March 2024. &#13; stays a carriage return because
    // line-end handling does not touch character references. The last case has no <plist> around
    // it, so 256 arrays fit the limit.
    const Case cases[] = {
        {"bare value", "<string>plain</string>", "plain"},
        {"no declaration", "<plist version=\"1.0\"><integer>7</integer></plist>", 7},
        {"integer padding and sign", "<plist><integer> +42 </integer></plist>", 42},
        {"negative integer", "<integer>-9223372036854775808</integer>", std::numeric_limits<std::int64_t>::min()},
        {"exponent real", "<real>1.5e3</real>", 1500.0},
        {"integral real", "<real>3</real>", 3.0},
        {"infinity spelled out", "<real>-infinity</real>", -std::numeric_limits<double>::infinity()},
        {"wrapped base64", "<data>\n\tAAEC\n\tAw==\n</data>", PropertyList::Data{0, 1, 2, 3}},
        {"unpadded base64", "<data>AAEC Aw</data>", PropertyList::Data{0, 1, 2, 3}},
        {"fractional date", "<date>2001-01-01T00:00:00.25Z</date>", PropertyList::Date{978307200.25}},
        {"leap day", "<date>2024-02-29T23:59:59Z</date>", PropertyList::Date{1709251199.0}},
        {"character reference", "<string>&#x20AC;&amp;&#13;</string>", "\xe2\x82\xac&\r"},
        {"comments and instructions", "<!-- c --><plist><?pi x?><array><!-- in --><true/></array></plist>",
         PropertyList::Array{true}},
        {"empty string", "<string/>", ""},
        {"empty dict", "<dict></dict>", PropertyList::Dictionary{}},
        {"depth limit exactly", nested("<array>", "</array>", 256, ""), nestedArrays(256)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PropertyList out;
        std::string error;
        ASSERT_TRUE(PropertyList::readXML(c.xml, out, &error)) << error;
        // Equality also compares the kind, so <real>3</real> must yield the real 3.0 and would
        // fail with the integer 3.
        EXPECT_EQ(out, c.expected);
    }
}

TEST(PropertyList, readerRefusesBadAndHostileInputNamingTheLine)
{
    const std::string header = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    struct Case {
        const char* name;
        std::string xml;
        const char* error;
    };
    // A document type declaration is refused as such, so the entity cases get that error and never
    // reach expansion. Numbers must use up their whole text, which rules out "12abc" and "0,5".
    // The integer out of range is one above the largest 64-bit value. 2023-02-29 has the right
    // shape but is no real day, and it gets the same message as a malformed date.
    const Case cases[] = {
        {"empty", "", "line 1: no element found"},
        {"not XML", "hello", "line 1: syntax error"},
        {"mismatched tag", header + "<plist>\n<dict>\n</plist>", "line 4: mismatched tag"},
        {"unclosed", header + "<plist>\n<array>\n", "line 4: no element found"},
        {"doctype", header + "<!DOCTYPE plist SYSTEM \"file:///etc/passwd\">\n<plist><true/></plist>",
         "line 2: document type declarations are not allowed"},
        {"entity expansion",
         "<!DOCTYPE p [<!ENTITY a \"aaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]>\n<string>&b;</string>",
         "line 1: document type declarations are not allowed"},
        {"parameter entity", "<!DOCTYPE p [<!ENTITY % x SYSTEM \"http://example.invalid/x\"> %x;]><true/>",
         "line 1: document type declarations are not allowed"},
        {"undeclared entity", "<plist>\n<string>&secret;</string></plist>", "line 2: undefined entity"},
        {"too deep", nested("<array>", "</array>", 257, ""), "line 1: nesting deeper than 256 levels"},
        {"unknown element", "<plist>\n<dict>\n<key>a</key>\n<script/>", "line 4: unknown element <script>"},
        {"two values in plist", "<plist><true/><false/></plist>", "line 1: <plist> holds more than one value"},
        {"empty plist", "<plist>\n</plist>", "line 2: <plist> holds no value"},
        {"value without key", "<dict><true/></dict>", "line 1: <true> in <dict> without a <key>"},
        {"key without value", "<dict><key>a</key>\n</dict>", "line 2: key \"a\" has no value"},
        {"two keys in a row", "<dict><key>a</key><key>b</key><true/></dict>", "line 1: key \"a\" has no value"},
        {"duplicate key", "<dict><key>a</key><true/><key>a</key><false/></dict>",
         "line 1: duplicate key \"a\""},
        {"key outside dict", "<array><key>a</key></array>", "line 1: <key> cannot stand inside <array>"},
        {"element in a string", "<string>a<true/></string>", "line 1: <true> inside a value element"},
        {"text in dict", "<dict>loose</dict>", "line 1: unexpected text in a value without text"},
        {"bad integer", "<integer>12abc</integer>", "line 1: integer \"12abc\" is not a number"},
        {"double sign", "<integer>+-1</integer>", "line 1: integer \"+-1\" is not a number"},
        {"integer out of range", "<integer>9223372036854775808</integer>",
         "line 1: integer 9223372036854775808 is out of range"},
        {"bad real", "<real>0,5</real>", "line 1: real \"0,5\" is not a number"},
        {"real out of range", "<real>1e999</real>", "line 1: real 1e999 is out of range"},
        {"bad base64", "<data>AA*A</data>", "line 1: data is not valid base64"},
        {"base64 after padding", "<data>AA==AA==</data>", "line 1: data is not valid base64"},
        {"bad date", "<date>2024-13-01T00:00:00Z</date>",
         "line 1: date \"2024-13-01T00:00:00Z\" is not of the form YYYY-MM-DDTHH:MM:SSZ"},
        {"date without zone", "<date>2024-01-01T00:00:00</date>",
         "line 1: date \"2024-01-01T00:00:00\" is not of the form YYYY-MM-DDTHH:MM:SSZ"},
        {"february 30", "<date>2023-02-29T00:00:00Z</date>",
         "line 1: date \"2023-02-29T00:00:00Z\" is not of the form YYYY-MM-DDTHH:MM:SSZ"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A value unlike any partial result, so the check at the end of the loop notices if the
        // reader stored something before it failed.
        PropertyList out = "untouched";
        std::string error;
        EXPECT_FALSE(PropertyList::readXML(c.xml, out, &error));
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(out, PropertyList("untouched"));
    }
}

TEST(PropertyList, readerLimitsElementCountAndTextLength)
{
    PropertyList::ReadLimits limits;
    // Containers count too: the array, two booleans and the string make exactly 4 elements, and
    // the string holds exactly 8 characters, so the first read passes with both limits reached.
    limits.maxElements = 4;
    limits.maxTextLength = 8;
    PropertyList out;
    std::string error;
    EXPECT_TRUE(PropertyList::readXML("<array><true/><false/><string>12345678</string></array>", out, &error, limits))
        << error;
    // One array and four booleans are 5 elements, one too many.
    EXPECT_FALSE(PropertyList::readXML("<array><true/><false/><true/><false/></array>", out, &error, limits));
    EXPECT_EQ(error, "line 1: more than 4 elements");
    // Only two elements this time, so the nine-character text is what fails.
    EXPECT_FALSE(PropertyList::readXML("<array><string>123456789</string></array>", out, &error, limits));
    EXPECT_EQ(error, "line 1: text longer than 8 characters");
}

TEST(PropertyList, accessorsAnswerEmptyForOtherKinds)
{
    // Accessors do not convert: the integer 5 answers false as a boolean and 0.0 as a real, not
    // true and 5.0. Code that reads a number must therefore check its type first.
    const PropertyList number = 5;
    EXPECT_EQ(number.type(), PropertyList::Type::Integer);
    EXPECT_FALSE(number.boolValue());
    EXPECT_EQ(number.realValue(), 0.0);
    EXPECT_EQ(number.string(), "");
    EXPECT_TRUE(number.array().empty());
    EXPECT_TRUE(number.dictionary().empty());
    EXPECT_TRUE(number.valueForKey("x").isNull());
    // Integers and reals are different kinds.
    EXPECT_NE(PropertyList(1), PropertyList(1.0));
    // The default constructor and nullptr both produce the null value, and two nulls are equal.
    EXPECT_EQ(PropertyList(), PropertyList(nullptr));
}

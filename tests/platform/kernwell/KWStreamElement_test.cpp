/*
 * Feeds small XML documents from memory through KWXMLReadStream to a Recorder and checks what the
 * elements handed to it say about their attributes. Callbacks set on the recorder look at an
 * element while the parse is still running, and the assertions on what they collected mostly
 * follow once it has returned. The later tests put one text through both parseText and an
 * attribute getter, and hold the integer forms against std::from_chars.
 */
#include <kernwell/KWScope.h>
#include <kernwell/KWSerializer.h>
#include <kernwell/KWSerializerReadStream.h>
#include <kernwell/KWStreamElement.h>
#include <kernwell/KWString.h>
#include <kernwell/KWXMLReadStream.h>

#include <cmtime/CMTime.h>

#include "KWSerialTestSupport.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

using namespace kwserialtest;

namespace {

using Attributes = std::vector<std::pair<std::string, std::string>>;

bool readWith(const std::string& xml, Recorder& reader)
{
    // The stream lives only for this call, so a callback must copy whatever is to be looked at
    // after the parse.
    KWXMLReadStream stream(xml.data(), xml.size());
    stream.pushHandler(&reader);
    return stream.parse();
}

// What the views and what the strings of an element say, which must agree.
Attributes viewed(const KWStreamElement& e)
{
    Attributes out;
    for (std::size_t i = 0; i < e.getAttributeCount(); ++i) {
        EXPECT_EQ(e.getAttributeNameView(i), e.getAttributeName(i));
        EXPECT_EQ(e.getAttributeTextView(i), e.getAttributeText(i));
        // Views end in a NUL in the element's storage.
        EXPECT_EQ(e.getAttributeTextView(i).data()[e.getAttributeTextView(i).size()], '\0');
        // The views are copied into strings here, so the result may outlive the element.
        // Attributes keep the order of their index, which the comparisons with expected lists rely
        // on.
        out.emplace_back(e.getAttributeNameView(i), e.getAttributeTextView(i));
    }
    return out;
}

} // namespace

TEST(KWStreamElement, attributeViewsAndStringsAgree)
{
    // 70000 is more than 16 bits can count (65535), so a length or offset cut to 16 bits would
    // spoil this case. The attribute behind the long one shows that positions after it still hold.
    const std::string longText(70000, 'x');
    struct Case {
        const char* what;
        std::string xml;
        Attributes expected;
    };
    const Case cases[] = {
        {"none", "<a/>", {}},
        {"one", "<a k=\"v\"/>", {{"k", "v"}}},
        {"empty text", "<a k=\"\" l=\"1\"/>", {{"k", ""}, {"l", "1"}}},
        {"references decoded", "<a k=\"&lt;&amp;&#x41;&quot;\"/>", {{"k", "<&A\""}}},
        {"UTF-8", "<a n\xC3\xA4me=\"\xE2\x82\xAC 1\"/>", {{"n\xC3\xA4me", "\xE2\x82\xAC 1"}}},
        {"long text", "<a short=\"s\" long=\"" + longText + "\" after=\"z\"/>",
         {{"short", "s"}, {"long", longText}, {"after", "z"}}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> log;
        Recorder reader("R", &log);
        Attributes seen;
        // Runs for root first and then for the element inside it. Each call replaces seen, so the
        // inner element's attributes are what remains.
        reader.onElement = [&](KWSerializerReadStream&, KWStreamElement& e) {
            seen = viewed(e);
            return true;
        };
        // A failed parse ends the test here, before seen is compared.
        ASSERT_TRUE(readWith("<root>" + c.xml + "</root>", reader)) << c.what;
        EXPECT_EQ(seen, c.expected) << c.what;
    }
}

TEST(KWStreamElement, findAttributeTextByName)
{
    std::vector<std::string> log;
    Recorder reader("R", &log);
    std::vector<std::string> found;
    reader.onElement = [&](KWSerializerReadStream&, KWStreamElement& e) {
        // Root comes through here too and is passed over, so found gets its five entries from the
        // one element.
        if (e.getName() != "e")
            return true;
        // "a" is a prefix of "ab", which stands first in the element: a lookup that compared only
        // the prefix would give 2 instead of 1. "A" shows that case counts, and the empty name
        // matches nothing.
        for (const char* name : {"a", "ab", "b", "", "A"}) {
            // Set afresh for each name, so a miss shows that the lookup left the caller's view
            // alone. That tells the absent "A" (A=untouched) from b, which is present with empty
            // text (b=).
            std::string_view text = "untouched";
            const bool there = e.findAttributeText(name, text);
            const std::string* string = e.findAttribute(name);
            EXPECT_EQ(there, string != nullptr) << name;
            if (string != nullptr) {
                EXPECT_EQ(text, *string) << name;
            }
            found.push_back(std::string(name) + "=" + std::string(text));
        }
        return true;
    };
    ASSERT_TRUE(readWith("<root><e ab=\"2\" a=\"1\" b=\"\"/></root>", reader));
    EXPECT_EQ(found, (std::vector<std::string>{"a=1", "ab=2", "b=", "=untouched", "A=untouched"}));
}

// An element handed on at its first child keeps its attributes while its
// children are read; a sibling read after it in the same place shows its
// own, also through strings made for the one before.
TEST(KWStreamElement, viewsLastAsLongAsTheElement)
{
    std::vector<std::string> log;
    Recorder reader("R", &log);
    std::string_view parentText;
    const KWStreamElement* parent = nullptr;
    std::vector<std::string> seen;
    reader.onElement = [&](KWSerializerReadStream&, KWStreamElement& e) {
        if (e.getName() == "parent") {
            // The address is used only by the callbacks for the children, while the parent is
            // still open. It stays null during the call for root, so root records nothing.
            parent = &e;
            EXPECT_TRUE(e.findAttributeText("p", parentText));
        } else if (parent != nullptr) {
            // The parent's view is still good while its children come.
            seen.push_back(std::string(parentText) + "/" + parent->getAttributeText(0) + ":" + e.getAttributeText(0) +
                           "," + std::string(e.getAttributeTextView(e.getAttributeCount() - 1)));
        }
        return true;
    };
    // The siblings carry two, one and three attributes. Text or a count left over from the first
    // would show in the second, which is shorter on both.
    ASSERT_TRUE(readWith("<root><parent p=\"kept\"><c x=\"first-sibling-long\" y=\"1\"/><c x=\"2\"/>"
                         "<c x=\"third\" y=\"a\" z=\"b\"/></parent></root>",
                         reader));
    EXPECT_EQ(seen, (std::vector<std::string>{"kept/kept:first-sibling-long,1", "kept/kept:2,2",
                                              "kept/kept:third,b"}));
}

TEST(KWStreamElement, copiesOwnTheirAttributes)
{
    std::vector<std::string> log;
    Recorder reader("R", &log);
    ASSERT_TRUE(readWith("<root><a k=\"1\" l=\"two\"/><b m=\"3\"/></root>", reader));
    // Root is recorded as well, so a is at index 1 and b at index 2. The size must be right before
    // those indexes are used.
    ASSERT_EQ(reader.elements.size(), 3u);
    // The reading and its stream are gone: the copies the recorder made
    // still answer.
    KWStreamElement copy = reader.elements[1];
    EXPECT_EQ(viewed(copy), (Attributes{{"k", "1"}, {"l", "two"}}));
    // The reference points into copy, so it is read before the next assignment gives copy another
    // element's attributes.
    const std::string& before = copy.getAttributeText(1);
    EXPECT_EQ(before, "two");
    copy = reader.elements[2];
    EXPECT_EQ(viewed(copy), (Attributes{{"m", "3"}}));
    std::string_view text;
    // k belonged to the element that copy held before the assignment; nothing of it may be found
    // now.
    EXPECT_FALSE(copy.findAttributeText("k", text));
    // Going through a reference makes the next line a self-assignment, which must not lose the
    // attributes.
    const KWStreamElement& same = copy;
    copy = same;
    EXPECT_EQ(viewed(copy), (Attributes{{"m", "3"}}));
}

namespace {

// The getters below look attributes up by the number in the last column: 1 finds v and 2 stands
// for w, which the documents here never carry. The row with the null name closes the table.
const KWScope kCodeScope[] = {
    {"root", 1, 0},
    {"e", 2, 0},
    {"v", 2, 1},
    {"w", 2, 2},
    {nullptr, 0, 0},
};

// The value counts only when reads is true; in the other rows it is a filler that is not compared.
template <class T>
struct TextCase {
    const char* text;
    bool reads;
    T value;
};

// parseText reads as the attribute getters do: both are run on each text.
template <class T, class Getter>
void expectParsesAsGetter(const std::vector<TextCase<T>>& cases, Getter getter, const char* type)
{
    for (const TextCase<T>& c : cases) {
        T direct{};
        EXPECT_EQ(KWSerializerReadStream::parseText(c.text, direct), c.reads) << type << " \"" << c.text << "\"";
        if (c.reads) {
            EXPECT_EQ(direct, c.value) << type << " \"" << c.text << "\"";
        }

        std::vector<std::string> log;
        Recorder reader("R", &log);
        // The scope must be in place before the element with v arrives, since the getters find the
        // attribute by its number in that scope.
        reader.onBegin = [](KWSerializerReadStream& s) {
            s.pushScope(kCodeScope);
            return true;
        };
        bool gotten = false;
        T got{};
        // The view is good while the element is: kept as a string.
        std::string view = "untouched";
        // Starts false so that an element which never arrived fails the test. For a text that
        // should not read, gotten alone could not tell, as false is also its expected result.
        bool viewed = false;
        reader.onElement = [&](KWSerializerReadStream& s, KWStreamElement& e) {
            if (e.getName() == "e") {
                // The getter is a pointer to a member function, so one template serves every type
                // whose getter takes an element, a number and a target.
                gotten = (s.*getter)(e, 1, got);
                std::string_view text;
                viewed = s.findAttributeText(e, 1, text);
                view = text;
                std::string_view missing = "untouched";
                EXPECT_FALSE(s.findAttributeText(e, 2, missing));
                EXPECT_EQ(missing, "untouched");
            }
            return true;
        };
        // The text goes into the document unescaped, so a case must not contain a quote, an
        // ampersand or a less-than sign.
        ASSERT_TRUE(readWith(std::string("<root><e v=\"") + c.text + "\"/></root>", reader));
        EXPECT_TRUE(viewed);
        // The raw text is found whether or not it reads as a number, and with its outer spaces
        // kept, as in " -7 ".
        EXPECT_EQ(view, c.text);
        EXPECT_EQ(gotten, c.reads) << type << " \"" << c.text << "\"";
        if (c.reads) {
            // direct has already been compared with the expected value, so equality here ties the
            // getter to it too.
            EXPECT_EQ(got, direct) << type << " \"" << c.text << "\"";
        }
    }
}

} // namespace

TEST(KWStreamElement, parseTextReadsAsTheAttributeGetters)
{
    // 2147483648 is one more than the largest int32: it has to fail, not wrap to a negative
    // number.
    expectParsesAsGetter<std::int32_t>({{"42", true, 42}, {" -7 ", true, -7}, {"4x", false, 0}, {"", false, 0},
                                        {"2147483648", false, 0}},
                                       &KWSerializerReadStream::getAttributeAsInt32, "int32");
    // Neither sign is accepted, though 1 itself would fit; 4294967295 is the largest value and
    // still reads.
    expectParsesAsGetter<std::uint32_t>({{"7", true, 7}, {"-1", false, 0}, {"+1", false, 0}, {"4294967295", true,
                                                                                              4294967295u}},
                                        &KWSerializerReadStream::getAttributeAsUInt32, "uint32");
    expectParsesAsGetter<std::uint64_t>({{"18446744073709551615", true, 18446744073709551615ull}, {"1e3", false, 0}},
                                        &KWSerializerReadStream::getAttributeAsUInt64, "uint64");
    expectParsesAsGetter<bool>({{"1", true, true}, {"0", true, false}, {"true", true, true}, {"false", true, false},
                                {"2", false, false}, {"yes", false, false}},
                               &KWSerializerReadStream::getAttributeAsBool, "bool");
    // -0.0 equals 0.0 under EXPECT_EQ, so that row pins down that the text reads as zero, whatever
    // the sign. A comma is not taken as a decimal point.
    expectParsesAsGetter<double>({{"0.1", true, 0.1}, {" -0 ", true, -0.0}, {"1e+20", true, 1e20}, {"1,5", false, 0},
                                  {"0x10", false, 0}, {"1 2", false, 0}},
                                 &KWSerializerReadStream::getAttributeAsDouble, "double");
    expectParsesAsGetter<float>({{"0.25", true, 0.25f}, {"abc", false, 0}}, &KWSerializerReadStream::getAttributeAsFloat,
                                "float");
    // A time is either four numbers or a short fraction. CMTimeMake sets the valid flag (1) and
    // epoch 0, so "1001 30000 1 0" equals CMTimeMake(1001, 30000); a timescale of 0 is refused.
    expectParsesAsGetter<CMTime>({{"1001 30000 1 0", true, CMTimeMake(1001, 30000)}, {"3/30", true, CMTimeMake(3, 30)},
                                  {"1 0 1 0", false, kCMTimeInvalid}, {"garbage", false, kCMTimeInvalid}},
                                 &KWSerializerReadStream::getAttributeAsCMTime, "CMTime");
}

namespace {

// Integers read as std::from_chars reads them in base 10, once white space
// around them is set aside.
template <class T>
void expectIntegersAsFromChars(const char* type)
{
    // Besides odd forms, the table holds the limits of the tested types and the numbers just past
    // them.
    const char* const texts[] = {
        "0", "-0", "00", "007", "1", "-1", "+1", "", "-", "--1", "1-", "1a", "a1", " 12 ", "1 2", "0x1", "1e2",
        "127", "128", "255", "256", "-128", "-129",
        "2147483647", "2147483648", "-2147483648", "-2147483649",
        "4294967295", "4294967296",
        "9223372036854775807", "9223372036854775808", "-9223372036854775808", "-9223372036854775809",
        "18446744073709551615", "18446744073709551616", "99999999999999999999999", "-99999999999999999999999",
    };
    for (const char* text : texts) {
        std::string_view trimmed = text;
        // std::from_chars skips no white space, so it is removed first. The texts use only the
        // space character, and the empty check must precede front().
        while (!trimmed.empty() && trimmed.front() == ' ')
            trimmed.remove_prefix(1);
        while (!trimmed.empty() && trimmed.back() == ' ')
            trimmed.remove_suffix(1);
        // No text in the table reads as 42, so a 42 left in place means nothing was stored.
        T expected = 42;
        const std::from_chars_result r = std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), expected, 10);
        // from_chars also reports success when it stops early: "1a" gives 1 with ptr at the a.
        // Only a ptr at the end means the whole text was a number.
        const bool reads = !trimmed.empty() && r.ec == std::errc() && r.ptr == trimmed.data() + trimmed.size();
        T got = 42;
        EXPECT_EQ(KWSerializerReadStream::parseText(text, got), reads) << type << " \"" << text << "\"";
        // A failed read must leave the target as it was. For "1a" expected already holds 1, so the
        // comparison falls back to 42.
        EXPECT_EQ(got, reads ? expected : T(42)) << type << " \"" << text << "\"";
    }
}

} // namespace

TEST(KWStreamElement, integersReadAsFromChars)
{
    // The same texts part ways by type: 2147483648 fails for int32 and reads for the other two,
    // while -1 reads only for int32.
    expectIntegersAsFromChars<std::int32_t>("int32");
    expectIntegersAsFromChars<std::uint32_t>("uint32");
    expectIntegersAsFromChars<std::uint64_t>("uint64");
}

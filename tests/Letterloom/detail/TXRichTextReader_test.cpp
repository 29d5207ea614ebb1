// The plain text taken out of rich-text documents.

#include <Letterloom/detail/TXRichTextReader.h>

#include <gtest/gtest.h>

#include <string>

namespace txrichtextreader_test {

// Feeds small rich-text documents to the reader and checks the plain text, the view size and the
// refusal of other input. Each row of the first table isolates one rule of the format, and its
// label is printed when the row fails. The later tests reuse a single result object across reads,
// so they also depend on read replacing what an earlier call left there.
TEST(TXRichTextReader, TakesTheDocumentText)
{
    struct Case {
        const char* what;
        const char* rtf;
        std::u16string text;
    };
    const Case cases[] = {
        {"paragraphs and tables left out",
         "{\\rtf1\\ansi\\ansicpg1252\\cocoartf2639\n{\\fonttbl\\f0\\fswiss\\fcharset0 Helvetica;}\n"
         "{\\colortbl;\\red255\\green255\\blue255;}\n\\pard\\tx560\\pardirnatural\n\n\\f0\\fs24 \\cf0 Hello\\\nWorld\\par\n"
         "Second}",
         u"Hello\nWorld\nSecond"},
        {"escaped characters", "{\\rtf1 a\\{b\\}c\\\\d\\tab e}", u"a{b}c\\d\te"},
        {"code page 1252 bytes", "{\\rtf1 caf\\'e9 \\'80}", u"caf\u00E9 \u20AC"},
        {"Unicode with its fallback skipped", "{\\rtf1 \\u8364?x \\uc2\\u-10179\\'3f\\'3f\\u-8704??}",
         u"\u20ACx \U0001F600"},
        {"fallback count restored with the group", "{\\rtf1 {\\uc0\\u233}\\u233?}", u"\u00E9\u00E9"},
        {"ignorable destinations", "{\\rtf1 {\\*\\generator Writer;}{\\info{\\title T}}visible}", u"visible"},
        {"field result kept, instruction dropped",
         "{\\rtf1 {\\field{\\*\\fldinst{HYPERLINK \"http://x\"}}{\\fldrslt link}} end}", u"link end"},
        {"pictures and binary data dropped", "{\\rtf1 a{\\pict\\pngblip 89504e47}b\\bin3 xyzc}", u"abc"},
        {"quotes and dashes", "{\\rtf1 \\ldblquote q\\rdblquote \\emdash \\~}", u"\u201Cq\u201D\u2014\u00A0"},
        {"a space ends a control word and is not text", "{\\rtf1\\b bold\\b0  plain}", u"bold plain"},
        {"text after the document group is ignored", "{\\rtf1 in}out", u"in"},
        {"unbalanced groups end the text", "{\\rtf1 a{b", u"ab"},
        {"empty document", "{\\rtf1}", u""},
    };
    for (const Case& c : cases) {
        // A new result for each row, so that hasViewSize cannot be left over from the row before.
        TXRichTextReader::Result result;
        ASSERT_TRUE(TXRichTextReader::read(c.rtf, result)) << c.what;
        EXPECT_EQ(result.text.utf16(), c.text) << c.what;
        EXPECT_FALSE(result.hasViewSize) << c.what;
    }
}

TEST(TXRichTextReader, GivesTheViewSizeInPoints)
{
    TXRichTextReader::Result result;
    ASSERT_TRUE(TXRichTextReader::read("{\\rtf1\\vieww12000\\viewh8000\\viewkind0 x}", result));
    EXPECT_TRUE(result.hasViewSize);
    // The sizes are written in twentieths of a point: 12000 / 20 = 600 and 8000 / 20 = 400.
    EXPECT_DOUBLE_EQ(result.viewWidth, 600.0);
    EXPECT_DOUBLE_EQ(result.viewHeight, 400.0);

    // Half a size is no size.
    ASSERT_TRUE(TXRichTextReader::read("{\\rtf1\\vieww12000 x}", result));
    // The result still held a size from the read above, so this read has to clear the flag.
    EXPECT_FALSE(result.hasViewSize);
}

TEST(TXRichTextReader, RefusesWhatIsNotRichText)
{
    TXRichTextReader::Result result;
    // The signature must be complete and start at the first byte: one input is cut short, and
    // another has a space before it.
    for (const char* bytes : {"", "plain text", "{\\rt", " {\\rtf1 x}"})
        EXPECT_FALSE(TXRichTextReader::read(bytes, result)) << bytes;
}

} // namespace txrichtextreader_test

// Styled text, paragraphs and hostile documents read by the RTF reader.

#include <typeset/TSRichTextReader.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace tsrichtextreader_test {

// Binary mode keeps the bytes as they are, since \bin data and escapes depend on exact counts. A
// file that cannot be opened records a failure and yields an empty string, so the test goes on to
// its next check.
std::string fixture(const char* name)
{
    std::ifstream in(std::string(PLEXA_TYPESET_TEST_DATA_DIR "/rtf/").append(name), std::ios::binary);
    EXPECT_TRUE(in) << name;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Ranges count UTF-16 units, as the text does. A location past the end makes substr throw, while a
// length that is too long is cut at the end.
std::u16string textOf(const TSRichTextDocument& document, const TSRichTextRun& run)
{
    return document.text.substr(static_cast<std::size_t>(run.range.location),
                                static_cast<std::size_t>(run.range.length));
}

// The run whose text is exactly `text`.
const TSRichTextRun* runWithText(const TSRichTextDocument& document, const std::u16string& text)
{
    // The first match wins. The whole run must be equal, so a lookup also checks where the style
    // changes: a run that begins or ends one character off is not found. The pointer refers into
    // document.runs and holds only while that vector is unchanged.
    for (const TSRichTextRun& run : document.runs)
        if (textOf(document, run) == text)
            return &run;
    return nullptr;
}

// The runs must tile the text in order: the first starts at 0, the others start where the one
// before ended, none is empty, and the last ends with the text. An empty document passes with no
// runs, as 0 equals its size.
void expectRunsCoverTheText(const TSRichTextDocument& document)
{
    std::int64_t at = 0;
    for (const TSRichTextRun& run : document.runs) {
        EXPECT_EQ(run.range.location, at);
        EXPECT_GT(run.range.length, 0);
        at = run.range.end();
    }
    EXPECT_EQ(at, static_cast<std::int64_t>(document.text.size()));
}

TEST(TSRichTextReader, TakesTheDocumentText)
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
        {"unknown ignorable destination", "{\\rtf1 a{\\*\\madeupdest {nested} text}b}", u"ab"},
        {"field result kept, instruction dropped",
         "{\\rtf1 {\\field{\\*\\fldinst{HYPERLINK \"http://x\"}}{\\fldrslt link}} end}", u"link end"},
        {"pictures and binary data dropped", "{\\rtf1 a{\\pict\\pngblip 89504e47}b\\bin3 xyzc}", u"abc"},
        {"quotes and dashes", "{\\rtf1 \\ldblquote q\\rdblquote \\emdash \\~}", u"\u201Cq\u201D\u2014\u00A0"},
        {"a space ends a control word and is not text", "{\\rtf1\\b bold\\b0  plain}", u"bold plain"},
        {"line breaks", "{\\rtf1 a\\line b}", u"a\nb"},
        {"text after the document group is ignored", "{\\rtf1 in}out", u"in"},
        {"unbalanced groups end the text", "{\\rtf1 a{b", u"ab"},
        {"empty document", "{\\rtf1}", u""},
    };
    for (const Case& c : cases) {
        TSRichTextDocument document;
        ASSERT_TRUE(TSRichTextReader::read(c.rtf, document)) << c.what;
        EXPECT_EQ(document.text, c.text) << c.what;
        // None of these documents gives a view size, so the flag must stay false.
        EXPECT_FALSE(document.hasViewSize) << c.what;
        expectRunsCoverTheText(document);
    }
}

TEST(TSRichTextReader, RefusesWhatIsNotRichText)
{
    TSRichTextDocument document;
    // The signature must be whole and stand at the very first byte: a cut {\rt and a leading space
    // are both refused. A refusal also has to give a reason.
    for (const char* bytes : {"", "plain text", "{\\rt", " {\\rtf1 x}"}) {
        std::string reason;
        EXPECT_FALSE(TSRichTextReader::read(bytes, document, &reason)) << bytes;
        EXPECT_FALSE(reason.empty());
    }
}

TEST(TSRichTextReader, ReadsFontsSizesTraitsAndColours)
{
    TSRichTextDocument document;
    ASSERT_TRUE(TSRichTextReader::read(fixture("styles.rtf"), document));
    EXPECT_EQ(document.text, u"Plain bold italic\nBig red blue auto\nwide kern");
    expectRunsCoverTheText(document);
    EXPECT_TRUE(document.hasPaperSize);
    EXPECT_DOUBLE_EQ(document.paperWidth, 612.0);
    EXPECT_DOUBLE_EQ(document.paperHeight, 792.0);
    EXPECT_TRUE(document.hasViewSize);
    EXPECT_DOUBLE_EQ(document.viewWidth, 450.0);
    EXPECT_DOUBLE_EQ(document.viewHeight, 300.0);

    struct Expected {
        std::u16string text;
        const char* font;
        double size;
        bool bold, italic, hasColor;
        std::array<double, 3> color;
        double expansion;
        int kerning;
    };
    // The list leaves out the space between "bold" and "italic" and the newline after "italic";
    // the coverage check above accounts for them. Colour parts are bytes scaled to 0..1, so 128
    // becomes 128/255. The automatic colour is reported as no colour, not as black, and the kerned
    // run keeps the expansion of the run before it.
    const Expected expected[] = {
        {u"Plain ", "Helvetica", 12.0, false, false, false, {0, 0, 0}, 0.0, 0},
        {u"bold", "Helvetica", 12.0, true, false, false, {0, 0, 0}, 0.0, 0},
        {u"italic", "Helvetica", 12.0, false, true, false, {0, 0, 0}, 0.0, 0},
        {u"Big red", "Times-Roman", 24.0, false, false, true, {1, 0, 0}, 0.0, 0},
        {u" blue", "Times-Roman", 24.0, false, false, true, {0, 128.0 / 255.0, 1}, 0.0, 0},
        {u" auto\n", "Times-Roman", 24.0, false, false, false, {0, 0, 0}, 0.0, 0},
        {u"wide", "Helvetica", 12.0, false, false, false, {0, 0, 0}, 2.0, 0},
        {u" kern", "Helvetica", 12.0, false, false, false, {0, 0, 0}, 2.0, 1},
    };
    for (const Expected& e : expected) {
        const TSRichTextRun* run = runWithText(document, e.text);
        // Stops the test before the null pointer would be read below.
        ASSERT_NE(run, nullptr) << std::string(e.text.begin(), e.text.end());
        EXPECT_EQ(run->style.fontName, e.font);
        EXPECT_DOUBLE_EQ(run->style.fontSize, e.size);
        EXPECT_EQ(run->style.bold, e.bold);
        EXPECT_EQ(run->style.italic, e.italic);
        EXPECT_EQ(run->style.hasColor, e.hasColor);
        for (int k = 0; k < 3; ++k)
            EXPECT_DOUBLE_EQ(run->style.color[k], e.color[k]);
        EXPECT_DOUBLE_EQ(run->style.expansion, e.expansion);
        EXPECT_EQ(run->style.kerning, e.kerning);
    }
}

TEST(TSRichTextReader, ReadsParagraphAlignmentAndTabs)
{
    TSRichTextDocument document;
    ASSERT_TRUE(TSRichTextReader::read(fixture("paragraphs.rtf"), document));
    EXPECT_EQ(document.text, u"Centred\nRight\nJustified\na\tb\tc\t1.5\nLeft");
    ASSERT_EQ(document.paragraphs.size(), 5u);
    const TSRichTextAlignment alignments[] = {TSRichTextAlignment::kCenter, TSRichTextAlignment::kRight,
                                              TSRichTextAlignment::kJustified, TSRichTextAlignment::kLeft,
                                              TSRichTextAlignment::kLeft};
    // Paragraphs must touch without a gap, so a newline belongs to a paragraph too and the last
    // range ends with the text.
    std::int64_t at = 0;
    for (std::size_t p = 0; p < 5; ++p) {
        EXPECT_EQ(document.paragraphs[p].alignment, alignments[p]) << p;
        EXPECT_EQ(document.paragraphs[p].range.location, at) << p;
        at = document.paragraphs[p].range.end();
        // Only the fourth paragraph has tab stops; they must not carry over into the one after it.
        if (p != 3) {
            EXPECT_TRUE(document.paragraphs[p].tabs.empty()) << p;
        }
    }
    EXPECT_EQ(at, static_cast<std::int64_t>(document.text.size()));

    const std::vector<TSTextTab>& tabs = document.paragraphs[3].tabs;
    ASSERT_EQ(tabs.size(), 4u);
    // Stops are expected in order of position. The last is a left stop that differs from the
    // others by carrying the character ".".
    const TSTextTab expected[] = {{TSTabAlignment::kLeft, 36.0, u""},
                                  {TSTabAlignment::kCenter, 144.0, u""},
                                  {TSTabAlignment::kRight, 216.0, u""},
                                  {TSTabAlignment::kLeft, 288.0, u"."}};
    for (std::size_t t = 0; t < 4; ++t)
        EXPECT_EQ(tabs[t], expected[t]) << t;
}

TEST(TSRichTextReader, DecodesEscapedBytesInTheFontsCodePage)
{
    TSRichTextDocument document;
    ASSERT_TRUE(TSRichTextReader::read(fixture("codepages.rtf"), document));
    EXPECT_EQ(document.text, u"\u3042\u3044 caf\u00E9");
    // The change of font splits the text in two: the kana form the first run, and the second
    // begins at the space.
    ASSERT_EQ(document.runs.size(), 2u);
    EXPECT_EQ(document.runs[0].style.fontName, "MS-Gothic");
    EXPECT_EQ(textOf(document, document.runs[0]), u"\u3042\u3044");

    // The document's code page holds where the font names none.
    ASSERT_TRUE(TSRichTextReader::read("{\\rtf1\\ansi\\ansicpg1251 \\'c0\\'e1}", document));
    // Bytes C0 and E1 are Cyrillic letters in code page 1251; in 1252 they would be accented Latin
    // ones.
    EXPECT_EQ(document.text, u"\u0410\u0431");
}

TEST(TSRichTextReader, RefusesGroupsNestedTooDeep)
{
    // 100,000 nested groups: refused at the depth limit, not read by recursion.
    const std::size_t depth = 100000;
    const std::string deep = "{\\rtf1 " + std::string(depth, '{') + "x" + std::string(depth, '}') + "}";
    TSRichTextDocument document;
    std::string reason;
    EXPECT_FALSE(TSRichTextReader::read(deep, document, &reason));
    // The message has to name the limit, so a change of kMaxDepth also needs a change here.
    EXPECT_NE(reason.find("256"), std::string::npos) << reason;
    // A refused document must leave no partial text behind.
    EXPECT_TRUE(document.text.empty());

    // At the limit itself the document reads.
    const int allowed = TSRichTextReader::kMaxDepth - 1; // the document's own group is one
    // With the document's own group the nesting reaches kMaxDepth exactly, so this input and the
    // refused one above check both sides of the limit.
    const std::string limit = "{\\rtf1 " + std::string(allowed, '{') + "x" + std::string(allowed, '}') + "}";
    ASSERT_TRUE(TSRichTextReader::read(limit, document));
    EXPECT_EQ(document.text, u"x");
}

TEST(TSRichTextReader, ReadsHostileTablesAndBinaryDataBounded)
{
    TSRichTextDocument document;
    ASSERT_TRUE(TSRichTextReader::read(fixture("bin-past-end.rtf"), document));
    // Binary data that runs past the end does not fail the read: the text before it is kept.
    EXPECT_EQ(document.text, u"before");

    ASSERT_TRUE(TSRichTextReader::read(fixture("bad-indices.rtf"), document));
    EXPECT_EQ(document.text, u"no colour no font red");
    const TSRichTextRun* noColour = runWithText(document, u"no colour");
    ASSERT_NE(noColour, nullptr);
    // A bad colour index costs the run only its colour; the font stays.
    EXPECT_FALSE(noColour->style.hasColor);
    EXPECT_EQ(noColour->style.fontName, "Helvetica");
    const TSRichTextRun* noFont = runWithText(document, u" no font");
    ASSERT_NE(noFont, nullptr);
    EXPECT_EQ(noFont->style.fontName, ""); // no \deff: the default font is none
    const TSRichTextRun* red = runWithText(document, u" red");
    ASSERT_NE(red, nullptr);
    EXPECT_TRUE(red->style.hasColor);
    EXPECT_DOUBLE_EQ(red->style.color[0], 1.0);

    // Truncated escapes and control words at the very end.
    for (const char* bytes : {"{\\rtf1 a\\'", "{\\rtf1 a\\'4", "{\\rtf1 a\\", "{\\rtf1 a\\u", "{\\rtf1 \\bin"}) {
        // Reading into the same document replaces its runs, so the run pointers taken above must
        // not be used from here on.
        ASSERT_TRUE(TSRichTextReader::read(bytes, document)) << bytes;
        // Index 7 is the first byte after "{\rtf1 ". It is 'a' in four of the inputs and a
        // backslash in the \bin one, which must give no text. Only the first character is
        // compared, so what a cut escape may add after the 'a' is left open.
        EXPECT_EQ(document.text.substr(0, 1), bytes[7] == 'a' ? u"a" : u"") << bytes;
    }
}

} // namespace tsrichtextreader_test

// RTF written from a document reads back as the same document.

#include <typeset/TSRichTextReader.h>
#include <typeset/TSRichTextWriter.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace tsrichtextwriter_test {

// Reads the bytes unchanged; a missing file records a failure and gives an empty string, which the
// reader then refuses.
std::string fixture(const char* name)
{
    std::ifstream in(std::string(PLEXA_TYPESET_TEST_DATA_DIR "/rtf/").append(name), std::ios::binary);
    EXPECT_TRUE(in) << name;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

} // namespace tsrichtextwriter_test

namespace tsrichtextwriter_test {

TEST(TSRichTextWriter, WritesWhatTheReaderReadsBack)
{
    // bad-indices.rtf adds runs with an empty font name or no colour, so the writer has to express
    // a missing value in a way that reads back as missing.
    for (const char* name : {"styles.rtf", "paragraphs.rtf", "codepages.rtf", "bad-indices.rtf"}) {
        TSRichTextDocument original;
        ASSERT_TRUE(TSRichTextReader::read(fixture(name), original)) << name;
        // The comparison is between the two parsed documents, not between the bytes, so the writer
        // is free to spell the RTF differently from the fixture.
        const std::string written = TSRichTextWriter::write(original);
        TSRichTextDocument back;
        ASSERT_TRUE(TSRichTextReader::read(written, back)) << name << "\n" << written;
        EXPECT_EQ(back.text, original.text) << name;
        // Equal counts are required before the loop, which indexes both vectors with the same r.
        ASSERT_EQ(back.runs.size(), original.runs.size()) << name << "\n" << written;
        for (std::size_t r = 0; r < back.runs.size(); ++r) {
            EXPECT_EQ(back.runs[r].range, original.runs[r].range) << name << " run " << r;
            EXPECT_EQ(back.runs[r].style.fontName, original.runs[r].style.fontName) << name << " run " << r;
            EXPECT_DOUBLE_EQ(back.runs[r].style.fontSize, original.runs[r].style.fontSize);
            EXPECT_EQ(back.runs[r].style.bold, original.runs[r].style.bold);
            EXPECT_EQ(back.runs[r].style.italic, original.runs[r].style.italic);
            EXPECT_EQ(back.runs[r].style.hasColor, original.runs[r].style.hasColor);
            // The tolerance is half of one 8-bit step, the most that rounding to a byte can move a
            // value: 0.5 becomes 128/255, about 0.00196 higher.
            for (int k = 0; k < 3; ++k) // colours pass through 8 bits
                EXPECT_NEAR(back.runs[r].style.color[k], original.runs[r].style.color[k], 0.5 / 255.0);
            EXPECT_DOUBLE_EQ(back.runs[r].style.expansion, original.runs[r].style.expansion);
            EXPECT_EQ(back.runs[r].style.kerning, original.runs[r].style.kerning);
        }
        // The same guard for the paragraphs, whose tab stops are compared as whole vectors, order
        // included.
        ASSERT_EQ(back.paragraphs.size(), original.paragraphs.size()) << name;
        for (std::size_t p = 0; p < back.paragraphs.size(); ++p) {
            EXPECT_EQ(back.paragraphs[p].range, original.paragraphs[p].range) << name << " paragraph " << p;
            EXPECT_EQ(back.paragraphs[p].alignment, original.paragraphs[p].alignment) << name << " paragraph " << p;
            EXPECT_EQ(back.paragraphs[p].tabs, original.paragraphs[p].tabs) << name << " paragraph " << p;
        }
        EXPECT_EQ(back.hasPaperSize, original.hasPaperSize);
        // Sizes are compared even where the flags are false, so an absent size must also read back
        // with the same value.
        EXPECT_DOUBLE_EQ(back.paperWidth, original.paperWidth);
        EXPECT_EQ(back.hasViewSize, original.hasViewSize);
        EXPECT_DOUBLE_EQ(back.viewHeight, original.viewHeight);
    }
}

} // namespace tsrichtextwriter_test

// Style runs: their ranges, copies and their "styleRun" element.

#include "TextLayerFixture.h"

#include <Letterloom/TXTextStyle.h>
#include <Letterloom/TXTextStyleRun.h>

#include <kernwell/KWXMLWriteStream.h>

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace txtextstylerun_test {

// Checks a run against known styles: first the range arithmetic and what a copy leaves behind,
// then the exact text of the element it writes.
class TXTextStyleRunTest : public txtest::TextLayerFixture {};

TEST_F(TXTextStyleRunTest, RangesAndCopies)
{
    auto style = TXTextStyle::create(KWString("s"), 0);
    TXTextStyleRun bare(style);
    EXPECT_EQ(bare.getOffset(), 0u);
    EXPECT_EQ(bare.getLength(), 0u);
    // The end is offset plus length, so 3 and 4 give 7.
    TXTextStyleRun run(style, 3, 4);
    EXPECT_EQ(run.end(), 7u);
    EXPECT_EQ(run.getStyleID(), style->getInstanceID());
    // A copy takes the range alone; until setStyle is called its style pointer is null and its
    // style ID reads 0.
    TXTextStyleRun copy(run);
    EXPECT_EQ(copy.getOffset(), 3u);
    EXPECT_EQ(copy.getLength(), 4u);
    EXPECT_EQ(copy.getStyle(), nullptr) << "the layer gives a copy its style";
    EXPECT_EQ(copy.getStyleID(), 0u);
    copy.setRange(1, 2);
    copy.setStyle(style);
    EXPECT_EQ(copy.end(), 3u);
    EXPECT_EQ(copy.getStyle(), style);
}

TEST_F(TXTextStyleRunTest, TheElementNamesTheStyleAndTheRange)
{
    auto style = TXTextStyle::create(KWString("s"), 4242);
    TXTextStyleRun run(style, 5, 9);
    std::ostringstream out;
    {
        // The block closes and destroys the stream before the text is read, so no output can still
        // be waiting in it.
        KWXMLWriteStream stream(out, 5, 10);
        run.writeHeader(stream, false);
        run.writeBody(stream, false, true, true);
        stream.endElement();
        stream.close();
    }
    EXPECT_NE(out.str().find("<styleRun style=\"4242\" offset=\"5\" length=\"9\"/>"), std::string::npos)
        << out.str();
}

} // namespace txtextstylerun_test

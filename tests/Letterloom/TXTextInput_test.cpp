// The editable text layer: the carriage-return rule and replacing the whole
// text.

#include "TextLayerFixture.h"

#include <Letterloom/TXTextInput.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace txtextinput_test {

using namespace std::string_literals;

// Adds nothing to the shared fixture; the separate name keeps these tests in a suite of their own.
class TXTextInputTest : public txtest::TextLayerFixture {};

TEST_F(TXTextInputTest, CarriageReturnsBeforeLineFeedsBecomeLineFeeds)
{
    struct Case {
        std::u16string in, out;
    };
    // A return is replaced, not dropped, so the length never changes. In "\r\r\n\n" the second
    // return alone stands before a line feed; the first is judged by its original neighbour, a
    // return, and stays.
    const Case cases[] = {
        {u"", u""},
        {u"\r", u"\r"},
        {u"\n", u"\n"},
        {u"a\r\nb", u"a\n\nb"},
        {u"\r\n", u"\n\n"},
        {u"\r\r\n\n", u"\r\n\n\n"},
        {u"lone\rreturn", u"lone\rreturn"},
        {u"end\r", u"end\r"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TXTextInput::stripCarriageReturns(KWString(c.in)).utf16(), c.out);
}

TEST_F(TXTextInputTest, SetTextReplacesTheWholeTextAndPutsTheCursorAtItsEnd)
{
    std::unique_ptr<TXTextInput> layer(TXTextInput::create(KWString("Text"), 0));
    ASSERT_NE(layer, nullptr);
    layer->setText(kCMTimeZero, KWString("first text"));
    layer->setSelection(0, 5);
    // U+0001 and U+FFFF are dropped and the return becomes a line feed, so six units leave four,
    // and the cursor goes to 4 whatever was selected before.
    layer->setText(kCMTimeZero, KWString(u"a\r\nb\u0001\uFFFF"s));
    EXPECT_EQ(layer->getString().utf16(), u"a\n\nb");
    EXPECT_EQ(layer->getSelectionStart(), 4u);
    EXPECT_EQ(layer->getSelectionEnd(), 4u);
    layer->setText(kCMTimeZero, KWString());
    EXPECT_EQ(layer->getLength(), 0u);
    EXPECT_EQ(layer->getSelectionStart(), 0u);
}

} // namespace txtextinput_test

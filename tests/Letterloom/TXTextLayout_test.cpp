// The text layer: its channels, its string and selection, and reading text
// files into it.

#include "TextLayerFixture.h"

#include <Letterloom/TXChannelString.h>
#include <paramlink/QVChannelFactory.h>
#include <Letterloom/TXParagraphStyle.h>
#include <Letterloom/TXTextInput_Factory.h>
#include <Letterloom/TXTextLayout.h>
#include <Letterloom/TXTextLayout_Factory.h>
#include <Letterloom/TXTextStyle.h>

#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/CompositorObject/QVMaterialBase.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>

#include <kernwell/KWURL.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelUint32.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

namespace txtextlayout_test {

using namespace std::string_literals;

// Each test makes its layers through makeLayer, without adding them to a scene, and drives them
// directly; the unique_ptr deletes them when the test or loop pass ends. Files to be read are
// written first with the fixture's writeFile, whose result is the path given to
// readContentsOfFile.
class TXTextLayoutTest : public txtest::TextLayerFixture {
protected:
    // create hands back a plain pointer, so it is wrapped at once and the caller owns the layer.
    std::unique_ptr<TXTextInput> makeLayer(const char* name = "Text")
    {
        return std::unique_ptr<TXTextInput>(TXTextInput::create(KWString(name), 0));
    }
};

TEST_F(TXTextLayoutTest, ANewLayerHoldsAnEmptyStringAndTheDefaultLayout)
{
    std::unique_ptr<TXTextInput> layer = makeLayer();
    ASSERT_NE(layer, nullptr);
    EXPECT_TRUE(layer->getFactory()->isKindOfClass(TXTextLayout::kFactoryID));
    EXPECT_TRUE(layer->getString().empty());
    EXPECT_EQ(layer->getLength(), 0u);
    EXPECT_EQ(layer->getLayoutMethod(), TXTextLayout::kLayoutType);
    EXPECT_EQ(layer->getVersionChannel().getValueAsDouble(kCMTimeZero), 5.0);
    EXPECT_TRUE(layer->getVersionChannel().testFlag(0x2)) << "the version channel is hidden";
    // No layout has run yet, so a new layer has to start dirty.
    EXPECT_TRUE(layer->isLayoutDirty());
    EXPECT_TRUE(layer->getKernings().empty());

    // The channels sit in the object folder under their fixed identifiers.
    struct Row {
        std::uint32_t id;
        const QVChannelBase* channel;
    };
    // The rows hold addresses, so the loop proves that the folder holds the very channel the
    // getter returns, not just one with an equal value.
    const Row rows[] = {
        {369, &layer->getStringChannel()},      {314, &layer->getLayoutMethodChannel()},
        {323, &layer->getLeftMarginChannel()},  {324, &layer->getRightMarginChannel()},
        {325, &layer->getTopMarginChannel()},   {326, &layer->getBottomMarginChannel()},
        {367, &layer->getVersionChannel()},
    };
    for (const Row& row : rows)
        EXPECT_EQ(layer->getObjectFolder().getChildWithID(row.id), row.channel) << row.id;
    // The cast checks the concrete class and the next line checks the factory by address; a
    // channel of the right class made by another factory would pass only the first.
    EXPECT_NE(dynamic_cast<TXChannelString*>(&layer->getStringChannel()), nullptr);
    EXPECT_EQ(layer->getStringChannel().getFactory(), getTXChannelString_Factory());

    // Margins keep one value over time.
    for (QVChannelDouble* margin : {&layer->getLeftMarginChannel(), &layer->getRightMarginChannel(),
                                    &layer->getTopMarginChannel(), &layer->getBottomMarginChannel()})
        EXPECT_FALSE(margin->isKeyframable());
    // A layout method added to or taken from the channel's list changes this count.
    EXPECT_EQ(layer->getLayoutMethodChannel().getNumberOfStrings(), 5u);
}

// The string channel's factory: its identity, its texts, and the channels
// it makes and copies.
TEST_F(TXTextLayoutTest, TheStringChannelFactoryNamesItselfAndMakesStringChannels)
{
    // The factory is shared and stays out of the test's ownership: a second call below has to
    // return the same address, so nothing here deletes it.
    QVChannelFactory* factory = getTXChannelString_Factory();
    ASSERT_NE(factory, nullptr);
    // The extra parentheses keep the commas of the braced UUID from being read as further macro
    // arguments.
    EXPECT_EQ(factory->getClassID(), (KWUUID{0x8E1E9511u, 0x1E3E4363u, 0xA6CB8180u, 0x67CBDA45u}));
    EXPECT_EQ(factory->getParentID(), (KWUUID{0x82CF97A6u, 0x410949F4u, 0xBAE16835u, 0x480A7E9Eu}));
    EXPECT_EQ(factory->getFlags(), 1u);
    EXPECT_EQ(factory, getTXChannelString_Factory()) << "made once";
    struct Text {
        const char* what;
        KWString value;
        const char* expected;
    };
    // Each text is fetched while the table is built and compared in the loop, where the name in
    // the first column tells which getter failed.
    const Text texts[] = {
        {"description", factory->description(), "Channel"},
        {"unlocalizedDescription", factory->unlocalizedDescription(), "Channel"},
        {"manufacturer", factory->manufacturer(), "Orvane"},
        {"getCategoryName", factory->getCategoryName(), ""},
        {"getEnglishCategoryName", factory->getEnglishCategoryName(), ""},
        {"getIconNameInternal", factory->getIconNameInternal(), ""},
        {"getIconNameBWInternal", factory->getIconNameBWInternal(), ""},
        {"getLibraryIconNameInternal", factory->getLibraryIconNameInternal(), ""},
    };
    for (const Text& t : texts) {
        EXPECT_EQ(t.value.toUTF8(), t.expected) << t.what;
    }
    EXPECT_EQ(factory->version(), 1);
    EXPECT_EQ(factory->revision(), 0);
    EXPECT_STREQ(factory->getBundleID(), "");
    EXPECT_EQ(factory->getIconIDInternal(), 0xFFFFFFFFu);
    // Both instance makers give null here; a string channel comes from createChannel, which takes
    // a name and an ID, or from createChannelCopy.
    EXPECT_EQ(factory->createInstance(nullptr), nullptr);
    EXPECT_EQ(factory->createChannelInstance(nullptr), nullptr);

    // The unique_ptr owns the new channel through its base type, and the cast pointer is only a
    // typed view of it, valid as long as made lives.
    std::unique_ptr<QVChannelBase> made(factory->createChannel(KWString("Words"), 4242));
    auto* string = dynamic_cast<TXChannelString*>(made.get());
    ASSERT_NE(string, nullptr);
    EXPECT_EQ(string->getID(), 4242u);
    EXPECT_EQ(string->getFactory(), factory);
    // Spaces at both ends make a copy that trims or collapses white space fail the comparison
    // below.
    string->setString(KWString("  spaced  "), false, false);
    // The copy takes over the value but hangs in no folder, which is why its parent is null and a
    // unique_ptr can own it.
    std::unique_ptr<QVChannelBase> copy(factory->createChannelCopy(string, 0));
    auto* copied = dynamic_cast<TXChannelString*>(copy.get());
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->getString(), KWString("  spaced  "));
    EXPECT_EQ(copied->getParent(), nullptr);
    EXPECT_TRUE(copied->readSignificantWhiteSpace());
}

TEST_F(TXTextLayoutTest, TheSelectionIsStoredAsGivenAndReadInsideTheText)
{
    std::unique_ptr<TXTextInput> layer = makeLayer();
    layer->setString(KWString("hello"), false);
    struct Case {
        std::uint32_t anchor, moving, start, end;
        const char* selected;
    };
    // With a text of length 5, the start reads as the smaller end and the end as the larger, each
    // held to 5. So (3, 1) reads as 1 to 3, giving "el"; (4, 9) reads as 4 to 5, giving "o"; and
    // (7, 8) reads as 5 to 5, which is empty. The last case puts the moving end at the largest
    // 32-bit value, where adding to it would wrap round.
    for (const Case& c : {Case{0, 5, 0, 5, "hello"}, Case{1, 3, 1, 3, "el"}, Case{3, 1, 1, 3, "el"},
                          Case{4, 9, 4, 5, "o"}, Case{7, 8, 5, 5, ""}, Case{0, 0xFFFFFFFFu, 0, 5, "hello"}}) {
        layer->setSelection(c.anchor, c.moving);
        // The stored pair comes back untouched, even when it is reversed or beyond the text; only
        // the start, end and selected text are held in.
        EXPECT_EQ(layer->getSelectionRange(), (TXSelectionRange{c.anchor, c.moving})) << c.anchor << "," << c.moving;
        EXPECT_EQ(layer->getSelectionStart(), c.start) << c.anchor << "," << c.moving;
        EXPECT_EQ(layer->getSelectionEnd(), c.end) << c.anchor << "," << c.moving;
        EXPECT_EQ(layer->getSelection(), KWString(c.selected)) << c.anchor << "," << c.moving;
    }
    layer->setSelection(0, 5);
    layer->setString(KWString("hi"), false);
    EXPECT_EQ(layer->getSelectionEnd(), 2u) << "a shorter text holds the selection's reading in";
    EXPECT_EQ(layer->getSelection(), KWString("hi"));
}

TEST_F(TXTextLayoutTest, StripsWhatAProjectFileCannotHold)
{
    struct Case {
        std::u16string in, out;
    };
    const Case cases[] = {
        {u"plain", u"plain"},
        {u"tab\tline\nreturn\r", u"tab\tline\nreturn\r"},
        {u"a\u0000b\u0001c\u001Fd"s, u"abcd"},
        {u"x\uFFFEy\uFFFFz", u"xyz"},
        {u"pair \U0001F600 kept", u"pair \U0001F600 kept"},
        {std::u16string(u"lone ") + char16_t(0xD83D) + u"high", u"lone high"},
        {std::u16string(u"lone ") + char16_t(0xDE00) + u"low", u"lone low"},
        {std::u16string(1, char16_t(0xD83D)), u""},
        {u"\u0080\u009F kept", u"\u0080\u009F kept"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TXTextLayout::stripUnsupportedXMLChars(KWString(c.in)).utf16(), c.out);
}

TEST_F(TXTextLayoutTest, TextFilesGiveTheSameTextWhateverTheirEncoding)
{
    // The accented letter and the curly quotes take different bytes in each encoding, so a wrong
    // guess shows up in the text.
    const std::u16string expected = u"Caf\u00E9 au lait\n\u201Cdeux\u201D";
    struct Case {
        const char* name;
        std::string bytes;
    };
    // Byte order marks tell the UTF-16 files and one UTF-8 file apart. In latin.txt the byte E9
    // followed by a space is not valid UTF-8, and 93 and 94 are curly quotes in Windows-1252 but
    // control codes in ISO 8859-1, so the fallback has to be the former. Literals are split before
    // "deux" because a hex escape would swallow the d, a hex digit. The s suffix keeps the null
    // bytes of UTF-16.
    const Case cases[] = {
        {"utf8.txt", "Caf\xC3\xA9 au lait\n\xE2\x80\x9C" "deux\xE2\x80\x9D"},
        {"utf8-bom.txt", "\xEF\xBB\xBF" "Caf\xC3\xA9 au lait\n\xE2\x80\x9C" "deux\xE2\x80\x9D"},
        {"utf16le.txt", "\xFF\xFE" "C\0a\0f\0\xE9\0 \0a\0u\0 \0l\0a\0i\0t\0\n\0\x1C\x20" "d\0e\0u\0x\0\x1D\x20"s},
        {"utf16be.TXT", "\xFE\xFF\0C\0a\0f\0\xE9\0 \0a\0u\0 \0l\0a\0i\0t\0\n\x20\x1C\0d\0e\0u\0x\x20\x1D"s},
        {"latin.txt", "Caf\xE9 au lait\n\x93" "deux\x94"},
        {"no-extension", "Caf\xC3\xA9 au lait\n\xE2\x80\x9C" "deux\xE2\x80\x9D"},
    };
    for (const Case& c : cases) {
        // A new layer for each file keeps text and selection from one case out of the next.
        std::unique_ptr<TXTextInput> layer = makeLayer();
        ASSERT_TRUE(layer->readContentsOfFile(KWURL(KWString(writeFile(c.name, c.bytes))))) << c.name;
        EXPECT_EQ(layer->getString().utf16(), expected) << c.name;
        EXPECT_EQ(layer->getSelectionStart(), 0u) << c.name << ": the whole text is selected";
        // The end counts UTF-16 units: 12 for the first line, 1 for the line feed and 6 for the
        // quoted word make 19, whatever the file's size in bytes.
        EXPECT_EQ(layer->getSelectionEnd(), expected.size()) << c.name;
        EXPECT_TRUE(layer->isFinishedInitializing()) << c.name;
    }
}

TEST_F(TXTextLayoutTest, APlainTextFileIsLaidOutAsParagraphsOverTheTitleSafeWidth)
{
    QVDocument& document = currentDocument();
    // 0.75 has an exact form in both float and double, so going through a float setting adds no
    // rounding to the expected width.
    _preferences.store().setSafeZonesTitlePercentage(0.75f);
    const QVSceneSettings& settings = document.getScene()->getSettings();
    const double aspect = document.getScene()->getPixelAspectRatio();

    std::unique_ptr<TXTextInput> layer = makeLayer();
    // Kerning and the crawl layout are set first so that the checks at the end can pass only if
    // reading the file replaces them.
    layer->setKerning(2, 0.5);
    layer->setLayoutMethod(TXTextLayout::kLayoutCrawl);
    // A material of the insertion style without a sequence number.
    const std::shared_ptr<TXTextStyle> style = layer->getCurrentStyleForInsertion();
    ASSERT_TRUE(style);
    ASSERT_FALSE(style->getMaterials().empty());
    QVChannelUint32& sequenceID = style->getMaterials().front()->sequenceIDChannel();
    // Zero stands for "no number yet". The style pointer is held across the read, so the same
    // channel can be looked at again afterwards.
    sequenceID.setValueAndIgnoreRecordOption(kCMTimeZero, 0.0);
    ASSERT_TRUE(layer->readContentsOfFile(KWURL(KWString(writeFile("three.txt", "one\ntwo\nthree")))));
    EXPECT_NE(sequenceID.getValueAsDouble(kCMTimeZero), 0.0) << "the material takes the next sequence number";
    EXPECT_EQ(layer->getString(), KWString("one\ntwo\nthree"));
    EXPECT_EQ(layer->getLayoutMethod(), TXTextLayout::kLayoutParagraph);
    EXPECT_EQ(layer->getLeftMarginChannel().getValueAsDouble(kCMTimeZero), 0.0);
    // The right margin is the title-safe share of the scene's width, corrected by the pixel
    // aspect: a width of 1920 with square pixels would give 1 * 0.75 * 1920 = 1440.
    EXPECT_DOUBLE_EQ(layer->getRightMarginChannel().getValueAsDouble(kCMTimeZero), aspect * 0.75 * settings.width);
    EXPECT_EQ(layer->getTopMarginChannel().getValueAsDouble(kCMTimeZero), 0.0);
    // The box starts at 0 and reaches downwards, so its bottom margin is the scene's height with a
    // minus sign.
    EXPECT_EQ(layer->getBottomMarginChannel().getValueAsDouble(kCMTimeZero), -static_cast<double>(settings.height));
    EXPECT_TRUE(layer->getKernings().empty()) << "kerning is reset";
}

TEST_F(TXTextLayoutTest, APlainTextFilesParagraphsStartFromANewParagraph)
{
    std::unique_ptr<TXTextInput> layer = makeLayer();
    // Both old paragraphs get an alignment other than 0, so a new paragraph that took over either
    // one would be caught.
    layer->setText(kCMTimeZero, KWString("centred\nright"));
    ASSERT_EQ(layer->getParagraphStyles().size(), 2u);
    layer->getParagraphStyles()[0]->setAlignment(1);
    layer->getParagraphStyles()[1]->setAlignment(2);
    ASSERT_TRUE(layer->readContentsOfFile(KWURL(KWString(writeFile("three.txt", "one\ntwo\nthree")))));
    ASSERT_EQ(layer->getParagraphStyles().size(), 3u);
    // Starts count characters from the beginning of the text, line feeds included: "one" and its
    // line feed fill 0 to 3, so "two" starts at 4 and "three" at 8.
    const std::uint64_t starts[] = {0, 4, 8};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(layer->getParagraphStyles()[i]->getAlignment(), 0) << i;
        EXPECT_EQ(layer->getParagraphStyles()[i]->getStart(), starts[i]) << i;
    }
}

TEST_F(TXTextLayoutTest, RichTextFilesAreReadByTheirExtensionInAnyCase)
{
    // The view size is in twips, twenty to a point: 10000 / 20 gives the right margin of 500, and
    // 6000 / 20 gives 300, negative at the bottom because the box reaches downwards.
    const std::string rtf = "{\\rtf1\\ansi{\\fonttbl\\f0 Helvetica;}\\vieww10000\\viewh6000 \\f0 Hello\\par World}";
    struct Case {
        const char* name;
        std::u16string text;
        double right, bottom;
    };
    // All three files hold the same bytes, so only the name decides. Under .txt the markup itself
    // becomes the text, and the -1.0 entries tell the loop to skip the margin checks.
    const Case cases[] = {
        {"story.rtf", u"Hello\nWorld", 500.0, -300.0},
        {"STORY.RTF", u"Hello\nWorld", 500.0, -300.0},
        {"story.txt", KWString(rtf).utf16(), -1.0, -1.0},
    };
    for (const Case& c : cases) {
        std::unique_ptr<TXTextInput> layer = makeLayer();
        ASSERT_TRUE(layer->readContentsOfFile(KWURL(KWString(writeFile(c.name, rtf))))) << c.name;
        EXPECT_EQ(layer->getString().utf16(), c.text) << c.name;
        EXPECT_EQ(layer->getLayoutMethod(), TXTextLayout::kLayoutParagraph) << c.name;
        if (c.right >= 0.0) {
            EXPECT_EQ(layer->getRightMarginChannel().getValueAsDouble(kCMTimeZero), c.right) << c.name;
            EXPECT_EQ(layer->getBottomMarginChannel().getValueAsDouble(kCMTimeZero), c.bottom) << c.name;
        }
    }

    // Without a view size the text box is 300 by 300.
    std::unique_ptr<TXTextInput> layer = makeLayer();
    ASSERT_TRUE(layer->readContentsOfFile(KWURL(KWString(writeFile("plain.rtf", "{\\rtf1 x}")))));
    EXPECT_EQ(layer->getRightMarginChannel().getValueAsDouble(kCMTimeZero), 300.0);
    EXPECT_EQ(layer->getBottomMarginChannel().getValueAsDouble(kCMTimeZero), -300.0);
}

TEST_F(TXTextLayoutTest, AFileThatCannotBeReadLeavesTheLayerAlone)
{
    std::unique_ptr<TXTextInput> layer = makeLayer();
    layer->setString(KWString("kept"), false);
    // The three paths are a file that does not exist, a folder, and an .rtf file without rich text
    // in it, which must fail rather than be read as plain text. One layer serves them all, so a
    // change left by one failure would also show in the next pass.
    for (const std::string& path : {_folder + "/missing.txt", _folder, writeFile("fake.rtf", "not rich text")}) {
        EXPECT_FALSE(layer->readContentsOfFile(KWURL(KWString(path)))) << path;
        EXPECT_EQ(layer->getString(), KWString("kept")) << path;
        EXPECT_EQ(layer->getLayoutMethod(), TXTextLayout::kLayoutType) << path;
    }
}

TEST_F(TXTextLayoutTest, ACopyHoldsTheSameChannelsAndState)
{
    std::unique_ptr<TXTextInput> layer = makeLayer();
    // Everything set here differs from a new layer's state, so a copy that left a part out would
    // not match by chance.
    layer->setString(KWString("copy me"), false);
    layer->setKerning(-1, 2.5);
    layer->setHostLayer(true);
    layer->setMarginCache(TXTextLayout::kScrollMargins, {true, 1.0, 2.0, 3.0, 4.0});
    layer->setSelection(2, 5);
    std::unique_ptr<QVSceneNode> node(TXTextInput_Factory::_instance->createNodeCopy(layer.get(), 0));
    auto* copy = dynamic_cast<TXTextInput*>(node.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getString(), KWString("copy me"));
    // The copy has a string channel of its own under the same identifier, so editing one layer's
    // text does not write into the other's channel.
    EXPECT_NE(&copy->getStringChannel(), &layer->getStringChannel());
    EXPECT_EQ(copy->getStringChannel().getID(), 369u);
    EXPECT_EQ(copy->getKernings(), layer->getKernings());
    EXPECT_TRUE(copy->isHostLayer());
    EXPECT_EQ(copy->getMarginCache(TXTextLayout::kScrollMargins), layer->getMarginCache(TXTextLayout::kScrollMargins));
    EXPECT_EQ(copy->getSelectionStart(), 2u);
    EXPECT_EQ(copy->getSelectionEnd(), 5u);
    EXPECT_FALSE(copy->getLeftMarginChannel().isKeyframable());

    // The plain text layer's own factory makes plain text layers.
    std::unique_ptr<TXTextLayout> plain(TXTextLayout::create(KWString("Plain"), 0));
    ASSERT_NE(plain, nullptr);
    // The cast must fail: a plain text layer is not the editable kind that the other tests make.
    EXPECT_EQ(dynamic_cast<TXTextInput*>(plain.get()), nullptr);
    EXPECT_EQ(plain->getFactory(), TXTextLayout_Factory::_instance);
}

} // namespace txtextlayout_test

// A paragraph's channels, its tab stops and their tolerance, its layout hash,
// and its element in the project file.

#include "TextLayerFixture.h"

#include <Letterloom/TXParagraphStyle.h>
#include <Letterloom/TXTabStop.h>
#include <Letterloom/TXTextLayout.h>
#include <Letterloom/TXTextStyle.h>
#include <Letterloom/TXTextStyleRun.h>

#include <Talvex/Application/Factories/QVLinkBehavior_Factory.h>
#include <Talvex/Behaviors/QVLinkBehavior.h>
#include <Talvex/RenderEngine/QVRenderParams.h>

#include <kernwell/KWHashWriteStream.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelFolder.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace txparagraphstyle_test {

class TXParagraphStyleTest : public txtest::TextLayerFixture {
protected:
    std::unique_ptr<TXTextLayout> makeLayer(const std::u16string& text)
    {
        std::unique_ptr<TXTextLayout> layer(TXTextLayout::create(KWString("Text"), 0));
        layer->setString(KWString(text), false);
        layer->updateDisplayStringAndAffectedState(kCMTimeZero);
        return layer;
    }
    static QVChannelFolder& paragraphFolder(TXTextLayout& layer)
    {
        return *dynamic_cast<QVChannelFolder*>(
            layer.getObjectFolder().getChildWithID(TXTextLayout::kParagraphStyleFolderID));
    }
    static std::vector<double> positions(const TXParagraphStyle& paragraph)
    {
        std::vector<double> out;
        for (const TXTabStop* tab : paragraph.getTabs())
            out.push_back(tab->getPosition());
        return out;
    }
};

TEST_F(TXParagraphStyleTest, AParagraphHeadsItsChannelsInAFolderOfItsOwnBelowTheLayers)
{
    std::unique_ptr<TXTextLayout> layer = makeLayer(u"one\ntwo");
    ASSERT_EQ(layer->getParagraphStyles().size(), 2u);
    const TXParagraphStyle& first = *layer->getParagraphStyles()[0];
    const TXParagraphStyle& second = *layer->getParagraphStyles()[1];
    QVChannelFolder& folder = paragraphFolder(*layer);
    EXPECT_EQ(first.getHeadingChannel().getParent(), &folder);
    EXPECT_NE(first.getHeadingChannel().getID(), second.getHeadingChannel().getID());
    EXPECT_NE(first.getHeadingChannel().getID(), static_cast<std::uint32_t>(TXParagraphStyle::kHeadingID));
    EXPECT_EQ(first.getHeadingChannel().getFlags() & 0x80, 0x80u);
    struct Child {
        std::uint32_t id;
        QVChannelBase* channel;
    };
    for (const Child& child : {Child{401, &first.getAlignmentChannel()}, Child{402, &first.getJustificationChannel()},
                               Child{404, &first.getLineSpacingChannel()}}) {
        EXPECT_EQ(child.channel->getID(), child.id);
        EXPECT_EQ(child.channel->getParent(), &first.getHeadingChannel());
    }
    EXPECT_FALSE(first.getAlignmentChannel().isKeyframable());
    EXPECT_DOUBLE_EQ(first.getLineSpacingChannel().getSliderMin(), -100.0);
    EXPECT_DOUBLE_EQ(first.getLineSpacingChannel().getSliderMax(), 100.0);

    // Paragraphs leave the folder with them: a layer that shrinks to one
    // paragraph keeps one heading.
    layer->setString(KWString("single"), false);
    layer->updateDisplayStringAndAffectedState(kCMTimeZero);
    EXPECT_EQ(folder.getNumberOfChildren(), layer->getParagraphStyles().size());
}

// A behaviour driving a paragraph's line spacing lets go of it when the
// paragraph goes (its line feed deleted): it no longer names the deleted
// channel, and evaluating the layer again is safe.
TEST_F(TXParagraphStyleTest, ABehaviourOnAParagraphsChannelLetsGoWhenTheParagraphGoes)
{
    std::unique_ptr<TXTextLayout> layer = makeLayer(u"one\ntwo");
    ASSERT_EQ(layer->getParagraphStyles().size(), 2u);
    struct Case {
        const char* what;
        bool alignment;
    };
    for (const Case& c : {Case{"line spacing", false}, Case{"alignment", true}}) {
        SCOPED_TRACE(c.what);
        layer->setString(KWString(u"one\ntwo"), false);
        layer->updateDisplayStringAndAffectedState(kCMTimeZero);
        ASSERT_EQ(layer->getParagraphStyles().size(), 2u);
        TXParagraphStyle& second = *layer->getParagraphStyles()[1];
        QVChannelBase* target = c.alignment ? static_cast<QVChannelBase*>(&second.getAlignmentChannel())
                                            : static_cast<QVChannelBase*>(&second.getLineSpacingChannel());
        auto* link =
            dynamic_cast<QVLinkBehavior*>(QVLinkBehavior_Factory::_instance->createBehavior(KWString("Link"), 0));
        ASSERT_NE(link, nullptr);
        link->addToChannel(target);
        ASSERT_EQ(link->getChanBase(), target);
        ASSERT_NE(std::find(layer->getBehaviors().begin(), layer->getBehaviors().end(), link),
                  layer->getBehaviors().end());
        layer->setString(KWString(u"onetwo"), false);
        layer->updateDisplayStringAndAffectedState(kCMTimeZero);
        ASSERT_EQ(layer->getParagraphStyles().size(), 1u);
        EXPECT_EQ(link->getChanBase(), nullptr) << "the deleted channel is forgotten";
        layer->removeBehavior(link);
        delete link;
    }
}

TEST_F(TXParagraphStyleTest, TabStopsKeepTheirOrderAndMatchPositionsWithinAHundredth)
{
    std::unique_ptr<TXTextLayout> layer = makeLayer(u"tabbed");
    TXParagraphStyle& paragraph = *layer->getParagraphStyles()[0];

    paragraph.insertTab(200.0);
    paragraph.insertTab(100.0);
    EXPECT_EQ(positions(paragraph), (std::vector<double>{200.0, 100.0}));
    paragraph.resetTabs();
    EXPECT_EQ(positions(paragraph), (std::vector<double>{100.0, 200.0}));

    // A tab stands at x when it lies less than 0.01 away.
    struct Case {
        double x;
        bool contained;
    };
    for (const Case& c : {Case{100.0, true}, Case{100.0099, true}, Case{99.991, true}, Case{100.01, false},
                          Case{99.99, false}, Case{150.0, false}})
        EXPECT_EQ(paragraph.containsTabAt(c.x), c.contained) << c.x;

    // Two tabs within the tolerance of one position: only the first in list
    // order changes.
    paragraph.insertTab(50.0);
    paragraph.insertTab(50.005);
    paragraph.setTabAtPosToType(50.0, kTXTabRight);
    EXPECT_EQ(paragraph.getTabAtIndex(2)->getTypeAsIndex(), 2);
    EXPECT_EQ(paragraph.getTabAtIndex(3)->getTypeAsIndex(), 0);
    paragraph.setTabFromPosToPos(50.004, 60.0);
    EXPECT_DOUBLE_EQ(paragraph.getTabAtIndex(2)->getPosition(), 60.0);
    paragraph.setTabAtPosToType(75.0, kTXTabDecimal); // no tab there
    paragraph.deleteTab(50.0);
    EXPECT_EQ(positions(paragraph), (std::vector<double>{100.0, 200.0, 60.0}));
    paragraph.deleteTab(0u);
    EXPECT_EQ(positions(paragraph), (std::vector<double>{200.0, 60.0}));

    // The type cycles through the four kinds; a position never goes below 0.
    const int cycle[] = {1, 2, 3, 0};
    for (int expected : cycle) {
        paragraph.cycleTabType(0);
        EXPECT_EQ(paragraph.getTabAtIndex(0)->getTypeAsIndex(), expected);
    }
    paragraph.setTabToPos(1, -5.0);
    EXPECT_DOUBLE_EQ(paragraph.getTabAtIndex(1)->getPosition(), 0.0);
}

TEST_F(TXParagraphStyleTest, ATabStopsChannelsSitInAnUnsavedFolderOfIdentifier501)
{
    std::unique_ptr<TXTextLayout> layer = makeLayer(u"x");
    TXParagraphStyle& paragraph = *layer->getParagraphStyles()[0];
    paragraph.insertTab(36.0, kTXTabCenter);
    paragraph.insertTab(72.0);
    const TXTabStop& tab = *paragraph.getTabAtIndex(0);
    EXPECT_EQ(tab.getFolder().getID(), 501u);
    EXPECT_EQ(tab.getFolder().getFlags() & kQVChannelFlagNotSaved, kQVChannelFlagNotSaved);
    EXPECT_EQ(tab.getFolder().getParent(), &paragraph.getHeadingChannel());
    EXPECT_EQ(tab.getPositionChannel().getID(), 502u);
    EXPECT_EQ(tab.getTypeChannel().getID(), 503u);
    EXPECT_EQ(tab.getTypeAsIndex(), 1);
    EXPECT_EQ(paragraph.getTabAtIndex(1)->getTypeAsIndex(), 0);
    EXPECT_DOUBLE_EQ(tab.getPositionChannel().getMin(), 0.0);
    // Deleting a tab takes its folder out of the heading.
    const std::size_t before = paragraph.getHeadingChannel().getNumberOfChildren();
    paragraph.deleteTab(0u);
    EXPECT_EQ(paragraph.getHeadingChannel().getNumberOfChildren(), before - 1);
}

TEST_F(TXParagraphStyleTest, ACopyTakesTheSettingsAndTabsUnderTheNewLayer)
{
    std::unique_ptr<TXTextLayout> source = makeLayer(u"a");
    TXParagraphStyle& paragraph = *source->getParagraphStyles()[0];
    paragraph.setAlignment(4);
    paragraph.getLineSpacingChannel().setValue(kCMTimeZero, 2.5);
    paragraph.insertTab(10.0, kTXTabDecimal);
    std::unique_ptr<TXTextLayout> target = makeLayer(u"b");
    TXParagraphStyle copy(target.get(), paragraph);
    EXPECT_EQ(copy.getAlignment(), 4);
    EXPECT_DOUBLE_EQ(copy.getLineSpacingChannel().getValueAsDouble(kCMTimeZero), 2.5);
    ASSERT_EQ(copy.getTabs().size(), 1u);
    EXPECT_EQ(copy.getTabAtIndex(0)->getTypeAsIndex(), 3);
    EXPECT_EQ(copy.getHeadingChannel().getParent(), &paragraphFolder(*target));
    EXPECT_NE(copy.getHeadingChannel().getID(), paragraph.getHeadingChannel().getID());
    EXPECT_TRUE(copy.isDirty());
}

// Before its first layout a new paragraph has one line, two empty line
// records and one empty right-to-left run at offset 0, and is dirty; a copy
// has the lines, line ends, runs and width of its source's last layout and
// the left-to-right base direction.
TEST_F(TXParagraphStyleTest, ANewParagraphAndACopyBeforeTheirFirstLayout)
{
    std::unique_ptr<TXTextLayout> layer = makeLayer(u"a");
    TXParagraphStyle fresh(layer.get());
    EXPECT_TRUE(fresh.isDirty());
    EXPECT_EQ(fresh.getLineCount(), 1u);
    ASSERT_EQ(fresh.getLineMetrics().size(), 2u);
    for (const TXLineMetrics& m : fresh.getLineMetrics())
        EXPECT_EQ(m, TXLineMetrics{});
    EXPECT_EQ(fresh.getLineMetrics()[0].imageBounds.width, -1.0);
    ASSERT_EQ(fresh.getDirectionalRuns().size(), 1u);
    EXPECT_EQ(fresh.getDirectionalRuns()[0], (TXDirectionalRun{0, 0, false}));

    TXParagraphStyle source(layer.get());
    TXLineMetrics line;
    line.ascender = 30.0;
    line.descender = -8.0;
    source.setLineMetrics({line, line, line});
    source.setLineCount(3);
    source.setLineBreaks({4, 9, 12});
    source.clearDirectionalRuns();
    source.pushDirectionalRun(0, 4, true);
    source.pushDirectionalRun(4, 8, false);
    source.setWidth(120.5);
    source.setBaseDirection(1);
    std::unique_ptr<TXTextLayout> target = makeLayer(u"b");
    TXParagraphStyle copy(target.get(), source);
    EXPECT_EQ(copy.getLineCount(), 3u);
    EXPECT_EQ(copy.getLineMetrics(), source.getLineMetrics());
    EXPECT_EQ(copy.getLineBreaks(), (std::vector<std::uint64_t>{4, 9})) << "the ends of the lines before the last";
    EXPECT_EQ(copy.getDirectionalRuns(), source.getDirectionalRuns());
    EXPECT_DOUBLE_EQ(copy.getWidth(), 120.5);
    EXPECT_EQ(copy.getBaseDirection(), 0);
}

TEST_F(TXParagraphStyleTest, TheLayoutHashFollowsTheStylesOfTheRunsOverTheParagraph)
{
    std::unique_ptr<TXTextLayout> layer = makeLayer(u"abcdef");
    TXParagraphStyle& paragraph = *layer->getParagraphStyles()[0];
    const QVRenderParams params;
    std::map<std::uint32_t, KWHash128> styleHashes{{0, KWHash128{1, 2, 3, 4}}};
    paragraph.calcHashForStateAndSetDirty(params, layer.get(), styleHashes, true);
    const KWHash128 first = paragraph.getLayoutHash();

    // Unchanged state leaves the dirty flag alone.
    paragraph.dirty(false);
    paragraph.calcHashForStateAndSetDirty(params, layer.get(), styleHashes, true);
    EXPECT_EQ(paragraph.getLayoutHash(), first);
    EXPECT_FALSE(paragraph.isDirty());

    // A changed style hash dirties it when asked to, and only then.
    styleHashes[0] = KWHash128{5, 6, 7, 8};
    paragraph.calcHashForStateAndSetDirty(params, layer.get(), styleHashes, false);
    EXPECT_NE(paragraph.getLayoutHash(), first);
    EXPECT_FALSE(paragraph.isDirty());
    styleHashes[0] = KWHash128{9, 9, 9, 9};
    paragraph.calcHashForStateAndSetDirty(params, layer.get(), styleHashes, true);
    EXPECT_TRUE(paragraph.isDirty());

    // Line spacing is not part of it; alignment is.
    const KWHash128 before = paragraph.getLayoutHash();
    paragraph.getLineSpacingChannel().setValue(kCMTimeZero, 7.0);
    paragraph.calcHashForStateAndSetDirty(params, layer.get(), styleHashes, true);
    EXPECT_EQ(paragraph.getLayoutHash(), before);
    paragraph.setAlignment(2);
    paragraph.calcHashForStateAndSetDirty(params, layer.get(), styleHashes, true);
    EXPECT_NE(paragraph.getLayoutHash(), before);
}

TEST_F(TXParagraphStyleTest, TheLayoutHashEndsWhenRunsLeaveAGapInTheParagraph)
{
    // Runs that do not reach the paragraph's end: the lookup answers the
    // last run, which ends before the offset asked for.
    std::unique_ptr<TXTextLayout> layer = makeLayer(u"abcdefgh");
    const std::shared_ptr<TXTextStyle> style = layer->getStyleList().front();
    layer->getStyleRuns().front()->length = 3;
    TXParagraphStyle& paragraph = *layer->getParagraphStyles()[0];
    std::map<std::uint32_t, KWHash128> styleHashes;
    paragraph.calcHashForStateAndSetDirty(QVRenderParams(), layer.get(), styleHashes, true);
    // Every offset past the run adds the last run's hash once more.
    EXPECT_EQ(styleHashes.size(), 1u);
}

TEST_F(TXParagraphStyleTest, TheStaticAndStateHashesTakeTheTabStops)
{
    std::unique_ptr<TXTextLayout> layer = makeLayer(u"x");
    TXParagraphStyle& paragraph = *layer->getParagraphStyles()[0];
    KWHashWriteStream stream;
    std::list<QVObjectManipulator*> objects;
    const KWHash128 empty = paragraph.getStaticHash(stream, objects);
    paragraph.insertTab(12.0);
    const KWHash128 one = paragraph.getStaticHash(stream, objects);
    EXPECT_NE(one, empty);
    paragraph.setTabToType(0, kTXTabRight);
    EXPECT_NE(paragraph.getStaticHash(stream, objects), one);

    stream.reset();
    paragraph.calcHashForState(stream, QVRenderParams(), objects);
    const KWHash128 state = stream.getHash();
    stream.reset();
    paragraph.getLineSpacingChannel().setValue(kCMTimeZero, 1.0);
    paragraph.calcHashForState(stream, QVRenderParams(), objects);
    EXPECT_NE(stream.getHash(), state);
}

TEST_F(TXParagraphStyleTest, TheLayerEditsTheTabsOfEverySelectedParagraph)
{
    std::unique_ptr<TXTextLayout> layer = makeLayer(u"one\ntwo\nthree");
    const auto& paragraphs = layer->getParagraphStyles();
    ASSERT_EQ(paragraphs.size(), 3u);
    paragraphs[0]->insertTab(100.004);

    // Through the layer a tab within the tolerance counts as there; on the
    // paragraph itself a second one is added.
    layer->setSelection(0, 0);
    layer->insertTab(100.0);
    EXPECT_EQ(paragraphs[0]->getTabs().size(), 1u);
    paragraphs[0]->insertTab(100.0);
    EXPECT_EQ(paragraphs[0]->getTabs().size(), 2u);

    // A selection over the first two paragraphs: both get a tab at 72, the
    // third none.
    layer->setSelection(1, 5);
    layer->insertTab(72.0);
    EXPECT_TRUE(paragraphs[0]->containsTabAt(72.0));
    EXPECT_TRUE(paragraphs[1]->containsTabAt(72.0));
    EXPECT_FALSE(paragraphs[2]->containsTabAt(72.0));
    EXPECT_EQ(layer->getCurrentParagraphStyleIndex(), 0u);
    EXPECT_EQ(layer->getTabs().size(), 3u);

    // Cycling applies the current paragraph's next type to both.
    paragraphs[1]->setTabAtPosToType(72.0, kTXTabDecimal);
    layer->cycleTabType(2);
    EXPECT_EQ(paragraphs[0]->getTabAtIndex(2)->getTypeAsIndex(), 1);
    EXPECT_EQ(paragraphs[1]->getTabAtIndex(0)->getTypeAsIndex(), 1);

    layer->setTabToPos(2, 80.0);
    EXPECT_TRUE(paragraphs[1]->containsTabAt(80.0));
    layer->deleteTab(2u);
    EXPECT_FALSE(paragraphs[0]->containsTabAt(80.0));
    EXPECT_FALSE(paragraphs[1]->containsTabAt(80.0));

    // Past the last paragraph the last one is the current one.
    layer->setSelection(99, 99);
    EXPECT_EQ(layer->getCurrentParagraphStyleIndex(), 2u);
}

} // namespace txparagraphstyle_test

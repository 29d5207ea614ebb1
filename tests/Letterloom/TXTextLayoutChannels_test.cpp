// The text layer's channel tree, its value ranges, what a new layer holds
// and what a copy keeps.

#include "TextLayerFixture.h"

#include <Letterloom/TXChannelString.h>
#include <Letterloom/TXParagraphStyle.h>
#include <Letterloom/TXTextLayout.h>
#include <Letterloom/TXTextInput_Factory.h>
#include <Letterloom/TXTextLayout_Factory.h>
#include <Letterloom/TXTextStyle.h>
#include <Letterloom/TXTextStyleRun.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Behaviors/QVSimulationBehavior.h>
#include <Talvex/Channels/QVChanRotoshapeRefWithPicker.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/RenderEngine/QVRenderState.h>

#include <kernwell/KWRect.h>

#include <paramlink/QVChannel2D.h>
#include <paramlink/QVChannelAngle.h>
#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelColor.h>
#include <paramlink/QVCompoundChannel.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelImpl.h>
#include <paramlink/QVChannelInfo.h>
#include <paramlink/QVChannelPercent.h>
#include <paramlink/QVChannelPosition.h>
#include <paramlink/QVChannelPosition3D.h>
#include <paramlink/QVCurve.h>
#include <paramlink/QVKeyframe.h>

#include <gtest/gtest.h>

#include <Letterloom/TXChannelAlignment.h>

#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

namespace txtextlayoutchannels_test {

// The tests in this class build text layers, fetch channels from a layer's folders by numeric
// identifier and compare what they hold with literal tables. Layers sit in smart pointers local to
// a test, while the channel pointers taken from them are raw and stay usable only as long as the
// layer lives. The identifiers here are the contract: a channel that is renumbered, or moved to
// another folder or place in the order, shows up as a failing row.
class TXTextLayoutChannelsTest : public txtest::TextLayerFixture {
protected:
    // Static, so the lambdas with an empty capture list in the path shape test can call it without
    // a fixture object. It hands back the base class, and callers cast it to the class they need.
    static QVChannelBase* find(QVChannelFolder& folder, std::uint32_t id)
    {
        return folder.getChildWithID(id);
    }
};

// The classes the channel tree test tells apart. isKind gives the meaning of each value, so a new
// value needs a case there, or it falls through to false.
enum Kind { kAlignment, kFolder, kBool, kEnum, kPercent, kDouble, kAngle, k2D, kPosition, kPosition3D, kShapeRef, kColor, kString };

// Matches by dynamic_cast, whose pointer result turns into true or false. A cast also succeeds for
// derived classes, so a few cases must rule out a more special class as well. A null channel gives
// false, because each case starts with a cast that has to succeed.
bool isKind(QVChannelBase* channel, Kind kind)
{
    switch (kind) {
    case kAlignment: return dynamic_cast<TXChannelAlignment*>(channel);
    // A compound channel must not pass as a plain folder. Without the second cast a row that
    // wrongly says kFolder could still match it.
    case kFolder: return dynamic_cast<QVChannelFolder*>(channel) && !dynamic_cast<QVCompoundChannel*>(channel);
    case kBool: return dynamic_cast<QVChannelBool*>(channel);
    case kEnum: return dynamic_cast<QVChannelEnum*>(channel);
    case kPercent: return dynamic_cast<QVChannelPercent*>(channel);
    // Excluding percent keeps the two kinds apart: a percent channel answers to kPercent, and a
    // row that lists it as kDouble fails.
    case kDouble: return dynamic_cast<QVChannelDouble*>(channel) && !dynamic_cast<QVChannelPercent*>(channel);
    case kAngle: return dynamic_cast<QVChannelAngle*>(channel);
    // A position channel is left out here for the same reason, so rows 340 and 341 have to be
    // plain 2D channels while 342 and 343 have to be positions.
    case k2D: return dynamic_cast<QVChannel2D*>(channel) && !dynamic_cast<QVChannelPosition*>(channel);
    case kPosition: return dynamic_cast<QVChannelPosition*>(channel);
    case kPosition3D: return dynamic_cast<QVChannelPosition3D*>(channel);
    case kShapeRef: return dynamic_cast<QVChanRotoshapeRefWithPicker*>(channel);
    case kColor: return dynamic_cast<QVChannelColor*>(channel);
    case kString: return dynamic_cast<TXChannelString*>(channel);
    }
    // Reached only by a value outside the enumerators, since each case above returns.
    return false;
}

// Works in two passes. The first finds each row's channel through its parent and checks class and
// flags; the second compares the order of the object folder's children with the order of the
// table.
TEST_F(TXTextLayoutChannelsTest, TheChannelTreeInCreationOrder)
{
    std::unique_ptr<TXTextLayout> layer(TXTextLayout::create(KWString("Text"), 0));
    // Stops the test before the layer is dereferenced; an EXPECT would carry on with a null
    // pointer.
    ASSERT_NE(layer, nullptr);
    // Parent 0: the object folder; else the identifier of the sub-folder.
    struct Row {
        std::uint32_t id;
        std::uint32_t parent;
        Kind kind;
        std::uint64_t flags; // the bits the row asks for
    };
    // Rows with parent 0 must stay in creation order, because the expected order is built from
    // them. Rows inside a sub-folder are found by identifier alone, so their place is free: 365
    // belongs to folder 361 yet stands after 363 and 364.
    const Row rows[] = {
        {369, 0, kString, 0},          {366, 0, kPercent, 0},        {338, 0, kDouble, 0x2},
        {368, 0, kPercent, 0x2},       {351, 0, kBool, 0},           {360, 0, kEnum, 0},
        {352, 0, kBool, 0},            {314, 0, kEnum, 0},           {316, 0, kEnum, 0},
        {373, 0, kAlignment, 0},       {317, 0, kEnum, 0},            {318, 0, kEnum, 0},           {312, 0, kDouble, 0x8},
        {357, 0, kEnum, 0},            {375, 0, kEnum, 0},           {358, 0, kPosition3D, 0},
        {319, 0, kFolder, 0x1000},     {320, 319, kPercent, 0},      {321, 319, kPercent, 0},
        {322, 319, kBool, 0},          {323, 0, kDouble, 0},         {324, 0, kDouble, 0},
        {325, 0, kDouble, 0},          {326, 0, kDouble, 0},         {328, 0, kDouble, 0xA},
        {329, 0, kFolder, 0x1000},     {334, 329, kPosition3D, 0x28000002},
        {335, 329, kPosition3D, 0x28000002},                         {330, 329, kEnum, 0},
        {337, 329, kEnum, 0},          {340, 329, k2D, 0},           {341, 329, k2D, 0},
        {342, 329, kPosition, 0},      {343, 329, kPosition, 0},     {344, 329, kDouble, 0},
        {345, 329, kDouble, 0},        {346, 329, kAngle, 0},        {349, 329, kDouble, 0},
        {339, 329, kShapeRef, 0},      {348, 329, kBool, 0},         {331, 329, kPercent, 0},
        {347, 329, kBool, 0},          {332, 329, kBool, 0},         {333, 329, kBool, 0},
        {353, 329, kBool, 0},          {336, 0, kFolder, 0x801000A}, {354, 0, kFolder, 0x1000},
        {350, 0, kBool, 0x80},         {355, 0, kFolder, 0x1000},    {356, 355, kBool, 0},
        {359, 0, kDouble, 0x801000A},  {361, 0, kFolder, 0xA},       {362, 361, kDouble, 0xA},
        {363, 0, kBool, 0x41000A},     {364, 0, kBool, 0x41000A},    {365, 361, kDouble, 0xA},
        {367, 0, kDouble, 0x2},        {370, 0, kEnum, 0},           {376, 0, kDouble, 0x400000},
        {372, 0, kBool, 0},            {374, 0, kColor, 0},
    };
    QVChannelFolder& object = layer->getObjectFolder();
    for (const Row& row : rows) {
        // Starts at the object folder and moves to a sub-folder when the row names one. If that
        // identifier is missing or is no folder, the cast gives null and the assertion below names
        // the row.
        QVChannelFolder* parent = &object;
        if (row.parent)
            parent = dynamic_cast<QVChannelFolder*>(find(object, row.parent));
        ASSERT_NE(parent, nullptr) << row.id;
        QVChannelBase* channel = find(*parent, row.id);
        ASSERT_NE(channel, nullptr) << row.id;
        EXPECT_TRUE(isKind(channel, row.kind)) << row.id << " is a " << typeid(*channel).name();
        // The mask makes this a test for set bits, not for equality. A row with 0xA needs bits 0x8
        // and 0x2 and tolerates others, and a row with 0 passes with any flags, so 0 does not say
        // that a channel has none.
        EXPECT_EQ(channel->getFlags() & row.flags, row.flags) << row.id;
    }
    // The layer's own channels come in the tree's order.
    std::vector<std::uint32_t> order;
    // Children with identifiers outside 312 to 376 are skipped, so other channels in the object
    // folder do not disturb the comparison. A new channel inside that range has to get a row, or
    // the two lists differ.
    for (QVChannelBase* child : object.getChildren())
        if (child->getID() >= 312 && child->getID() <= 376)
            order.push_back(child->getID());
    std::vector<std::uint32_t> expected;
    for (const Row& row : rows)
        if (row.parent == 0)
            expected.push_back(row.id);
    // Comparing whole lists catches a missing, an added and a moved channel alike, which the
    // lookups by identifier above cannot do for the last two.
    EXPECT_EQ(order, expected);
}

// Reads the state straight after creation, before any text is set or any layout is run. Other
// tests build on these numbers, such as the wave amplitude of 100 that a reset of the path folder
// must bring back.
TEST_F(TXTextLayoutChannelsTest, ANewLayerHoldsOneStyleOneRunOneParagraphAndItsDefaults)
{
    std::unique_ptr<TXTextLayout> layer(TXTextLayout::create(KWString("Text"), 0));
    ASSERT_NE(layer, nullptr);
    QVChannelFolder& object = layer->getObjectFolder();
    // Reads one channel at time zero, from the object folder or from the sub-folder given as
    // parent. Switches and pop-ups come back as doubles too, so 1.0 for channel 322 means that the
    // switch is on.
    auto value = [&](std::uint32_t id, std::uint32_t parent = 0) {
        QVChannelFolder* folder = parent ? dynamic_cast<QVChannelFolder*>(find(object, parent)) : &object;
        return dynamic_cast<QVChannel*>(find(*folder, id))->getValueAsDouble(kCMTimeZero);
    };
    EXPECT_EQ(value(367), 5.0);
    EXPECT_EQ(value(314), 0.0);
    EXPECT_EQ(value(316), 0.0);
    EXPECT_EQ(value(330, 329), 0.0);
    EXPECT_EQ(value(376), 1.0);
    EXPECT_EQ(value(366), 1.0);
    EXPECT_EQ(value(321, 319), 1.0);
    EXPECT_EQ(value(322, 319), 1.0);
    EXPECT_EQ(value(344, 329), 100.0);
    EXPECT_EQ(value(345, 329), 1.0);
    auto* radius = dynamic_cast<QVChannel2D*>(find(*dynamic_cast<QVChannelFolder*>(find(object, 329)), 340));
    auto* size = dynamic_cast<QVChannel2D*>(find(*dynamic_cast<QVChannelFolder*>(find(object, 329)), 341));
    auto* end = dynamic_cast<QVChannel2D*>(find(*dynamic_cast<QVChannelFolder*>(find(object, 329)), 343));
    // The two components of a 2D channel are channels of their own and are read one by one.
    EXPECT_EQ(radius->getX().getValueAsDouble(kCMTimeZero), 200.0);
    EXPECT_EQ(radius->getY().getValueAsDouble(kCMTimeZero), 200.0);
    EXPECT_EQ(size->getX().getValueAsDouble(kCMTimeZero), 400.0);
    EXPECT_EQ(end->getX().getValueAsDouble(kCMTimeZero), 400.0);
    EXPECT_EQ(end->getY().getValueAsDouble(kCMTimeZero), 0.0);
    auto* background = dynamic_cast<QVChannelColor*>(find(object, 374));
    for (QVChannelDouble* c : {&background->getRed(), &background->getGreen(), &background->getBlue()})
        EXPECT_EQ(c->getValueAsDouble(kCMTimeZero), 0.0);
    // Together with the three zeros above, this makes the default background opaque black.
    EXPECT_EQ(background->getAlpha().getValueAsDouble(kCMTimeZero), 1.0);

    EXPECT_EQ(layer->getStyleList().size(), 1u);
    // An assertion, because the lines below index the first run. The run covers no characters
    // while the string is empty, but it exists and already points at the one style in the list.
    ASSERT_EQ(layer->getStyleRuns().size(), 1u);
    EXPECT_EQ(layer->getStyleRuns()[0]->style, layer->getStyleList()[0]);
    EXPECT_EQ(layer->getStyleRuns()[0]->start, 0u);
    EXPECT_EQ(layer->getStyleRuns()[0]->length, 0u);
    // The style points back at the layer that holds it. The copy test checks the same link, where
    // a copied style must name the copy and not its source.
    EXPECT_EQ(layer->getStyleList()[0]->getTextLayer(), layer.get());
    EXPECT_EQ(layer->getStyleList()[0]->getFontName(), KWString("Helvetica"));
    ASSERT_EQ(layer->getStyles().size(), 1u) << "the style is the scene node's too";
    // Both lists must hold the very same object, hence the comparison of raw pointers. Two equal
    // but separate styles would fail here.
    EXPECT_EQ(layer->getStyles()[0].get(), layer->getStyleList()[0].get());
    ASSERT_EQ(layer->getParagraphStyles().size(), 1u);
    EXPECT_EQ(layer->getParagraphStyles()[0]->getLength(), 0u);
    EXPECT_TRUE(layer->getString().empty());
    // Creation leaves the layout still to be computed, so a caller that needs glyphs has to run a
    // layout first.
    EXPECT_TRUE(layer->isLayoutDirty());
    // Margins and the two view switches keep one value over time.
    for (std::uint32_t id : {323u, 324u, 325u, 326u, 363u, 364u})
        EXPECT_FALSE(dynamic_cast<QVChannel*>(find(object, id))->isKeyframable()) << id;
}

TEST_F(TXTextLayoutChannelsTest, TheStringAndAlignmentNameTheirInspectorControllers)
{
    std::unique_ptr<TXTextLayout> layer(TXTextLayout::create(KWString("Text"), 0));
    ASSERT_NE(layer, nullptr);
    struct Case {
        const char* what;
        // Points into the layer's own channels, so the table is valid only while the layer lives.
        const QVChannelBase* channel;
        const char* parameter;
        const char* label;
    };
    // Names are matched letter for letter. The expected text is "TXAligmentController" as spelled
    // here, next to "TXVerticalAlignmentController" for the vertical part, so a change of spelling
    // on one side alone fails the case.
    const Case cases[] = {
        {"string", &layer->getStringChannel(), "TXTextViewController", ""},
        {"alignment", &layer->getAlignmentCompound(), "TXAligmentController", "QVYtChanLabelCltr"},
        {"vertical alignment", &layer->getAlignmentCompound().getVerticalAlignment(), "TXVerticalAlignmentController", ""},
        {"horizontal alignment", &layer->getAlignmentCompound().getHorizontalAlignment(), "", ""},
        {"line alignment", &layer->getAlignmentChannel(), "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.channel->getParameterCtlrClassName(), c.parameter);
        EXPECT_EQ(c.channel->getLabelCtlrClassName(), c.label);
    }
}

// Writes a value to a channel and reads it back. A value outside the hard range must come back as
// the nearest limit, and one inside must come back unchanged.
TEST_F(TXTextLayoutChannelsTest, ValueRangesHoldTheirLimits)
{
    std::unique_ptr<TXTextLayout> layer(TXTextLayout::create(KWString("Text"), 0));
    QVChannelFolder& object = layer->getObjectFolder();
    auto& path = *dynamic_cast<QVChannelFolder*>(find(object, 329));
    struct Case {
        QVChannel* channel;
        double set, expected;
    };
    auto* damping = dynamic_cast<QVChannel*>(find(path, 349));
    auto* tracking = dynamic_cast<QVChannel*>(find(object, 368));
    // Each channel is tried above, below and inside its range. For damping, 25 becomes 20, -25
    // becomes -20 and 12.5 stays, so neither a missing limit nor a value stuck at a limit would
    // pass.
    const Case cases[] = {
        {damping, 25.0, 20.0}, {damping, -25.0, -20.0}, {damping, 12.5, 12.5},
        {tracking, 1200.0, 1000.0}, {tracking, -1200.0, -1000.0}, {tracking, 3.5, 3.5},
    };
    // The cases write to the same channel at the same time one after another, so each write
    // replaces the last and must be read before the next.
    for (const Case& c : cases) {
        c.channel->setValueAndIgnoreRecordOption(kCMTimeZero, c.set);
        EXPECT_EQ(c.channel->getValueAsDouble(kCMTimeZero), c.expected) << c.channel->getID() << " " << c.set;
    }
    // The two tracking channels coexist, both hidden.
    EXPECT_TRUE(find(object, 338)->testFlag(0x2));
    EXPECT_TRUE(find(object, 368)->testFlag(0x2));
    // Two different objects are needed: 368 is limited to the range tested above, while 338 is
    // unlimited in practice, as the table of limits in the next test shows.
    EXPECT_NE(find(object, 338), find(object, 368));
}

// Every value range and slider a layer's channels share: the hard limits of
// their value records and the five numbers and suffix of their sliders.
TEST_F(TXTextLayoutChannelsTest, EveryChannelRecordHoldsItsLimitsAndSliderNumbers)
{
    std::unique_ptr<TXTextLayout> layer(TXTextLayout::create(KWString("Text"), 0));
    QVChannelFolder& object = layer->getObjectFolder();
    auto& path = *dynamic_cast<QVChannelFolder*>(find(object, 329));
    // The widest ranges are written as plus and minus the largest value, because
    // numeric_limits::min would be the smallest positive number instead.
    constexpr double kDouble = std::numeric_limits<double>::max();
    // Widening the largest float to double is exact, so the margins' limits can be compared with
    // plain equality.
    constexpr double kFloat = static_cast<double>(std::numeric_limits<float>::max());
    // Slider numbers are separate from the hard limits. Tracking accepts -1000 to 1000, but its
    // slider runs from -1 to 1 with a scale of 100 and the suffix %, which makes the slider's ends
    // -100 and 100 percent.
    struct Slider {
        double min, max, coarse, fine, scale;
        const char* suffix;
    };
    struct Case {
        const char* what;
        QVChannelFolder* folder;
        std::uint32_t id;
        bool firstComponent; // a 2D channel: its X carries the records
        double min, max;
        // Left empty, the slider is simply not looked at. It does not claim that the channel has
        // no slider.
        std::optional<Slider> slider;
    };
    const Case cases[] = {
        {"old tracking", &object, 338, false, -kDouble, kDouble, Slider{-100, 100, 1, 0.01, 1, ""}},
        {"tracking", &object, 368, false, -1000, 1000, Slider{-1, 1, 0.01, 0.0001, 100, "%"}},
        {"line spacing", &object, 312, false, -kDouble, kDouble, Slider{-100, 100, 1, 0.01, 1, ""}},
        {"left margin", &object, 323, false, -kFloat, kFloat, std::nullopt},
        {"right margin", &object, 324, false, -kFloat, kFloat, std::nullopt},
        {"top margin", &object, 325, false, -kFloat, kFloat, std::nullopt},
        {"bottom margin", &object, 326, false, -kFloat, kFloat, std::nullopt},
        {"path offset", &path, 331, false, -kFloat, kFloat, Slider{-1, 1, 0.01, 0.0001, 100, "%"}},
        {"circle radius", &path, 340, true, -kDouble, kDouble, Slider{0, 400, 1, 0.01, 1, ""}},
        {"rectangle size", &path, 341, true, -kDouble, kDouble, Slider{0, 800, 1, 0.01, 1, ""}},
        {"wave amplitude", &path, 344, false, -kDouble, kDouble, Slider{0, 500, 1, 0.01, 1, ""}},
        {"wave frequency", &path, 345, false, -kDouble, kDouble, Slider{0, 10, 1, 0.01, 1, ""}},
        {"wave damping", &path, 349, false, -20, 20, Slider{-20, 20, 1, 0.01, 1, ""}},
        {"show scroll bars", &object, 363, false, 0, 1, std::nullopt},
        {"show rulers", &object, 364, false, 0, 1, std::nullopt},
        {"format version", &object, 367, false, -kDouble, kDouble, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QVChannelBase* found = find(*c.folder, c.id);
        ASSERT_NE(found, nullptr);
        // The two casts fail differently. The reference cast throws std::bad_cast if a row marked
        // as 2D is something else, while the pointer cast gives null, which the next line reports.
        QVChannel* channel = c.firstComponent ? &dynamic_cast<QVChannel2D&>(*found).getX() : dynamic_cast<QVChannel*>(found);
        ASSERT_NE(channel, nullptr);
        ASSERT_NE(channel->getImpl(), nullptr);
        // The limits are read twice, from the shared record and then from the channel itself, so a
        // channel that narrows or replaces its record's range is noticed as well.
        EXPECT_EQ(channel->getImpl()->getHardMin(), c.min);
        EXPECT_EQ(channel->getImpl()->getHardMax(), c.max);
        EXPECT_EQ(channel->getMin(), c.min);
        EXPECT_EQ(channel->getMax(), c.max);
        // Leaves before the slider is dereferenced, since reading an empty optional is undefined.
        if (!c.slider) {
            continue;
        }
        const QVChannelInfo* info = channel->getInfo();
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->getSliderMin(), c.slider->min);
        EXPECT_EQ(info->getSliderMax(), c.slider->max);
        EXPECT_EQ(info->getCoarseStep(), c.slider->coarse);
        EXPECT_EQ(info->getFineStep(), c.slider->fine);
        EXPECT_EQ(info->getDisplayScale(), c.slider->scale);
        EXPECT_EQ(info->getUnitSuffix(), KWString(c.slider->suffix));
    }
}

// Every channel is named by the localised text of its key, every pop-up
// lists the localised items of its list key; three bookkeeping channels
// carry plain names.
TEST_F(TXTextLayoutChannelsTest, EveryChannelIsNamedByItsKeyAndEveryPopUpListsItsItems)
{
    std::unique_ptr<TXTextLayout> layer(TXTextLayout::create(KWString("Text"), 0));
    ASSERT_NE(layer, nullptr);
    QVChannelFolder& object = layer->getObjectFolder();
    struct Row {
        std::uint32_t parent; // 0: the object folder
        std::uint32_t id;
        const char* key;
        const char* items; // a pop-up's item list key
        bool localised;
    };
    // Keys are not unique: 338 and 368 share one, and so do 373 and 317. A channel can therefore
    // be told by its identifier but not by its name.
    const Row rows[] = {
        {0, 369, "Text Layout String", nullptr, true},
        {0, 366, "Text Face Opacity", nullptr, true},
        {0, 338, "Text Layout Tracking", nullptr, true},
        {0, 368, "Text Layout Tracking", nullptr, true},
        {0, 351, "Text Layout Flatten", nullptr, true},
        {0, 360, "Text Layout Render Space", "Text Layout Render Space Enum", true},
        {0, 352, "Text Layout Face Camera", nullptr, true},
        {0, 314, "Text Layout Method", "Text Layout Method Enum", true},
        {0, 316, "Text Layout Direction", "Text Layout Direction Enum", true},
        {0, 373, "Text Layout Alignment", nullptr, true},
        {0, 317, "Text Layout Alignment", "Text Layout Alignment Enum", true},
        {0, 318, "Text Layout Justification", "Text Layout Justification Enum", true},
        {0, 312, "Text Layout Line Spacing", nullptr, true},
        {0, 357, "Text Layout Anchor Point", "Text Layout Anchor Point Enum", true},
        {0, 375, "Text Layout Anchor Position", "Text Layout Anchor Position Enum", true},
        {0, 358, "Text Layout Anchor Point Position", nullptr, true},
        {0, 319, "Text Layout Type On", nullptr, true},
        {319, 320, "Text Layout Type On Start", nullptr, true},
        {319, 321, "Text Layout Type On End", nullptr, true},
        {319, 322, "Text Layout Type On Fade In", nullptr, true},
        {0, 323, "Text Layout Left Margin", nullptr, true},
        {0, 324, "Text Layout Right Margin", nullptr, true},
        {0, 325, "Text Layout Top Margin", nullptr, true},
        {0, 326, "Text Layout Bottom Margin", nullptr, true},
        {0, 328, "Text Layout Sequence", nullptr, true},
        {0, 329, "Text Layout Path Heading", nullptr, true},
        {329, 334, "Text Layout Line Path", nullptr, true},
        {329, 335, "Text Layout Loop Path", nullptr, true},
        {329, 330, "Text Layout Path Shape", "Text Layout Path Shape Enum", true},
        {329, 337, "Text Layout Path Type", "Text Layout Path Type Enum", true},
        {329, 340, "Motion Path Behavior Circle Radius", nullptr, true},
        {329, 341, "Motion Path Behavior Rect Size", nullptr, true},
        {329, 342, "Motion Path Behavior Wave Start Point", nullptr, true},
        {329, 343, "Motion Path Behavior Wave End Point", nullptr, true},
        {329, 344, "Motion Path Behavior Wave Amplitude", nullptr, true},
        {329, 345, "Motion Path Behavior Wave Frequency", nullptr, true},
        {329, 346, "Motion Path Behavior Wave Phase", nullptr, true},
        {329, 349, "Motion Path Behavior Wave Damping", nullptr, true},
        {329, 339, "Emitter Geometry Node Ref", nullptr, true},
        {329, 348, "Text Layout Path Align To Shape", nullptr, true},
        {329, 331, "Text Layout Path Offset", nullptr, true},
        {329, 347, "Text Layout Path Wrap Around", nullptr, true},
        {329, 332, "Text Layout Path Inside Path", nullptr, true},
        {329, 333, "Text Layout Path Align To Path", nullptr, true},
        {329, 353, "Align To Text", nullptr, false},
        {0, 336, "Text Object Folder", nullptr, false},
        {0, 354, "Text Paragraph Style Folder", nullptr, true},
        {0, 350, "Text Layout Is RLT Editable", nullptr, true},
        {0, 355, "Text Layout Scale Heading", nullptr, true},
        {355, 356, "Text Layout Scale Affects Layout", nullptr, true},
        {0, 359, "Text Layout Credit Scroll Line Spacing", nullptr, true},
        {0, 361, "Text Layout Pan Heading", nullptr, true},
        {361, 362, "Text Layout Pan Position", nullptr, true},
        {0, 363, "Text Layout Show Scroll Bars", nullptr, true},
        {0, 364, "Text Layout Show Rulers", nullptr, true},
        {361, 365, "Text Layout Ticker Position", nullptr, true},
        {0, 367, "Hidden Channel", nullptr, false},
        {0, 370, "Text Layout Scale To Margins", "Text Layout Scale To Margins Enum", true},
        {0, 376, "Text Layout Margin Scale", nullptr, true},
        {0, 372, "Text Layout Crop To Margins", nullptr, true},
        {0, 374, "Text Background Color", nullptr, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.key);
        // The parent comes first in these rows, unlike the table of the tree test, where the
        // identifier leads. Both are plain integers, so swapped values compile and show up only as
        // a failed lookup.
        QVChannelFolder* parent = row.parent ? dynamic_cast<QVChannelFolder*>(find(object, row.parent)) : &object;
        ASSERT_NE(parent, nullptr);
        QVChannelBase* channel = find(*parent, row.id);
        ASSERT_NE(channel, nullptr) << row.id;
        // The expected name goes through the same lookup as the key, so the test does not depend
        // on the language it runs in. The rows marked false, 353, 336 and 367, must carry the bare
        // text.
        EXPECT_EQ(channel->getName(), row.localised ? QVLocalizedString(row.key) : KWString(row.key)) << row.id;
        // Rows without a list key skip the pop-up check. Where there is one, all items are
        // compared at once, as the single localised text of that key.
        if (row.items) {
            auto* popUp = dynamic_cast<QVChannelEnum*>(channel);
            ASSERT_NE(popUp, nullptr) << row.id;
            EXPECT_EQ(popUp->getStrings(), QVLocalizedString(row.items)) << row.id;
        }
    }
    // The layout method's items stand in the order of its values: 1
    // paragraph, 3 scroll, 4 crawl.
    auto* method = dynamic_cast<QVChannelEnum*>(find(object, 314));
    ASSERT_NE(method, nullptr);
    // The values start at 0, so five items are what it takes to reach the highest one, 4.
    EXPECT_EQ(method->getStringList().size(), 5u);
}

// The values every value record hands its channels: the default, the
// option word and the flag, for the fourteen records of a layer.
TEST_F(TXTextLayoutChannelsTest, EveryValueRecordHoldsItsDefaultAndWord)
{
    std::unique_ptr<TXTextLayout> layer(TXTextLayout::create(KWString("Text"), 0));
    ASSERT_NE(layer, nullptr);
    QVChannelFolder& object = layer->getObjectFolder();
    auto& path = *dynamic_cast<QVChannelFolder*>(find(object, 329));
    struct Case {
        const char* what;
        QVChannelFolder* folder;
        std::uint32_t id;
        bool firstComponent; // a 2D channel: its X carries the record
        double value;
        std::uint32_t word;
    };
    // The word is 1 or 0 and does not follow from the default: the wave damping has default 0 and
    // word 1, the scroll bar switch has default 1 and word 0.
    const Case cases[] = {
        {"circle radius", &path, 340, true, 200, 1},  {"rectangle size", &path, 341, true, 400, 1},
        {"wave amplitude", &path, 344, false, 100, 1}, {"wave frequency", &path, 345, false, 1, 1},
        {"wave damping", &path, 349, false, 0, 1},     {"format version", &object, 367, false, 5, 0},
        {"tracking", &object, 368, false, 0, 1},       {"left margin", &object, 323, false, 0, 0},
        {"right margin", &object, 324, false, 0, 0},   {"top margin", &object, 325, false, 0, 0},
        {"bottom margin", &object, 326, false, 0, 0},  {"path offset", &path, 331, false, 0, 1},
        {"show scroll bars", &object, 363, false, 1, 0}, {"show rulers", &object, 364, false, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QVChannelBase* found = find(*c.folder, c.id);
        ASSERT_NE(found, nullptr);
        QVChannel* channel =
            c.firstComponent ? &dynamic_cast<QVChannel2D&>(*found).getX() : dynamic_cast<QVChannel*>(found);
        ASSERT_NE(channel, nullptr);
        const QVChannelImpl* impl = channel->getImpl();
        ASSERT_NE(impl, nullptr);
        EXPECT_EQ(impl->getDefaultValue(), c.value);
        EXPECT_EQ(impl->getOptions(), c.word);
        EXPECT_TRUE(impl->getFlag());
        // The default is held in two places, in the record and in the curve prototype inside it.
        // Both have to change together, or this line fails.
        EXPECT_EQ(impl->getCurvePrototype().getDefaultValue(), c.value);
    }
    // Every layer shares the records.
    std::unique_ptr<TXTextLayout> other(TXTextLayout::create(KWString("Other"), 0));
    auto* mine = dynamic_cast<QVChannel*>(find(object, 323));
    auto* theirs = dynamic_cast<QVChannel*>(find(other->getObjectFolder(), 323));
    ASSERT_NE(mine, nullptr);
    ASSERT_NE(theirs, nullptr);
    // Compares addresses, so equal but separate records would not do. As the record is one object
    // for both layers, a change made to it for one layer would reach the other too. The left
    // margin stands as the sample.
    EXPECT_EQ(mine->getImpl(), theirs->getImpl());
}

// The root channel and the element's opacity carry their flags from the
// start; the line and loop paths' components are continuous, and copying a
// layout makes them continuous again.
TEST_F(TXTextLayoutChannelsTest, TheRootAndOpacityCarryTheirFlagsAndThePathsStayContinuous)
{
    std::unique_ptr<TXTextLayout> layer(TXTextLayout::create(KWString("Text"), 0));
    EXPECT_TRUE(layer->getRootChannel()->testFlag(0x2000000));
    EXPECT_TRUE(layer->getOpacityChannel().testFlag(0x800));
    auto& path = *dynamic_cast<QVChannelFolder*>(find(layer->getObjectFolder(), 329));
    // These raw pointers are used again after copyLayout, so the test depends on the copy changing
    // the channels in place. If it replaced them with new ones, the pointers would dangle.
    std::vector<QVChannelDouble*> components;
    for (std::uint32_t id : {334u, 335u}) {
        auto* curve = dynamic_cast<QVChannelPosition3D*>(find(path, id));
        ASSERT_NE(curve, nullptr) << id;
        // Adds three components per path, six in all for the line and the loop.
        components.insert(components.end(), {&curve->getX(), &curve->getY(), &curve->getZ()});
    }
    for (QVChannelDouble* c : components) {
        EXPECT_FALSE(c->isDiscrete()) << c->getName().toUTF8();
        // Puts each component in the wrong state on purpose. Without this the check after the copy
        // would pass even if copyLayout did nothing.
        c->setDiscrete(true);
    }
    std::unique_ptr<TXTextLayout> source(TXTextLayout::create(KWString("Source"), 0));
    layer->copyLayout(*source);
    for (QVChannelDouble* c : components) {
        EXPECT_FALSE(c->isDiscrete()) << c->getName().toUTF8() << " after a copy of the layout";
    }
}

TEST_F(TXTextLayoutChannelsTest, TheBuiltInBehaviourTakesItsIdentifierFromTheDownwardCounter)
{
    // Counts the behaviours whose factory has the built-in class identifier. A behaviour without a
    // factory is passed over, not dereferenced.
    auto countOwn = [](TXTextLayout& layer) {
        int count = 0;
        for (QVBehavior* behavior : layer.getBehaviors())
            if (behavior->getFactory() && behavior->getFactory()->getClassID() == TXTextLayout::kMotionToForcesBehaviorID)
                ++count;
        return count;
    };
    // The text framework registers its factory: every new layer has one.
    auto layer = std::make_unique<TXTextLayout>(TXTextLayout_Factory::_instance, KWString("Own"), 0);
    // Read after the layer is built, so it is the counter's value once the behaviour has taken its
    // own. With a counter at 1000 the behaviour gets 1000, the counter drops to 999, and the check
    // below expects 999 + 1. Building another layer before this line would break that sum.
    const std::uint32_t next = QVSimulationBehavior::_MTF_IDGenerator.load();
    ASSERT_EQ(countOwn(*layer), 1);
    for (QVBehavior* behavior : layer->getBehaviors())
        if (behavior->getFactory()->getClassID() == TXTextLayout::kMotionToForcesBehaviorID) {
            EXPECT_NE(dynamic_cast<QVSimulationBehavior*>(behavior), nullptr);
            EXPECT_EQ(behavior->getInstanceID(), next + 1) << "the current value, then one down";
        }
    // Destroys the layer now, so that it does not outlive the registration of its behaviour's
    // factory, which is taken away below.
    layer.reset();

    // Without its factory a layer carries no such behaviour.
    QVFactory* factory = QVFactories::getInstance().findFactory(TXTextLayout::kMotionToForcesBehaviorID);
    // Must come before the removal: if it fails, the test ends here with the registry untouched.
    ASSERT_NE(factory, nullptr);
    // The registry is shared beyond this test, so the factory has to be put back at the end.
    // Otherwise layers built by later tests in the same run would lack the behaviour.
    QVFactories::getInstance().removeFactory(factory);
    auto plain = std::make_unique<TXTextLayout>(TXTextLayout_Factory::_instance, KWString("Plain"), 0);
    // An EXPECT on purpose of flow: a failure is recorded but execution goes on to the line that
    // adds the factory again. An ASSERT would return and leave it out.
    EXPECT_EQ(countOwn(*plain), 0);
    plain.reset();
    QVFactories::getInstance().addFactory(factory);
}

// A copy must equal its source in identifiers and text but own its styles. The checks go from the
// channel identifiers over the text to the links between runs, styles and layer.
TEST_F(TXTextLayoutChannelsTest, ACopyKeepsTheIdentifiersAndTheTextAndHasStylesOfItsOwn)
{
    std::unique_ptr<TXTextInput> layer(TXTextInput::create(KWString("Text"), 0));
    layer->setText(kCMTimeZero, KWString("one\ntwo"));
    std::unique_ptr<TXTextInput> same(
        dynamic_cast<TXTextInput*>(TXTextInput_Factory::_instance->createCopy(layer.get(), 0)));
    ASSERT_NE(same, nullptr);
    std::vector<std::uint32_t> ids, copied;
    for (QVChannelBase* child : layer->getObjectFolder().getChildren())
        ids.push_back(child->getID());
    for (QVChannelBase* child : same->getObjectFolder().getChildren())
        copied.push_back(child->getID());
    // Compares the identifiers of the object folder's direct children in order; the contents of
    // the sub-folders are not part of this check.
    EXPECT_EQ(copied, ids);
    EXPECT_EQ(same->getString(), KWString("one\ntwo"));
    ASSERT_EQ(same->getParagraphStyles().size(), 2u);
    ASSERT_EQ(same->getStyleRuns().size(), 1u);
    // The single run spans the text: three letters, the line break and three letters make 7.
    EXPECT_EQ(same->getStyleRuns()[0]->length, 7u);
    ASSERT_EQ(same->getStyleList().size(), 1u);
    EXPECT_NE(same->getStyleList()[0], layer->getStyleList()[0]) << "a copy's styles are its own";
    // The copied run must point into the copy's own list. A run still tied to the source's style
    // would let a change in one layer show in the other.
    EXPECT_EQ(same->getStyleRuns()[0]->style, same->getStyleList()[0]);
    EXPECT_EQ(same->getStyleList()[0]->getTextLayer(), same.get());

    // Two layers from the factory do not share their style's identifier.
    std::unique_ptr<TXTextInput> other(TXTextInput::create(KWString("Other"), 0));
    // The opposite of copying: layers made separately get styles with different identifiers.
    EXPECT_NE(other->getStyleList()[0]->getInstanceID(), layer->getStyleList()[0]->getInstanceID());
}

} // namespace txtextlayoutchannels_test

namespace txtextlayoutchannels_test {

TEST_F(TXTextLayoutChannelsTest, ACopyTakesTheSourcesLineBreaksCaretScrollRequestAndMeasuredGlyphs)
{
    std::unique_ptr<TXTextInput> source(TXTextInput::create(KWString("Source"), 0));
    source->setText(kCMTimeZero, KWString("one\ntwo\nthree"));
    // Layout comes before the glyph positions are recomputed, so that there are glyphs to measure.
    source->doLayout(QVRenderState(kCMTimeZero));
    QVRenderParams params;
    source->recomputeGlyphPositions(params);
    // Guards the comparisons further down: two empty lists would be equal and prove nothing about
    // the copy.
    ASSERT_FALSE(source->getReferenceGlyphPositions().empty());
    // The scale a search for both margins found (a layout without one
    // sets it back to 1).
    dynamic_cast<QVChannel*>(find(source->getObjectFolder(), TXTextLayout::kMarginScaleID))
        ->setValueAndIgnoreRecordOption(kCMTimeZero, 0.625);
    source->setMarkedText(true);
    source->setPendingScrollTarget(5, false);
    source->setSrcObjectStringResponseString(KWString("answer"));

    std::unique_ptr<TXTextInput> copy(
        dynamic_cast<TXTextInput*>(TXTextInput_Factory::_instance->createCopy(source.get(), 0)));
    ASSERT_NE(copy, nullptr);
    // The breaks are the offsets at which lines start. In "one\ntwo\nthree" the line breaks are
    // characters 3 and 7, so the second and third lines start at 4 and 8.
    EXPECT_EQ(copy->getSoftLineBreaks(), (std::vector<std::uint64_t>{4, 8}));
    EXPECT_EQ(dynamic_cast<QVChannel*>(find(copy->getObjectFolder(), TXTextLayout::kMarginScaleID))
                  ->getValueAsDouble(kCMTimeZero),
              0.625);
    EXPECT_TRUE(copy->isMarkedText());
    EXPECT_EQ(copy->isCursorAtStart(), source->isCursorAtStart());
    EXPECT_EQ(copy->isCaretAtRunEdge(), source->isCaretAtRunEdge());
    // Offset and flag are the two arguments given to setPendingScrollTarget above, and both have
    // to arrive.
    EXPECT_EQ(copy->getPendingScrollCharOffset(), 5u);
    EXPECT_FALSE(copy->getPendingScrollFlag());
    EXPECT_EQ(copy->getSrcObjectStringResponseString(), KWString("answer"));
    EXPECT_EQ(copy->getReferenceGlyphPositions(), source->getReferenceGlyphPositions());
    EXPECT_EQ(copy->getReferenceImageOffsets(), source->getReferenceImageOffsets());
    EXPECT_EQ(copy->getReferenceCenterY(), source->getReferenceCenterY());
    // The measured positions are carried over but the glyph groups are not, so the copy starts
    // without any.
    EXPECT_TRUE(copy->getGlyphGroups().empty());
}

TEST_F(TXTextLayoutChannelsTest, TheStringChannelSetsThroughItsEditableOwner)
{
    std::unique_ptr<TXTextInput> layer(TXTextInput::create(KWString("Text"), 0));
    // The last argument chooses the route. With true the text goes through the owning layer, which
    // turns both the carriage return and the line feed into a line break. The result has 4
    // characters, three paragraphs with an empty one in the middle, and the cursor after the last
    // character.
    layer->getStringChannel().setString(KWString("a\r\nb"), false, true);
    EXPECT_EQ(layer->getString(), KWString("a\n\nb")) << "the layer's own text rule applied";
    EXPECT_EQ(layer->getParagraphStyles().size(), 3u);
    EXPECT_EQ(layer->getCursor(), 4u);
    // With false the owner's rule is bypassed and the carriage return stays in the stored string.
    layer->getStringChannel().setString(KWString("a\r\nb"), false, false);
    EXPECT_EQ(layer->getString(), KWString("a\r\nb")) << "stored as given";
    // A channel no editable layer owns ignores the through-owner form.
    std::unique_ptr<TXTextLayout> plain(TXTextLayout::create(KWString("Plain"), 0));
    plain->getStringChannel().setString(KWString("x"), false, true);
    // The layer here is a plain TXTextLayout, not a TXTextInput, so the call leaves its string
    // empty.
    EXPECT_TRUE(plain->getString().empty());
}

TEST_F(TXTextLayoutChannelsTest, AssigningALayerCopiesItsContent)
{
    std::unique_ptr<TXTextInput> source(TXTextInput::create(KWString("Source"), 0));
    source->setText(kCMTimeZero, KWString("one\ntwo\nthree"));
    // Kerning, margin and selection are set on the source because a new target would not match
    // them by itself: its right margin starts at 0, for one, and 321 can only come from the
    // assignment.
    source->setKerningAtCharOffset(1.25, 2);
    source->getRightMarginChannel().setValueAndIgnoreRecordOption(kCMTimeZero, 321.0);
    source->setSelection(1, 3);
    std::unique_ptr<TXTextInput> target(TXTextInput::create(KWString("Target"), 0));
    *static_cast<QVSceneNode*>(target.get()) = *source;
    // The assignment above is written through the base class QVSceneNode. The text can arrive only
    // if that operator leads on to the layer's own copying, so these checks cover that route as
    // well.
    EXPECT_EQ(target->getString(), KWString("one\ntwo\nthree"));
    EXPECT_EQ(target->getParagraphStyles().size(), 3u);
    EXPECT_EQ(target->getKernings(), source->getKernings());
    EXPECT_EQ(target->getRightMarginChannel().getValueAsDouble(kCMTimeZero), 321.0);
    EXPECT_EQ(target->getSelectionRange(), (TXSelectionRange{1, 3}));
    EXPECT_EQ(target->getSoftLineBreaks(), (std::vector<std::uint64_t>{4, 8}));
    // The copied paragraphs are marked as changed, so the target has to lay them out itself and
    // does not count on the source's layout.
    for (const auto& p : target->getParagraphStyles())
        EXPECT_TRUE(p->isDirty());
    EXPECT_EQ(target->checkParagraphStyles(), 0u);
}

} // namespace txtextlayoutchannels_test

namespace txtextlayoutchannels_test {

TEST_F(TXTextLayoutChannelsTest, CopyingTheLayoutTakesThePathShapeAndTheTicker)
{
    std::unique_ptr<TXTextInput> source(TXTextInput::create(KWString("Source"), 0));
    source->setText(kCMTimeZero, KWString("one"));
    std::unique_ptr<TXTextInput> target(TXTextInput::create(KWString("Target"), 0));
    // The target gets other text and a finished layout first. The copy then has something to
    // replace, and the later check for a dirty layout means a change of state and not just the
    // state of a new layer.
    target->setText(kCMTimeZero, KWString("other text"));
    target->doLayout(QVRenderState(kCMTimeZero));
    ASSERT_FALSE(target->getTextObjects().empty());

    auto path = [](TXTextLayout& layer) { return dynamic_cast<QVChannelFolder*>(find(layer.getObjectFolder(), 329)); };
    auto value = [](QVChannelFolder& folder, std::uint32_t id) {
        return dynamic_cast<QVChannel*>(find(folder, id))->getValueAsDouble(kCMTimeZero);
    };
    QVChannelFolder& from = *path(*source);
    struct Set {
        std::uint32_t id;
        double value;
    };
    // Values are chosen to stand out where the default is known from the tables above: 42 against
    // an amplitude of 100, and 3 against a frequency of 1.
    const Set sets[] = {{344, 42.0}, {345, 3.0}, {346, 0.5}, {347, 0.0}, {348, 0.0}};
    for (const Set& set : sets)
        dynamic_cast<QVChannel*>(find(from, set.id))->setValueAndIgnoreRecordOption(kCMTimeZero, set.value);
    auto* radius = dynamic_cast<QVChannel2D*>(find(from, 340));
    // One component each is changed for the radius and the start point, X here and Y below, so
    // both components of a 2D channel are covered between them.
    radius->getX().setValueAndIgnoreRecordOption(kCMTimeZero, 123.0);
    auto* start = dynamic_cast<QVChannel2D*>(find(from, 342));
    start->getY().setValueAndIgnoreRecordOption(kCMTimeZero, -7.0);
    auto& pan = *dynamic_cast<QVChannelFolder*>(find(source->getObjectFolder(), 361));
    dynamic_cast<QVChannel*>(find(pan, 365))->setValueAndIgnoreRecordOption(kCMTimeZero, 64.0);

    // Besides the path and ticker channels, this brings the source's string, so the target's own
    // text is gone afterwards.
    target->copyLayout(*source);
    QVChannelFolder& to = *path(*target);
    for (const Set& set : sets)
        EXPECT_EQ(value(to, set.id), set.value) << set.id;
    EXPECT_EQ(dynamic_cast<QVChannel2D*>(find(to, 340))->getX().getValueAsDouble(kCMTimeZero), 123.0);
    EXPECT_EQ(dynamic_cast<QVChannel2D*>(find(to, 342))->getY().getValueAsDouble(kCMTimeZero), -7.0);
    auto& targetPan = *dynamic_cast<QVChannelFolder*>(find(target->getObjectFolder(), 361));
    EXPECT_EQ(value(targetPan, 365), 64.0);
    EXPECT_EQ(target->getString(), KWString("one"));
    EXPECT_TRUE(target->isLayoutDirty());
    target->doLayout(QVRenderState(kCMTimeZero));
    // One object per letter of "one". Glyphs left over from the ten characters of "other text"
    // would make the count wrong.
    EXPECT_EQ(target->getTextObjects().size(), 3u) << "the next layout makes the glyphs of the new text";
}

} // namespace txtextlayoutchannels_test

namespace txtextlayoutchannels_test {

// Adds a style whose identifier is already in the list. The runs move to the new object in both
// cases; what differs is whether the list grows and whether the old style takes on the new values.
TEST_F(TXTextLayoutChannelsTest, AStyleWithTheIdentifierOfOneInTheListTakesOverItsRuns)
{
    struct Case {
        const char* what;
        bool host;
        std::size_t styles; // in the list afterwards
    };
    const Case cases[] = {
        {"an ordinary layer keeps both", false, 2},
        {"a host layer's style takes the values and the list stays", true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<TXTextInput> layer(TXTextInput::create(KWString("Text"), 0));
        layer->setText(kCMTimeZero, KWString("abc"));
        layer->setHostLayer(c.host);
        // A shared pointer of its own keeps the first style alive for the checks below, whatever
        // addStyle does to the list.
        const std::shared_ptr<TXTextStyle> first = layer->getStyleList().front();
        auto same = std::make_shared<TXTextStyle>(*first);
        // The whole test rests on this: copying a style keeps its identifier, unlike creating a
        // new layer, which gives its style a fresh one.
        ASSERT_EQ(same->getInstanceID(), first->getInstanceID());
        // The size of 99 is the mark that shows later whether values went from the new style to
        // the old one.
        same->getSizeChannel().setValueAndIgnoreRecordOption(kCMTimeZero, 99.0);
        layer->addStyle(same, false);
        ASSERT_EQ(layer->getStyleList().size(), c.styles);
        EXPECT_EQ(layer->getStyleList().front(), first);
        // For a host layer this means that the run's style is not in the list: the list still
        // holds just the first style while the run points at the added one. Code that looks up a
        // run's style in the list has to allow for that.
        EXPECT_EQ(layer->getStyleRuns().front()->style, same) << "the runs of the first point at the new one";
        // One line covers both cases. The comparison must be true for the host layer, whose first
        // style took the 99, and false for the ordinary layer, whose first style kept its own
        // size.
        EXPECT_EQ(first->getSizeChannel().getValueAsDouble(kCMTimeZero) == 99.0, c.host);
        if (c.styles == 2) {
            EXPECT_EQ(layer->getStyleList()[1], same);
        }
    }
}

TEST_F(TXTextLayoutChannelsTest, TheAnchorPositionTagsAreZeroToFive)
{
    std::uint32_t count = 0;
    // The count comes back through the argument, and the array carries no length of its own, so
    // the count is checked before the range is read.
    const std::int32_t* tags = TXTextLayout::getAnchorPositionTags(count);
    ASSERT_EQ(count, 6u);
    EXPECT_EQ(std::vector<std::int32_t>(tags, tags + count), (std::vector<std::int32_t>{0, 1, 2, 3, 4, 5}));
    // A new layer's anchor position pop-up carries the same tags.
    std::unique_ptr<TXTextLayout> layer(TXTextLayout::create(KWString("Text"), 0));
    auto* anchor = dynamic_cast<QVChannelEnum*>(find(layer->getObjectFolder(), 375));
    ASSERT_NE(anchor, nullptr);
    EXPECT_EQ(anchor->getTags(), (std::vector<std::int32_t>{0, 1, 2, 3, 4, 5}));
}

TEST_F(TXTextLayoutChannelsTest, ResettingThePathFolderOutsideASceneRestoresItAndFitsThePathsToTheTextAtTimeZero)
{
    // Both layers must come from the same recipe, because the fitted path depends on the text.
    auto make = [] {
        std::unique_ptr<TXTextInput> layer(TXTextInput::create(KWString("Text"), 0));
        layer->setText(kCMTimeZero, KWString("Along a path"));
        return layer;
    };
    std::unique_ptr<TXTextInput> layer = make();
    // Fixes the precondition of the test: with no scene there is no current time to take from it,
    // and the text is measured at time zero.
    ASSERT_EQ(layer->getScene(), nullptr);
    QVChannelFolder& path = layer->getPathFolder();
    auto* amplitude = dynamic_cast<QVChannel*>(path.getChildWithID(TXTextLayout::kWaveAmplitudeID));
    amplitude->setValueAndIgnoreRecordOption(kCMTimeZero, 42.0);
    // The paths another layer of the same text gets from its bounds at time
    // zero.
    std::unique_ptr<TXTextInput> twin = make();
    KWRect<double> bounds;
    // The same two steps that the reset is expected to take: measure the text at time zero, then
    // build the paths from those bounds.
    twin->getTypographicBounds(&bounds, QVRenderState(kCMTimeZero), true, false);
    twin->initializePaths(bounds);
    // Turns the line path into a list of points. Y is sampled at the times of X's keyframes, so
    // the points line up even though Y's own keyframes are not looked at.
    auto keys = [](TXTextLayout& l) {
        auto& line = *dynamic_cast<QVChannelPosition3D*>(l.getPathFolder().getChildWithID(TXTextLayout::kLinePathID));
        std::vector<std::pair<double, double>> out;
        for (const QVKeyframe& key : line.getX().getCurve()->getKeyframes())
            out.emplace_back(line.getX().getValueAsDouble(key.time), line.getY().getValueAsDouble(key.time));
        return out;
    };
    // Together with the next line this keeps the final comparison honest: the twin has points, and
    // the layer does not yet have the same ones, so equality afterwards must be the work of the
    // reset.
    ASSERT_FALSE(keys(*twin).empty());
    ASSERT_NE(keys(*layer), keys(*twin)) << "a new layer's paths are not fitted to its text yet";
    path.reset();
    EXPECT_EQ(amplitude->getValueAsDouble(kCMTimeZero), 100.0) << "the folder's channels are back to their defaults";
    // Exact equality of doubles is fine here, as both paths come from the same calculation on the
    // same text.
    EXPECT_EQ(keys(*layer), keys(*twin));
}

// The default line path of length d (from the bounds' width, or height for
// vertical text): its ends at parameters 0 and 2 and its middle at 1, placed
// by the first paragraph's alignment group (start, centre, end).
TEST_F(TXTextLayoutChannelsTest, TheDefaultLinePathFollowsTheDirectionAndTheAlignmentGroup)
{
    constexpr double d = 120.0;
    struct Case {
        bool vertical;
        int alignment;
        // Written as X and Y pairs; Z is expected to be 0 at each of the points.
        std::vector<std::pair<double, double>> points; // at parameters 0, 1, 2
    };
    // With d = 120 the horizontal rows run 0, 60, 120 for alignments 0 and 3, then -60, 0, 60 for
    // 1 and 4, then -120, -60, 0 for 2 and 5. Vertical text uses Y and runs downwards, so 6 gives
    // 0, -60, -120 and 2 gives 120, 60, 0.
    const Case cases[] = {
        {false, 0, {{0, 0}, {d / 2, 0}, {d, 0}}},      {false, 3, {{0, 0}, {d / 2, 0}, {d, 0}}},
        {false, 1, {{-d / 2, 0}, {0, 0}, {d / 2, 0}}}, {false, 4, {{-d / 2, 0}, {0, 0}, {d / 2, 0}}},
        {false, 2, {{-d, 0}, {-d / 2, 0}, {0, 0}}},    {false, 5, {{-d, 0}, {-d / 2, 0}, {0, 0}}},
        {true, 6, {{0, 0}, {0, -d / 2}, {0, -d}}},     {true, 1, {{0, d / 2}, {0, 0}, {0, -d / 2}}},
        {true, 2, {{0, d}, {0, d / 2}, {0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << (c.vertical ? "vertical " : "horizontal ") << c.alignment);
        std::unique_ptr<TXTextInput> layer(TXTextInput::create(KWString("Text"), 0));
        layer->setText(kCMTimeZero, KWString("Along"));
        // Direction and alignment have to be set before initializePaths, which reads both to
        // choose the box's side and to place the path.
        layer->getDirectionChannel().setValue(kCMTimeZero, c.vertical ? 1.0 : 0.0);
        layer->getParagraphStyles().front()->setAlignment(c.alignment);
        // The other side is 7, so a path built from the wrong side of the box would be 7 long
        // instead of 120 and miss the expected points.
        layer->initializePaths(c.vertical ? KWRect<double>(0, 0, 7, d) : KWRect<double>(0, 0, d, 7));
        auto& line = *dynamic_cast<QVChannelPosition3D*>(layer->getPathFolder().getChildWithID(TXTextLayout::kLinePathID));
        const auto& keys = line.getX().getCurve()->getKeyframes();
        // Must hold before the loop, which uses a running index into the three expected points.
        ASSERT_EQ(keys.size(), 3u);
        std::size_t k = 0;
        for (const QVKeyframe& key : keys) {
            SCOPED_TRACE(k);
            EXPECT_NEAR(line.getX().getValueAsDouble(key.time), c.points[k].first, 1e-9);
            EXPECT_NEAR(line.getY().getValueAsDouble(key.time), c.points[k].second, 1e-9);
            EXPECT_NEAR(line.getZ().getValueAsDouble(key.time), 0.0, 1e-9);
            ++k;
        }
    }
    // A box without extent gives a path 300 long.
    std::unique_ptr<TXTextInput> blank(TXTextInput::create(KWString("Text"), 0));
    // The width of 5e-8 is not zero but still counts as no extent, so the test for an empty box
    // has a tolerance. The height of 7 does not help, because a new layer is horizontal and takes
    // the width.
    blank->initializePaths(KWRect<double>(0, 0, 5e-8, 7));
    auto& line = *dynamic_cast<QVChannelPosition3D*>(blank->getPathFolder().getChildWithID(TXTextLayout::kLinePathID));
    const auto& keys = line.getX().getCurve()->getKeyframes();
    ASSERT_EQ(keys.size(), 3u);
    // The last point lies at the full length because a new layer's first paragraph is in the start
    // group, whose path begins at 0.
    EXPECT_NEAR(line.getX().getValueAsDouble(keys.back().time), 300.0, 1e-9);
}

} // namespace txtextlayoutchannels_test

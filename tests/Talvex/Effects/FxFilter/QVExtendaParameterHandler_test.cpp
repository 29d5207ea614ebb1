// The parameter handler as plug-ins declare and read parameters through it:
// the checks and their exact messages, the channel each kind makes, groups,
// dynamic parameters, IDs declared twice, removal while readers hold the
// map, and the transactions.

#include <Talvex/Effects/FxFilter/QVExtendaParameterHandler.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Channels/QVChannelFontBase.h>
#include <paramlink/QVChannelButton.h>

#include <cmtime/CMTime.h>
#include <kernwell/KWColor.h>
#include <kernwell/KWColorSpaceCache.h>
#include <paramlink/QVChannelAngle.h>
#include <paramlink/QVChannelBlindData.h>
#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelColor.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelPercent.h>
#include <paramlink/QVChannelPositionPercent.h>
#include <paramlink/QVChannelUint32.h>
#include <runtime/Log.h>

#include <runtime/MainLoop.h>
#include <runtime/ManualLoop.h>

#include <paramlink/QVChannelGradientPositioned.h>
#include <paramlink/QVChannelBlindData.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace handlertest {

// Belongs to this namespace and is separate from the variable of the same name in handlerchanges.
// Null outside a test, in which case captureLine drops the message.
std::vector<std::string>* gLines = nullptr;

void captureLine(rt::LogLevel, const std::string& message)
{
    if (gLines)
        gLines->push_back(message);
}

// Starts each test with an empty handler and a captured log. Nothing is declared in SetUp, so IDs
// and child positions are up to the test alone.
class HandlerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        gLines = &lines;
        previous = rt::Log::setSink(&captureLine);
    }
    void TearDown() override
    {
        // Restores the sink first, so that nothing is still routed to captureLine when the list
        // goes away.
        rt::Log::setSink(previous);
        gLines = nullptr;
    }
    std::vector<std::string> childNames(const QVChannelFolder& folder) const
    {
        std::vector<std::string> names;
        for (const QVChannelBase* child : folder.getChildren())
            names.push_back(child->getName().toUTF8());
        return names;
    }

    // Before the handler on purpose: the handler is built on this folder and has to be destroyed
    // first.
    QVChannelFolder root{nullptr, KWString("Root"), 1};
    QVExtendaParameterHandler handler{&root};
    std::vector<std::string> lines;
    rt::Log::Sink previous{};
};

constexpr double kInf = std::numeric_limits<double>::infinity();

// A declaration that fails a check logs one line, returns false and leaves the map without the ID.
// The texts are compared whole, including the places where the closing sentence appears twice.
TEST_F(HandlerTest, FloatSliderChecksLogOneExactMessageEach)
{
    // The columns stand in the order of the ranges; the declaration itself takes the default value
    // first.
    struct Case {
        double min, max, sliderMin, sliderMax, value;
        std::uint32_t flags;
        const char* message; // null: accepted
    };
    // The flags decide which range is checked. Minimum 10 over maximum 0 is refused with no flags
    // but accepted with 0x1, where slider limits in the wrong order are still refused. With 0x100
    // the default 5 is measured against the slider's 0 to 1 and fails, although it lies within 0
    // to 10.
    const Case cases[] = {
        {0, 1, 0, 1, 0.5, 0, nullptr},
        {10, 0, 0, 1, 0.5, 0,
         "Extenda Error: Parameter 1 has invalid parameter min (10.000000) and max (0.000000). (min is greater than "
         "max) Parameter not added.\n"},
        {10, 0, 0, 1, 0.5, 0x1, nullptr},
        {0, 1, 0, 1, 2, 0,
         "Extenda Error: Parameter 1 has a default value (2.000000) that is not between the parameter min (0.000000) "
         "and max (1.000000). Parameter not added.\n"},
        {0, 1, -1, 1, 0.5, 0,
         "Extenda Error: Parameter 1 has a slider min (-1.000000) less than parameter min (0.000000). Parameter not "
         "added. Parameter not added.\n"},
        {0, 1, 0, 2, 0.5, 0,
         "Extenda Error: Parameter 1 has a slider max (2.000000) greater than parameter max (1.000000). Parameter "
         "not added. Parameter not added.\n"},
        {0, 10, 0, 1, 5, 0x100,
         "Extenda Error: Parameter 1 has a default value (5.000000) that is not between the slider min (0.000000) "
         "and max (1.000000). Parameter not added.\n"},
        {0, 1, 0, kInf, 0.5, 0x100,
         "Extenda Error: Parameter 1 has an invalid slider max (inf). Parameter not added.\n"},
        {0, 1, 1, 0, 0.5, 0x1,
         "Extenda Error: Parameter 1 has invalid slider min (1.000000) and max (0.000000). (min is greater than max) "
         "Parameter not added.\n"},
        {0, 1, 0, 1, 0.5, 0x80000,
         "Extenda Error: Parameter 1 has unrecognized parameter flags (524288). Parameter not added.\n"},
    };
    for (const Case& c : cases) {
        lines.clear();
        // A folder and handler for each case, so that ID 1 is free and an earlier acceptance
        // cannot hide a refusal.
        QVChannelFolder folder(nullptr, KWString("F"), 2);
        QVExtendaParameterHandler local(&folder);
        const bool made = local.addFloatSlider("Amount", 1, c.value, c.min, c.max, c.sliderMin, c.sliderMax, 0.1,
                                               c.flags);
        EXPECT_EQ(made, c.message == nullptr) << c.min << " " << c.max << " " << c.flags;
        if (c.message) {
            // Exactly one line, so a declaration with several faults reports only one of them. An
            // infinite slider maximum, for example, is also above the maximum of 1 but is reported
            // only as invalid.
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_EQ(lines[0], c.message);
            EXPECT_EQ(local.channelWithID(1), nullptr);
        } else {
            EXPECT_TRUE(lines.empty());
            ASSERT_NE(dynamic_cast<QVChannelDouble*>(local.channelWithID(1)), nullptr);
        }
    }
}

TEST_F(HandlerTest, IntegerChecksTogglesAndIDs)
{
    struct Case {
        std::int32_t value;
        std::uint32_t flags;
        const char* message;
    };
    // A toggle is checked as an integer from 0 to 1. The value 2 fails both times, but 0x4 changes
    // the message from the parameter's range to the slider's.
    const Case toggles[] = {
        {1, 0, nullptr},
        {2, 0,
         "Extenda Error: Parameter 5 has a default value (2) that is not between the parameter min (0) and max (1). "
         "Parameter not added.\n"},
        {2, 0x4,
         "Extenda Error: Parameter 5 has a default value (2) that is not between the slider min (0) and max (1). "
         "Parameter not added.\n"},
    };
    for (const Case& c : toggles) {
        lines.clear();
        QVChannelFolder folder(nullptr, KWString("F"), 2);
        QVExtendaParameterHandler local(&folder);
        EXPECT_EQ(local.addToggleButtonWithValue("On", 5, c.value, c.flags), c.message == nullptr);
        // Comparing whole lists covers both outcomes: an accepted toggle must leave the log empty,
        // a refused one exactly its message.
        EXPECT_EQ(lines, c.message ? std::vector<std::string>{c.message} : std::vector<std::string>{});
    }
    lines.clear();
    EXPECT_FALSE(handler.addIntSlider("Count", 6, 3, 0, 10, 0, 10, 1, 0x80000));
    EXPECT_EQ(lines, std::vector<std::string>{
                         "Extenda Error: Parameter 6 has unrecognized parameter flags (524288). Parameter not added.\n"});
    lines.clear();
    // The default 3 lies within 0 to 10, so what is refused is the slider range, which runs from 5
    // down to 4.
    EXPECT_FALSE(handler.addIntSlider("Count", 6, 3, 0, 10, 5, 4, 1, 0x1));
    EXPECT_EQ(lines, std::vector<std::string>{"Extenda Error: Parameter 6 has invalid slider min (5) and max (4). (min "
                                              "is greater than max) Parameter not added. Parameter not added.\n"});

    // IDs: 9998 accepted, 9999 and 0 refused without a message.
    lines.clear();
    EXPECT_TRUE(handler.addFloatSlider("Last", 9998, 0, 0, 1, 0, 1, 0.1, 0));
    EXPECT_FALSE(handler.addFloatSlider("Over", 9999, 0, 0, 1, 0, 1, 0.1, 0));
    EXPECT_FALSE(handler.addFloatSlider("Zero", 0, 0, 0, 1, 0, 1, 0.1, 0));
    EXPECT_TRUE(lines.empty());
}

TEST_F(HandlerTest, FontMenusAndButtons)
{
    // IDs: 9998 is the last a plug-in may use; 0 and 9999 make nothing.
    EXPECT_FALSE(handler.addFontMenu("Font", 9999, "Helvetica", 0));
    EXPECT_FALSE(handler.addFontMenu("Font", 0, "Helvetica", 0));
    EXPECT_EQ(handler.channelWithID(9999), nullptr);
    ASSERT_TRUE(handler.addFontMenu("Font", 9998, "Helvetica", 0));
    auto* font = dynamic_cast<QVChannelFontBase*>(handler.channelWithID(9998));
    ASSERT_NE(font, nullptr);
    // The opposite of a point parameter, which does get this flag further down.
    EXPECT_EQ(font->getFlags() & kQVChannelFlagAlwaysSave, 0u) << "a font menu is not always saved";
    // 0x1 holds a font menu; a button has nothing to hold.
    ASSERT_TRUE(handler.addFontMenu("Held", 20, "Helvetica", 0x1));
    auto* held = dynamic_cast<QVChannelFontBase*>(handler.channelWithID(20));
    ASSERT_NE(held, nullptr);
    // A font menu is made of a family and a typeface channel, and holding it has to reach both of
    // them.
    EXPECT_FALSE(held->getFamilyChannel().isKeyframable());
    EXPECT_FALSE(held->getTypefaceChannel().isKeyframable());

    ASSERT_TRUE(handler.addPushButton("Push", 21, "pushed:", 0x1));
    ASSERT_TRUE(handler.addHelpButton("Help", 22, "showHelp:", 0));
    // A help button has a channel class of its own, which a push button does not share, yet both
    // answer the selector lookup and use the same transaction factory.
    EXPECT_NE(dynamic_cast<QVChannelHelpButton*>(handler.channelWithID(22)), nullptr);
    EXPECT_EQ(dynamic_cast<QVChannelHelpButton*>(handler.channelWithID(21)), nullptr);
    EXPECT_EQ(handler.pushButtonSelectorNameForParameterID(21), "pushed:");
    EXPECT_EQ(handler.pushButtonSelectorNameForParameterID(22), "showHelp:") << "a help button is a button";
    // An ID that exists but is not a button gives an empty name, so callers need not check the
    // kind first.
    EXPECT_EQ(handler.pushButtonSelectorNameForParameterID(9998), "") << "a font menu is no button";
    EXPECT_EQ(handler.transactionFactory(22), handler.transactionFactory(21));
    // Without a plug-in a press does nothing.
    dynamic_cast<QVChannelButton*>(handler.channelWithID(21))->press();

    // A button's flags are checked as a toggle's; a font menu's are not.
    lines.clear();
    // Unlike the refused IDs, bad flags are logged. The same 0x80000 is accepted for the font menu
    // below.
    EXPECT_FALSE(handler.addPushButton("Bad", 23, "x:", 0x80000));
    EXPECT_EQ(lines, std::vector<std::string>{
                         "Extenda Error: Parameter 23 has unrecognized parameter flags (524288). Parameter not added.\n"});
    EXPECT_FALSE(handler.addHelpButton("Over", 9999, "x:", 0));
    EXPECT_TRUE(handler.addFontMenu("Any", 24, "Helvetica", 0x80000));
}

// Covers how declared defaults are turned into what the channels hold: an index, an angle in
// radians, colour components and a point.
TEST_F(HandlerTest, PopupAngleColourAndPointDefaults)
{
    const char* const three[] = {"A", "B", "C"};
    // ID 0 is refused silently for a slider, yet a message appears here, so the menu entries are
    // checked before the ID.
    EXPECT_FALSE(handler.addPopupMenu("Empty", 0, 0, three, 0, 0));
    // Three entries allow the defaults 0 to 2, so 3 is the first one out of range.
    EXPECT_FALSE(handler.addPopupMenu("Over", 3, 3, three, 3, 0));
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "Extenda Error: Parameter 0 has an invalid array of menu entries. Either the array is nil, or "
                         "it is empty. Parameter not added.\n",
                         "Extenda Error: Parameter 3 has an invalid default value (3). (The default value should be "
                         "0-based.) Parameter not added.\n"}));
    ASSERT_TRUE(handler.addPopupMenu("Mode", 3, 2, three, 3, 0x1));
    auto* menu = dynamic_cast<QVChannelEnum*>(handler.channelWithID(3));
    ASSERT_NE(menu, nullptr);
    // The entries are joined with semicolons, and the channel's range follows from their count:
    // three entries give 0 to 2.
    EXPECT_EQ(menu->getStrings().toUTF8(), "A;B;C");
    EXPECT_EQ(menu->getMin(), 0.0);
    EXPECT_EQ(menu->getMax(), 2.0);
    EXPECT_EQ(menu->getValueAsDouble(kCMTimeZero), 2.0);
    EXPECT_FALSE(menu->isKeyframable());

    ASSERT_TRUE(handler.addAngleSlider("Angle", 4, 90, 0, 360, 0));
    auto* angle = dynamic_cast<QVChannelAngle*>(handler.channelWithID(4));
    ASSERT_NE(angle, nullptr);
    // The default is declared as 90 degrees and held as half of pi, while the maximum below comes
    // back as the 360 that was passed in. Code that compares the two has to mind the units.
    EXPECT_DOUBLE_EQ(angle->getDefaultValue(), M_PI / 2);
    EXPECT_EQ(angle->getMax(), 360.0);

    ASSERT_TRUE(handler.addColorParameterWithAlpha("Fill", 7, 1.0, 0.5, 0.25, 0.75, 0x400));
    // Read right after the declaration, so these are the declared components, which come back
    // unchanged because the colour has no space to convert from.
    double r = 0, g = 0, b = 0, a = 0;
    ASSERT_TRUE(handler.getRGBAColor(&r, &g, &b, &a, 7, FxTime{0.0}));
    EXPECT_NEAR(r, 1.0, 1e-6);
    EXPECT_NEAR(g, 0.5, 1e-6);
    EXPECT_NEAR(b, 0.25, 1e-6);
    EXPECT_NEAR(a, 0.75, 1e-6);
    auto* colour = dynamic_cast<QVChannelColorNoAlpha*>(handler.channelWithID(7));
    EXPECT_EQ(colour->getColorSpaceID(), QVChannelColorNoAlpha::kNoColorSpaceID) << "0x400: no colour space";
    EXPECT_FALSE(colour->isColor());

    ASSERT_TRUE(handler.addPointParameter("Centre", 8, 0.25, 0.75, 0));
    double x = 0, y = 0;
    ASSERT_TRUE(handler.getXYValue(&x, &y, 8, FxTime{0.0}));
    EXPECT_EQ(x, 0.25);
    EXPECT_EQ(y, 0.75);
    EXPECT_TRUE(handler.hasPointParameters());
    // The whole mask is compared rather than tested for non-zero, so this holds even if the flag
    // consists of several bits.
    EXPECT_EQ(handler.channelWithID(8)->getFlags() & kQVChannelFlagAlwaysSave, kQVChannelFlagAlwaysSave);
}

// Starting a group makes it the folder that later declarations go into; ending it returns to the
// one around it.
TEST_F(HandlerTest, GroupsNestAndGradientModes)
{
    ASSERT_TRUE(handler.startParameterSubGroup("Outer", 10, 0));
    ASSERT_TRUE(handler.addFloatSlider("In Outer", 11, 0, 0, 1, 0, 1, 0.1, 0));
    ASSERT_TRUE(handler.startParameterSubGroup("Inner", 12, 0));
    ASSERT_TRUE(handler.addFloatSlider("In Inner", 13, 0, 0, 1, 0, 1, 0.1, 0));
    EXPECT_TRUE(handler.endParameterSubGroup());
    // Declared after Inner has been closed, so it has to land in Outer and behind Inner, which the
    // order of names below confirms.
    ASSERT_TRUE(handler.addFloatSlider("Back In Outer", 14, 0, 0, 1, 0, 1, 0.1, 0));
    EXPECT_TRUE(handler.endParameterSubGroup());
    EXPECT_TRUE(handler.endParameterSubGroup()); // the base folder is never popped
    ASSERT_TRUE(handler.addFloatSlider("Top", 15, 0, 0, 1, 0, 1, 0.1, 0));
    EXPECT_EQ(childNames(root), (std::vector<std::string>{"Outer", "Top"}));
    auto* outer = dynamic_cast<QVChannelFolder*>(handler.channelWithID(10));
    EXPECT_EQ(childNames(*outer), (std::vector<std::string>{"In Outer", "Inner", "Back In Outer"}));
    EXPECT_EQ(handler.channelWithID(13)->getParent(), handler.channelWithID(12));

    ASSERT_TRUE(handler.addGradient("Plain", 20, 0));
    // The ID alone makes the difference: the same call gives mode 2 for 2989 and mode 1 for 20.
    ASSERT_TRUE(handler.addGradient("Colourise", 2989, 0));
    EXPECT_EQ(handler.gradientModeForParameter(20), 1u);
    EXPECT_EQ(handler.gradientModeForParameter(2989), 2u);
    EXPECT_FALSE(handler.gradientColorizeForParameter(2989));
    QVChannelFolder other(nullptr, KWString("Other"), 2);
    QVExtendaParameterHandler colourising(&other);
    // Set before the gradient is declared. The handler above never had it set and answers false
    // for the same ID and mode.
    colourising.setIsNewGradientColorize(true);
    ASSERT_TRUE(colourising.addGradient("Colourise", 2989, 0));
    EXPECT_TRUE(colourising.gradientColorizeForParameter(2989));
}

// Colours and points are folders as well, so they could be folded; the test makes sure that the
// bit leaves them alone.
TEST_F(HandlerTest, Bit8FoldsGroupsLevelsHistogramsAndGradientsAndNothingElse)
{
    struct Case {
        const char* what;
        // The lambdas take auto parameters, so declarations with different argument lists fit one
        // signature, each filling in its own defaults.
        std::function<bool(QVExtendaParameterHandler&, std::uint32_t id, std::uint32_t flags)> declare;
        bool folds;
    };
    const Case cases[] = {
        {"group", [](auto& h, auto id, auto f) { return h.startParameterSubGroup("G", id, f); }, true},
        {"levels", [](auto& h, auto id, auto f) { return h.addLevels("L", id, false, f); }, true},
        {"histogram", [](auto& h, auto id, auto f) { return h.addHistogram("H", id, f); }, true},
        {"gradient", [](auto& h, auto id, auto f) { return h.addGradient("D", id, f); }, true},
        {"positioned gradient", [](auto& h, auto id, auto f) { return h.addGradientPositioned("P", id, f); }, true},
        {"colour", [](auto& h, auto id, auto f) { return h.addColorParameter("C", id, 1, 1, 1, f); }, false},
        {"point", [](auto& h, auto id, auto f) { return h.addPointParameter("X", id, 0.5, 0.5, f); }, false},
    };
    std::uint32_t id = 100;
    for (const Case& c : cases) {
        // Each kind is declared with and without the bit. Without the first pass, a kind that is
        // always folded would go unnoticed.
        for (const std::uint32_t flags : {0x0u, 0x8u}) {
            SCOPED_TRACE(std::string(c.what) + (flags ? " with 0x8" : " without"));
            QVChannelFolder base(nullptr, KWString("Base"), 1);
            QVExtendaParameterHandler own(&base);
            ASSERT_TRUE(c.declare(own, ++id, flags));
            const auto* folder = dynamic_cast<const QVChannelFolder*>(own.channelWithID(id));
            ASSERT_NE(folder, nullptr);
            EXPECT_EQ(folder->testFoldFlag(4), c.folds && flags != 0);
            std::uint32_t read = 0;
            ASSERT_TRUE(own.getParameterFlags(&read, id));
            // The getter reports the bit from the folded state, so for a colour or point declared
            // with 0x8 it reads as not set.
            EXPECT_EQ((read & 0x8) != 0, c.folds && flags != 0) << "reads back";
        }
    }
    // The flag getter without a place to write, and for an unknown ID.
    QVChannelFolder base(nullptr, KWString("Base"), 1);
    QVExtendaParameterHandler own(&base);
    ASSERT_TRUE(own.startParameterSubGroup("G", 5, 0));
    EXPECT_FALSE(own.getParameterFlags(nullptr, 5));
    // Starts at 77 to show that an unknown ID sets the result to 0. The value getters behave
    // differently and leave their output untouched when they fail.
    std::uint32_t read = 77;
    EXPECT_FALSE(own.getParameterFlags(&read, 6));
    EXPECT_EQ(read, 0u);
}

// Once the plug-in has finished declaring, a later parameter is inserted before the standard
// channels, so these stay at the end of the folder.
TEST_F(HandlerTest, DynamicParametersGoBeforeTheStandardChannels)
{
    ASSERT_TRUE(handler.addFloatSlider("First", 1, 0, 0, 1, 0, 1, 0.1, 0));
    handler.addMixSlider();
    handler.addFlipCheckbox();
    handler.setDoneAddingParams(true);
    ASSERT_TRUE(handler.addFloatSlider("Later", 2, 0, 0, 1, 0, 1, 0.1, 0));
    const std::vector<std::string> names = childNames(root);
    ASSERT_EQ(names.size(), 4u);
    EXPECT_EQ(names[0], "First");
    EXPECT_EQ(names[1], "Later");
    // The standard channels are recognised by ID because their names are localised.
    EXPECT_EQ(root.getChildren()[2]->getID(), QVExtendaParameterHandler::kMixID);
    EXPECT_EQ(root.getChildren()[3]->getID(), QVExtendaParameterHandler::kFlipID);
}

TEST_F(HandlerTest, ASecondDeclarationUnderAnIDReplacesTheFirstInMapAndFolder)
{
    ASSERT_TRUE(handler.addFloatSlider("Old", 3, 0.25, 0, 1, 0, 1, 0.1, 0));
    // Same ID, different name and default, so that the map, the folder and the value read each
    // show which of the two channels survived.
    ASSERT_TRUE(handler.addFloatSlider("New", 3, 0.75, 0, 1, 0, 1, 0.1, 0));
    EXPECT_EQ(childNames(root), std::vector<std::string>{"New"});
    EXPECT_EQ(handler.channelWithID(3)->getName().toUTF8(), "New");
    double value = 0;
    ASSERT_TRUE(handler.getFloatValue(&value, 3, kCMTimeZero));
    EXPECT_EQ(value, 0.75);
    EXPECT_EQ(handler.parameterIDs(), std::vector<std::uint32_t>{3});
}

/// The folder tree as text, "Name(child,child)", and the map's IDs.
std::string tree(const QVChannelBase& channel)
{
    std::string out = channel.getName().toUTF8();
    const auto* folder = dynamic_cast<const QVChannelFolder*>(&channel);
    // A folder without children prints like an ordinary channel, so an emptied group cannot be
    // told from a slider in this text.
    if (!folder || folder->getChildren().empty())
        return out;
    out += '(';
    // The comma is left out right after the opening bracket. A root with a group of one slider and
    // another slider beside it gives "Root(More(Inner),Last)".
    for (const QVChannelBase* child : folder->getChildren())
        out += (out.back() == '(' ? "" : ",") + tree(*child);
    return out + ')';
}

// Being in a function of its own, the ASSERT ends only this function and not the calling case,
// which then goes on and fails at the comparison of trees.
void add(QVExtendaParameterHandler& h, const char* name, std::uint32_t id)
{
    ASSERT_TRUE(h.addFloatSlider(name, id, 0.5, 0, 1, 0, 1, 0.1, 0));
}

// When a channel leaves, by a new declaration under its ID or by removal, the map must lose the
// entries of its descendants, and the stack of open groups must lose the ones inside it. Otherwise
// both would point at channels outside the tree.
TEST_F(HandlerTest, AChannelThatLeavesTakesTheEntriesAndOpenGroupsInsideItAlong)
{
    // Each case ends with one more slider, "Last" (ID 30), declared where
    // the current folder then is.
    struct Case {
        const char* name;
        void (*steps)(QVExtendaParameterHandler&);
        const char* tree;
        std::vector<std::uint32_t> ids;
    };
    const Case cases[] = {
        {"a group declared again with its channel again",
            [](QVExtendaParameterHandler& h) {
                ASSERT_TRUE(h.startParameterSubGroup("More", 7, 0));
                add(h, "Inner", 8);
                h.endParameterSubGroup();
                // The first More is closed but still owns 8. Replacing it drops 8 from the map as
                // well, so that Inner again comes in as a new entry.
                ASSERT_TRUE(h.startParameterSubGroup("More again", 7, 0));
                add(h, "Inner again", 8);
                h.endParameterSubGroup();
            },
            "Root(More again(Inner again),Last)", {7, 8, 30}},
        {"a group declared again while it is open",
            [](QVExtendaParameterHandler& h) {
                ASSERT_TRUE(h.startParameterSubGroup("More", 7, 0));
                add(h, "Inner", 8);
                // More is still the current folder here. It leaves together with its place on the
                // stack, so More again goes into Root and not into the group it replaces, and the
                // single end call below is enough to get back to Root.
                ASSERT_TRUE(h.startParameterSubGroup("More again", 7, 0));
                add(h, "Inner again", 8);
                h.endParameterSubGroup();
            },
            "Root(More again(Inner again),Last)", {7, 8, 30}},
        {"a channel inside a group under the group's ID",
            [](QVExtendaParameterHandler& h) {
                ASSERT_TRUE(h.startParameterSubGroup("Outer", 7, 0));
                ASSERT_TRUE(h.startParameterSubGroup("Inner", 8, 0));
                add(h, "Deep", 9);
                // Declared while Inner is current, two levels deep. Using 7 removes Outer and with
                // it 8, 9 and both open groups, so the slider lands in Root and only 7 and 30
                // remain.
                add(h, "Outer again", 7);
            },
            "Root(Outer again,Last)", {7, 30}},
        {"a channel declared again from inside a group",
            [](QVExtendaParameterHandler& h) {
                add(h, "Radius", 5);
                ASSERT_TRUE(h.startParameterSubGroup("More", 7, 0));
                // The earlier Radius was in Root, outside the open group, so More stays open. The
                // new one goes into More, and so does Last.
                add(h, "Radius again", 5);
            },
            "Root(More(Radius again,Last))", {5, 7, 30}},
        {"a group removed while open",
            [](QVExtendaParameterHandler& h) {
                ASSERT_TRUE(h.startParameterSubGroup("More", 7, 0));
                add(h, "Inner", 8);
                // Removing the open group closes it too, so Last is declared in Root and not in a
                // folder that has left the tree.
                h.removeParameter(7);
            },
            "Root(Last)", {30}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QVChannelFolder base(nullptr, KWString("Root"), 1);
        {
            QVExtendaParameterHandler h(&base);
            c.steps(h);
            add(h, "Last", 30);
            EXPECT_EQ(tree(base), c.tree);
            EXPECT_EQ(h.parameterIDs(), c.ids);
            // Every entry is a channel of the tree, found where it is.
            for (std::uint32_t id : c.ids) {
                // Looks each ID up again, because equal lists of IDs would not reveal an entry
                // that points at a replaced channel.
                QVChannelBase* channel = h.channelWithID(id);
                ASSERT_NE(channel, nullptr) << id;
                EXPECT_TRUE(channel->isDescendantOf(&base)) << id;
                EXPECT_EQ(channel->getID(), id);
            }
        }
    }
}

TEST_F(HandlerTest, RemovedChannelLivesWhileAReaderHoldsTheMap)
{
    // The count is shared by all handlers, so the test compares with what was there before instead
    // of with zero.
    const int pendingBefore = QVExtendaParameterHandler::pendingChannelDeletions();
    ASSERT_TRUE(handler.addFloatSlider("Gone", 4, 0.5, 0, 1, 0, 1, 0.1, 0));
    // A reader in the middle of a read holds the map it took.
    QVChannelBase* channel = handler.parameterAtIndex(0);
    ASSERT_NE(channel, nullptr);
    {
        // The hold keeps the old map, and through it the removed channel, until the end of this
        // block. The handler itself answers from its new map at once.
        QVExtendaParameterHandler::ChannelMapHold hold = handler.holdChannelMap();
        handler.removeParameter(4);
        EXPECT_EQ(handler.channelWithID(4), nullptr);
        EXPECT_TRUE(root.getChildren().empty());
        EXPECT_EQ(QVExtendaParameterHandler::pendingChannelDeletions(), pendingBefore + 1);
        // Reading through the old pointer is valid only because of the hold above.
        EXPECT_EQ(channel->getName().toUTF8(), "Gone"); // still alive
        // The factory outlives its channel, in the same way as a copied handler keeps the
        // factories of skipped channels.
        EXPECT_NE(handler.transactionFactory(4), nullptr);
    }
    // The hold was the last user of the old map; with its end the channel is deleted and the count
    // returns to its earlier value.
    EXPECT_EQ(QVExtendaParameterHandler::pendingChannelDeletions(), pendingBefore);
    handler.removeParameter(4); // unknown now: nothing
    double value = -1;
    EXPECT_FALSE(handler.getFloatValue(&value, 4, kCMTimeZero));
    // A failed read leaves the caller's variable as it was.
    EXPECT_EQ(value, -1);
}

// Declared in the order 9, 2, 5, 7, 8 to show that the list is sorted by ID. The image reference
// and the mix slider must not appear in it.
TEST_F(HandlerTest, TransactionsInIDOrderWithPercentKindAndNoStandardChannels)
{
    const char* const menu[] = {"A", "B"};
    ASSERT_TRUE(handler.addPercentSlider("Percent", 9, 50, 0, 100, 0, 100, 1, 0));
    ASSERT_TRUE(handler.addFloatSlider("Float", 2, 0.5, 0, 1, 0, 1, 0.1, 0));
    ASSERT_TRUE(handler.addPopupMenu("Menu", 5, 1, menu, 2, 0));
    ASSERT_TRUE(handler.startParameterSubGroup("Group", 7, 0));
    ASSERT_TRUE(handler.addImageReference("Image", 8, 0));
    handler.endParameterSubGroup();
    handler.addMixSlider();
    const auto list = handler.createParameterTransactions();
    std::vector<std::pair<std::uint32_t, FxParameterTransaction::Kind>> got;
    for (const auto& t : list) {
        got.emplace_back(t->parameterID(), t->kind());
        EXPECT_EQ(t->parameterFlags(), 0u);
        EXPECT_EQ(t->transactionType(), 3);
        // The time carries no valid flag, so a reader has to test for that before using it.
        EXPECT_FALSE(t->parameterTime().flags & kCMTimeFlags_Valid);
    }
    EXPECT_EQ(got, (std::vector<std::pair<std::uint32_t, FxParameterTransaction::Kind>>{
                       {2, FxParameterTransaction::kFloat},
                       {5, FxParameterTransaction::kEnum},
                       {7, FxParameterTransaction::kGroup},
                       {9, FxParameterTransaction::kPercent}}));
    // The last in ID order is 9, the percent slider. Percent uses the float transaction class and
    // differs only in its kind, which is why this cast fits.
    const auto& percent = static_cast<const FxFloatParameterTransaction&>(*list.back());
    // Still 50 and not 0.5: the declared number is passed on without scaling.
    EXPECT_EQ(percent.defaultValue, 50.0);
    EXPECT_EQ(percent.parameterMax, 100.0);
    EXPECT_STREQ(percent.parameterName(), "Percent");
}

// Each plug-in flag is followed to the bits it sets or clears in the channel and back again. Flag
// 0x20 is the only row that clears a bit.
TEST_F(HandlerTest, FlagsMapBothWaysAndSavedFlagsComeBack)
{
    struct Case {
        std::uint32_t plugIn;
        std::uint64_t set;
        std::uint64_t clear;
    };
    const Case cases[] = {
        {0x2, 0x410020, 0}, {0x4, 0x4, 0}, {0x10, 0x8, 0}, {0x20, 0, 0x10}, {0x40, 0x1000000000, 0},
        {0x200, 0x10000, 0}, {0x20000, 0x400000, 0},
    };
    std::uint32_t id = 1;
    for (const Case& c : cases) {
        ASSERT_TRUE(handler.addFloatSlider("P", id, 0, 0, 1, 0, 1, 0.1, c.plugIn & 0x2037f));
        if (!(c.plugIn & 0x2037f))
            continue;
        QVChannelBase* channel = handler.channelWithID(id);
        EXPECT_EQ(channel->getFlags() & c.set, c.set) << std::hex << c.plugIn;
        EXPECT_EQ(channel->getFlags() & c.clear, 0u) << std::hex << c.plugIn;
        // Two ways back that differ: this function reports each flag of the table, while the
        // handler's getter below leaves out 0x20000 and 0x40. For 0x20000 the channel holds
        // 0x400000, this function returns the flag and the getter does not.
        EXPECT_EQ(QVExtendaParameterHandler::plugInFlagsOfChannel(*channel) & c.plugIn, c.plugIn)
            << std::hex << c.plugIn;
        std::uint32_t back = 0;
        ASSERT_TRUE(handler.getParameterFlags(&back, id));
        EXPECT_EQ(back & c.plugIn, c.plugIn & ~0x20040u) << std::hex << c.plugIn;
        ++id;
    }
    // The channel of the first row, declared with 0x2, so the state saved here contains 0x410020.
    QVChannelBase* channel = handler.channelWithID(1);
    handler.saveParameterFlags();
    const std::uint64_t saved = channel->getFlags();
    // Clears the whole mask 0x41003c, then sets 0x4 inside it and 0x1 outside it, so that the
    // restore can be seen to treat the two differently.
    channel->setFlags((saved & ~0x41003cull) | 0x4 | 0x1);
    handler.restoreParameterFlagsForChannel(channel);
    // Bits inside the mask are back as saved, so 0x4 is gone and 0x410020 has returned. 0x1 lies
    // outside the mask and keeps its later value.
    EXPECT_EQ(channel->getFlags(), (saved & ~0x1ull) | 0x1);
}

TEST_F(HandlerTest, RenderThreadsReadWhileTheMainThreadDeclaresAndRemoves)
{
    // This thread is the main one (as the application's loop makes it),
    // whichever thread asks first.
    ASSERT_TRUE(rt::MainLoop::isMainThread());
    ASSERT_TRUE(handler.addFloatSlider("Stays", 1, 0.5, 0, 1, 0, 1, 0.1, 0));
    ASSERT_TRUE(handler.addFloatSlider("Goes", 2, 0.25, 0, 1, 0, 1, 0.1, 0));
    // Holds both readers back until the main thread is about to change the map, so that reads and
    // changes overlap.
    std::atomic<bool> start{false};
    std::atomic<int> wrong{0};
    // Wrong reads are counted in an atomic and judged once after both threads have ended, so the
    // loop itself does no reporting.
    auto reader = [&] {
        while (!start.load())
            std::this_thread::yield();
        for (int i = 0; i < 2000; ++i) {
            double value = 0;
            // Parameter 1 exists throughout, so a failed read is as wrong as a wrong value.
            if (!handler.getFloatValue(&value, 1, kCMTimeZero) || value != 0.5)
                ++wrong;
            double other = 0;
            // Parameter 2 is removed at some point during the loop and 3 appears at some point.
            // Failing to find either is fine, but a read that succeeds must give the full declared
            // value.
            if (handler.getFloatValue(&other, 2, kCMTimeZero) && other != 0.25)
                ++wrong;
            if (handler.getFloatValue(&other, 3, kCMTimeZero) && other != 0.75)
                ++wrong;
        }
    };
    std::thread first(reader);
    std::thread second(reader);
    start = true;
    handler.setDoneAddingParams(true);
    EXPECT_TRUE(handler.addFloatSlider("Dynamic", 3, 0.75, 0, 1, 0, 1, 0.1, 0));
    handler.removeParameter(2);
    first.join();
    second.join();
    // Read after both joins, so no reader can still add to it.
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(handler.parameterIDs(), (std::vector<std::uint32_t>{1, 3}));
}

TEST_F(HandlerTest, StandardChannelsAnswerByKindAndThePublishCheckboxComesOnce)
{
    // None yet: the fall-backs.
    EXPECT_EQ(handler.mixChannel(), nullptr);
    // Without a mix slider the effect counts in full, while the missing checkboxes below count as
    // off.
    EXPECT_EQ(handler.mixAmountAtTime(FxTime{0.0}), 1.0);
    EXPECT_FALSE(handler.shouldFlipPoints());
    EXPECT_FALSE(handler.useInputPoints());
    EXPECT_FALSE(handler.useAbsolutePoints());

    ASSERT_TRUE(handler.addFloatSlider("Amount", 1, 0.5, 0, 1, 0, 1, 0.1, 0));
    ASSERT_TRUE(handler.addImageReference("Source", 2, 0));
    handler.addMixSlider();
    handler.addFlipCheckbox();
    handler.addInputPointsCheckbox();
    // This channel and the publish checkbox take the ID of the caller, but the handler enters them
    // under the fixed keys 10004 and 10005. Lookup by key and the channel's own ID therefore
    // differ, as the table below spells out.
    handler.addAbsolutePointCheckbox(7);
    handler.addPublishOSCCheckbox(8);
    // Asks for a second publish checkbox under another ID. The first one stays, and no channel 9
    // is made.
    handler.addPublishOSCCheckbox(9);

    const struct {
        const char* what;
        QVChannelBase* channel;
        std::uint32_t key;
        std::uint32_t channelID;
    } cases[] = {
        {"mix", handler.mixChannel(), 10001, 10001},
        {"flip", handler.flipChannel(), 10002, 10002},
        {"input points", handler.inputPointsChannel(), 10003, 10003},
        {"absolute points", handler.absolutePointsChannel(), 10004, 7},
        {"publish", handler.publishOSCChannel(), 10005, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NE(c.channel, nullptr);
        EXPECT_EQ(handler.channelWithID(c.key), c.channel);
        EXPECT_EQ(c.channel->getID(), c.channelID);
    }
    // Counts the children with either ID, so it would catch a second checkbox in the folder even
    // if the map showed only the first.
    EXPECT_EQ(std::count_if(root.getChildren().begin(), root.getChildren().end(),
                            [](const QVChannelBase* child) { return child->getID() == 8 || child->getID() == 9; }),
              1)
        << "a second publish checkbox is not made";
    EXPECT_TRUE(handler.publishOSCChannel()->testFlag(kQVChannelFlagAlwaysSave));
    EXPECT_FALSE(handler.publishOSCChannel()->testFlag(0x10));
    EXPECT_FALSE(handler.publishOSCChannel()->testFlag(0x20)) << "shown";

    // The checkboxes count at time zero only, and only when exactly 1.
    handler.inputPointsChannel()->setValue(kCMTimeZero, 1.0);
    EXPECT_TRUE(handler.useInputPoints());
    handler.flipChannel()->setValue(kCMTimeZero, 1.0);
    EXPECT_TRUE(handler.shouldFlipPoints());
    handler.mixChannel()->setValue(kCMTimeZero, 0.25);
    EXPECT_DOUBLE_EQ(handler.mixAmountAtTime(FxTime{0.0}), 0.25);

    // The image parameter names nothing: not listed.
    EXPECT_TRUE(handler.imageParamIDs().empty());

    // A channel of another kind under a standard key is not that channel.
    auto* stranger = new QVChannelPercent(0.5, KWString("Stranger"), nullptr, 10002, 0);
    handler.addExistingChannel(stranger);
    EXPECT_EQ(handler.channelWithID(10002), stranger);
    // The channel is found under the key, but its kind does not match, so the accessor returns
    // null and the question below falls back to false.
    EXPECT_EQ(handler.flipChannel(), nullptr);
    EXPECT_FALSE(handler.shouldFlipPoints());

    // The publish checkbox goes last again.
    ASSERT_TRUE(handler.addFloatSlider("Late", 3, 0.5, 0, 1, 0, 1, 0.1, 0));
    // Without this the move could do nothing and the check after it would still pass.
    ASSERT_NE(root.getChildren().back(), handler.publishOSCChannel());
    handler.movePublishOSCChannelToEnd();
    EXPECT_EQ(root.getChildren().back(), handler.publishOSCChannel());
    EXPECT_EQ(handler.baseChannel(), &root);
    EXPECT_EQ(handler.rootChannel(), &root);
}

// Two separate questions: whether the handler says that it conforms to a protocol, and whether it
// hands out an object for it. The second can succeed where the first says no.
TEST_F(HandlerTest, ConformanceIsAnsweredForTheFourteenParameterProtocolsOfBothGenerations)
{
    QVChannelFolder newerRoot(nullptr, KWString("Root"), 1);
    QVExtendaParameterHandler_v4 newer(&newerRoot);
    const std::pair<const char*, bool> protocols[] = {
        {"FxParameterCreationAPI", true},          {"FxParameterCreationAPI_v2", true},
        {"FxParameterCreationAPI_v3", true},       {"FxParameterRetrievalAPI", true},
        {"FxParameterRetrievalAPI_v2", true},      {"FxParameterSettingAPI", true},
        {"FxParameterSettingAPI_v2", true},        {"FxOptionalParameterCreationAPI", true},
        {"FxOptionalParameterRetrievalAPI", true}, {"FxOptionalParameterSettingAPI", true},
        {"FxUndoAPI", true},                       {"FxParameterAPIPrivate", true},
        {"FxParameterRetrievalAPIPrivate", true},  {"FxParameterSettingAPIPrivate", true},
        // Served, registered, but not answered.
        {"FxParameterRetrievalAPI_v3", false},     {"FxParameterSettingAPI_v3", false},
        {"FxRenderNotificationAPI", false},        {"FxMixingAPI", false},
        {"FxParameterCreationAPI_v4", false},      {"FxTimingAPI", false},
    };
    for (const auto& [protocol, answers] : protocols) {
        SCOPED_TRACE(protocol);
        // The version plays no part: 0, 1 and 7 must give the same answer.
        for (unsigned version : {0u, 1u, 7u}) {
            EXPECT_EQ(handler.conformsToProtocol(protocol, version), answers);
            EXPECT_EQ(newer.conformsToProtocol(protocol, version), answers);
        }
    }
    // The objects are handed out all the same.
    EXPECT_NE(handler.interfaceForProtocol("FxMixingAPI"), nullptr);
    EXPECT_NE(newer.interfaceForProtocol("FxParameterCreationAPI_v4"), nullptr);
    // Only the newer handler has an object for this protocol; the older one returns null.
    EXPECT_EQ(handler.interfaceForProtocol("FxParameterCreationAPI_v4"), nullptr);
}

// A step of 0.5 gives a fine step of 0.05 and 0.2 gives 0.02. An integer slider takes the coarse
// step but keeps its channel's own fine step.
TEST_F(HandlerTest, SlidersTakeThePlugInsStepAndATenthOfItForTheFineStep)
{
    ASSERT_TRUE(handler.addFloatSlider("Float", 1, 0.5, 0, 10, 0, 10, 0.5, 0));
    ASSERT_TRUE(handler.addPercentSlider("Percent", 2, 0.5, 0, 1, 0, 1, 0.2, 0));
    ASSERT_TRUE(handler.addIntSlider("Int", 3, 5, 0, 10, 0, 10, 2, 0));
    // Taken from an untouched channel of the same class, so the test does not depend on what that
    // default is. For the integer slider a tenth of 2 would be 0.2.
    const double intFine = QVChannelUint32(0.0, KWString("Plain"), nullptr, 9, 0).getFineStep();
    const struct {
        std::uint32_t id;
        double coarse, fine;
    } cases[] = {{1, 0.5, 0.05}, {2, 0.2, 0.02}, {3, 2.0, intFine}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const auto* channel = dynamic_cast<const QVChannel*>(handler.channelWithID(c.id));
        ASSERT_NE(channel, nullptr);
        EXPECT_DOUBLE_EQ(channel->getCoarseStep(), c.coarse);
        EXPECT_DOUBLE_EQ(channel->getFineStep(), c.fine);
    }
}

// The stored value is rounded to the nearest whole number, and the boolean is judged from that
// result: 0.4 rounds to 0 and reads as false although it is not zero, 0.6 rounds to 1 and reads as
// true.
TEST_F(HandlerTest, IntegerAndBooleanReadsTakeTheChannelsRoundedValue)
{
    // The range reaches below zero so that the negative cases can be stored: -2.6 must become -3
    // and not be cut to -2.
    ASSERT_TRUE(handler.addFloatSlider("Amount", 1, 0.0, -10, 10, -10, 10, 0.1, 0));
    auto* channel = dynamic_cast<QVChannel*>(handler.channelWithID(1));
    ASSERT_NE(channel, nullptr);
    const struct {
        double stored;
        std::int32_t asInt;
        bool asBool;
    } cases[] = {
        {2.6, 3, true}, {2.4, 2, true}, {0.4, 0, false}, {0.6, 1, true}, {-2.6, -3, true}, {-0.4, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        channel->setValue(kCMTimeZero, c.stored);
        std::int32_t i = 99;
        // Starts as the opposite of the expected answer, so a getter that returns true without
        // writing is caught.
        bool b = !c.asBool;
        ASSERT_TRUE(handler.getIntValue(&i, 1, FxTime{0.0}));
        ASSERT_TRUE(handler.getBoolValue(&b, 1, FxTime{0.0}));
        EXPECT_EQ(i, c.asInt);
        EXPECT_EQ(b, c.asBool);
    }
    std::int32_t untouched = 7;
    EXPECT_FALSE(handler.getIntValue(&untouched, 2, FxTime{0.0}));
    EXPECT_EQ(untouched, 7);
}

TEST_F(HandlerTest, TheStandardChannelsTakeTheirNamesDefaultsAndFlags)
{
    handler.addMixSlider();
    handler.addFlipCheckbox();
    handler.addInputPointsCheckbox();
    handler.addAbsolutePointCheckbox(10004);
    handler.addPublishOSCCheckbox(10005);
    // The hidden column stands for the three bits of 0x410020 together, the same ones that plug-in
    // flag 0x2 sets.
    const struct {
        const char* what;
        std::uint32_t key;
        const char* nameKey;
        double value;
        bool hidden;
    } cases[] = {
        {"mix", 10001, "Channel Mix", 1.0, false},
        {"flip", 10002, "Channel Flip", 0.0, true},
        {"input points", 10003, "Channel::Input Points", 1.0, true},
        {"absolute points", 10004, "Channel::Absolute Points", 1.0, true},
        {"publish", 10005, "Channel::Publish OSC", 0.0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto* channel = dynamic_cast<const QVChannel*>(handler.channelWithID(c.key));
        ASSERT_NE(channel, nullptr);
        // Compared through the same localisation lookup, so the test holds in any language.
        EXPECT_EQ(channel->getName(), QVLocalizedString(c.nameKey));
        EXPECT_EQ(channel->getValueAsDouble(kCMTimeZero), c.value);
        EXPECT_EQ((channel->getFlags() & 0x410020) == 0x410020, c.hidden);
        // A shown channel must have none of the three bits. The comparison above alone would also
        // pass with only some of them set.
        if (!c.hidden) {
            EXPECT_EQ(channel->getFlags() & 0x410020, 0u) << "shown";
        }
        EXPECT_FALSE(channel->testFlag(0x10));
        EXPECT_TRUE(channel->testFlag(kQVChannelFlagAlwaysSave));
    }
    EXPECT_NE(dynamic_cast<const QVChannelPercent*>(handler.channelWithID(10001)), nullptr);

    // Channels read from a file are entered the same way.
    auto* read = new QVChannelBool(false, KWString("Flip"), &root, 10002, 0x10);
    handler.addStandardChannel(10002, read);
    // The channel entered takes the place of the checkbox added earlier under the same key.
    EXPECT_EQ(handler.flipChannel(), read);
    EXPECT_EQ(read->getFlags() & 0x410020, 0x410020u);
    EXPECT_FALSE(read->testFlag(0x10));
    EXPECT_TRUE(read->testFlag(kQVChannelFlagAlwaysSave));
}

TEST_F(HandlerTest, CustomParametersAreListedInDeclarationOrderThroughRemovalAndCopies)
{
    // Four bytes count the terminating zero.
    const char data[] = "abc";
    for (std::uint32_t id : {5u, 2u, 9u})
        ASSERT_TRUE(handler.addCustomParameter(("Custom " + std::to_string(id)).c_str(), id, data, 4, 0));
    ASSERT_TRUE(handler.addFloatSlider("Amount", 1, 0.5, 0, 1, 0, 1, 0.1, 0));
    // Collects the IDs in list order without sorting, since the order is what is being tested.
    auto ids = [](const QVExtendaParameterHandler& h) {
        std::vector<std::uint32_t> out;
        for (const QVChannelBlindData* custom : h.customParameterList())
            out.push_back(custom->getID());
        return out;
    };
    // Declared as 5, 2, 9 and listed so, whereas parameterIDs sorts by key.
    EXPECT_EQ(ids(handler), (std::vector<std::uint32_t>{5, 2, 9}));
    // A plug-in loaded into this process cannot answer for its custom values
    // in a published template.
    for (std::uint32_t id : {5u, 2u, 9u})
        EXPECT_TRUE(handler.channelWithID(id)->getFlags() & kQVChannelFlagDoNotPublish) << id;
    EXPECT_FALSE(handler.channelWithID(1)->getFlags() & kQVChannelFlagDoNotPublish);
    // A second declaration under 9 replaces the first in the list too.
    ASSERT_TRUE(handler.addCustomParameter("Again", 9, data, 4, 0));
    EXPECT_EQ(ids(handler), (std::vector<std::uint32_t>{5, 2, 9}));
    // The IDs alone would look the same if the list still held the replaced channel, so the
    // pointer is compared with the one in the map.
    EXPECT_EQ(handler.customParameterList().back(), handler.channelWithID(9));
    handler.removeParameter(2);
    EXPECT_EQ(ids(handler), (std::vector<std::uint32_t>{5, 9}));

    // The folder now holds 5, Amount, 9: a copy that leaves out the first
    // child lists only 9, the copy's own channel.
    const struct {
        int skip;
        // A skip of 3 leaves out all three children, so the copy's list is empty even though the
        // source's is not.
        std::vector<std::uint32_t> expected;
    } cases[] = {{0, {5, 9}}, {1, {9}}, {3, {}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.skip);
        QVChannelFolder folder(nullptr, KWString("Copy"), 1);
        const QVExtendaParameterHandler copy(&folder, handler, c.skip);
        EXPECT_EQ(ids(copy), c.expected);
        // A custom channel with another parent would be one of the source's own, listed in the
        // copy by mistake.
        for (const QVChannelBlindData* custom : copy.customParameterList())
            EXPECT_EQ(custom->getParent(), &folder);
    }
}

TEST_F(HandlerTest, PositionedGradientsAndNewCustomDefaults)
{
    // A positioned gradient: its own channel kind, the plain mode, the
    // folding bit as the other gradients.
    ASSERT_TRUE(handler.addGradientPositioned("Placed", 40, 0x8));
    // Declared under the ID that switches a plain gradient to mode 2, to show that this kind does
    // not look at it.
    ASSERT_TRUE(handler.addGradientPositioned("Placed 2989", 2989, 0));
    EXPECT_NE(dynamic_cast<QVChannelGradientPositioned*>(handler.channelWithID(40)), nullptr);
    EXPECT_EQ(handler.gradientModeForParameter(40), 0u);
    EXPECT_EQ(handler.gradientModeForParameter(2989), 0u) << "no colourise mode for this kind";
    EXPECT_FALSE(handler.gradientColorizeForParameter(2989));
    EXPECT_EQ(handler.transactionFactory(40), nullptr) << "no transaction factory";

    const char first[] = "abc";
    ASSERT_TRUE(handler.addCustomParameter("Custom", 5, first, 4, 0));
    ASSERT_TRUE(handler.addFloatSlider("Amount", 1, 0.5, 0, 1, 0, 1, 0.1, 0));
    auto* custom = dynamic_cast<QVChannelBlindData*>(handler.channelWithID(5));
    ASSERT_NE(custom, nullptr);
    const char second[] = "wxyz!";
    struct Case {
        const char* name;
        std::uint32_t id;
        const void* value;
        std::uint32_t size;
        bool ok;
        std::string defaultBytes;
    };
    // The cases run in order on one channel. The two refused calls must therefore leave the six
    // bytes of the first case, and the last one empties the default: a null pointer is accepted
    // and its size of 8 is disregarded.
    const Case cases[] = {
        {"a new default", 5, second, 6, true, std::string(second, 6)},
        {"no such parameter", 77, second, 6, false, std::string(second, 6)},
        {"not a custom parameter", 1, first, 4, false, std::string(second, 6)},
        {"no bytes", 5, nullptr, 8, true, std::string()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(handler.setCustomParameterDefaultValue(c.value, c.size, c.id), c.ok);
        // Looked up again after each call, because the call may have replaced the stored bytes.
        const auto& stored = custom->getDefaultData();
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(stored.data()), stored.size()), c.defaultBytes);
    }
    // The value itself is the plug-in's until the channel is reset.
    const auto value = custom->getPluginDataPtr();
    // Still the four bytes from the declaration: changing the default does not reach into the
    // current value.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(value->data()), value->size()), std::string(first, 4));
}

// With a main loop installed the deletion is left to its next pass, so a plug-in that removes a
// parameter in the middle of a call can finish with the channel first.
TEST_F(HandlerTest, ARemovedChannelGoesOnTheNextPassOfTheMainLoop)
{
    rt::ManualLoop loop;
    rt::MainLoop::install(&loop);
    const int pendingBefore = QVExtendaParameterHandler::pendingChannelDeletions();
    ASSERT_TRUE(handler.addFloatSlider("Gone", 4, 0.5, 0, 1, 0, 1, 0.1, 0));
    QVChannelBase* channel = handler.channelWithID(4);
    handler.removeParameter(4);
    // Out of the map and the folder at once; the plug-in's call may still
    // use it until the loop runs.
    EXPECT_EQ(handler.channelWithID(4), nullptr);
    EXPECT_TRUE(root.getChildren().empty());
    // The channel counts as pending from the moment it is removed, even though neither the map nor
    // the folder knows it any more.
    EXPECT_EQ(QVExtendaParameterHandler::pendingChannelDeletions(), pendingBefore + 1);
    EXPECT_EQ(channel->getName().toUTF8(), "Gone");
    loop.runOnePass();
    EXPECT_EQ(QVExtendaParameterHandler::pendingChannelDeletions(), pendingBefore);

    // A handler released before the pass: the pass finds it gone.
    {
        QVChannelFolder folder(nullptr, KWString("Other"), 1);
        QVExtendaParameterHandler other(&folder);
        ASSERT_TRUE(other.addFloatSlider("Brief", 1, 0.5, 0, 1, 0, 1, 0.1, 0));
        // The handler goes out of scope right after this, with its deletion still waiting in the
        // loop. The pass that follows has to cope without it, and the count must still return to
        // where it was.
        other.removeParameter(1);
    }
    loop.runUntilIdle();
    EXPECT_EQ(QVExtendaParameterHandler::pendingChannelDeletions(), pendingBefore);
    // The loop is a local, so it is uninstalled before it goes out of scope.
    rt::MainLoop::install(nullptr);
}

TEST_F(HandlerTest, DurationsAreFrameCountsThatNoOffsetShifts)
{
    // Without a scene, frames of 1/30 s.
    const struct {
        CMTime duration;
        double frames;
    } cases[] = {
        {CMTimeMake(2, 1), 60.0},
        {CMTimeMake(1, 60), 0.5},
        {kCMTimeZero, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frames);
        EXPECT_DOUBLE_EQ(handler.mediaDurationToFxDuration(c.duration), c.frames);
    }
}

} // namespace handlertest

// The settings channels of the parameter, shape and audio behaviours as a
// newly made behaviour holds them: their order in the behaviour's folder,
// IDs (the project file matches them by ID), names, defaults, limits, slider
// ranges, whether they take keyframes and whether the HUD and the inspector
// show them. One table per behaviour; a value written as kAny is not checked.

#include "ParameterTestKit.h"

#include <Talvex/Application/QVLocalizedString.h>

#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelFolder.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace bhparamtest {
namespace {

// NaN equals nothing, itself included, so check() asks std::isnan before each comparison; an
// unguarded EXPECT_DOUBLE_EQ against it would fail for every channel.
constexpr double kAny = std::numeric_limits<double>::quiet_NaN();

// Three states, because a plain bool has no room for "not checked": with any, check() skips the
// keyframe comparison.
enum class Kf { no, yes, any };
// It has to differ from 0 and 1, which are what the true and false written in the tables become in
// the int fields.
constexpr int kEither = -1; ///< a flag not checked

// Rows are filled by position, and limits left off at the end stay kAny. To reach the slider range
// a row has to write kAny for the limits before it: {…, kAny, kAny, 0, 100} checks a slider from 0
// to 100 and leaves minimum and maximum alone.
struct Row {
    std::uint32_t id;
    const char* key;    ///< name key, or the plain name of "Hidden Channel"
    // Compared just for plain channels; for a folder setting such as a point it is ignored, so
    // those rows write kAny.
    double value;       ///< default read at time zero
    Kf keyframable;
    int inHUD;          ///< shown-in-HUD flag (0x10): 1, 0 or kEither
    int hidden;         ///< hidden flag (0x2): 1, 0 or kEither
    double min = kAny, max = kAny, sliderMin = kAny, sliderMax = kAny;
};

// The rows' order is itself an expectation: check() compares it with the order of the folder's
// children, so sorting a table by ID would make it fail.
struct Table {
    const char* what;
    QVBehaviorFactory* factory;
    std::vector<Row> rows; ///< in the order of the behaviour's folder
};

class SettingsChannelsTest : public ParameterFixture {
protected:
    // Makes one behaviour outside any scene and holds it against its table. An ASSERT failing in
    // here returns from check() alone: the remaining rows of this table are skipped, while the
    // calling test goes on to its next table.
    void check(const Table& table)
    {
        SCOPED_TRACE(table.what);
        // The factory hands over a raw pointer that the test must delete; the channels used below
        // are reached through this behaviour, so it stays alive until the end of check().
        std::unique_ptr<QVBehavior> b(table.factory->createBehavior(KWString(table.what), 0));
        ASSERT_NE(b, nullptr);
        QVChannelFolder* root = b->getRootChannel();
        ASSERT_NE(root, nullptr);
        // The listed IDs in the folder's order.
        std::vector<std::uint32_t> listed, order;
        // Children whose IDs the table doesn't list are left out of the comparison, so a further
        // channel in the folder is no failure. A listed one that is absent shortens the result,
        // and a doubled ID lengthens it; both fail.
        for (const Row& r : table.rows)
            listed.push_back(r.id);
        for (QVChannelBase* c : root->getChildren())
            if (std::find(listed.begin(), listed.end(), c->getID()) != listed.end())
                order.push_back(c->getID());
        // An EXPECT, so that a wrong order still lets the rows below report which channels differ.
        EXPECT_EQ(order, listed) << "created in this order";
        for (const Row& r : table.rows) {
            // The ID joins the trace, since the messages below name just the property that
            // differs.
            SCOPED_TRACE(r.id);
            QVChannelBase* base = root->getChildWithID(r.id);
            ASSERT_NE(base, nullptr);
            // Names are looked up in the string table and so follow the language the test runs in.
            // "Hidden Channel" is compared as it stands, without a lookup.
            const std::string name = std::string(r.key) == "Hidden Channel"
                                         ? std::string("Hidden Channel")
                                         : QVLocalizedString(KWString(r.key)).toUTF8();
            EXPECT_EQ(base->getName().toUTF8(), name);
            // The flag is reduced to a bool first, as the masked bit is 0x10 and would never equal
            // the row's 1.
            if (r.inHUD != kEither) {
                EXPECT_EQ((base->getFlags() & kQVChannelFlagInHUD) != 0, r.inHUD == 1) << "shown in the HUD";
            }
            if (r.hidden != kEither) {
                EXPECT_EQ((base->getFlags() & kQVChannelFlagHidden) != 0, r.hidden == 1) << "hidden";
            }
            // Null when the setting is a folder instead of a single channel; flags and name are
            // therefore read from base, and c serves for values and limits.
            auto* c = dynamic_cast<QVChannel*>(base);
            if (!c) {
                // A folder setting (a position): its members take keyframes
                // as it does.
                auto* folder = dynamic_cast<QVChannelFolder*>(base);
                ASSERT_NE(folder, nullptr);
                ASSERT_FALSE(folder->getChildren().empty());
                // The first member stands for the whole folder: the keyframe check below, and any
                // limits a row gives, are read from it.
                c = dynamic_cast<QVChannel*>(folder->getChildren().front());
                ASSERT_NE(c, nullptr);
            } else if (!std::isnan(r.value)) {
                // Compares within a few units in the last place, so a default such as 0.35 may be
                // a rounding step away from the literal.
                EXPECT_DOUBLE_EQ(c->getValueAsDouble(kCMTimeZero), r.value) << "default";
            }
            if (r.keyframable != Kf::any) {
                EXPECT_EQ(c->isKeyframable(), r.keyframable == Kf::yes) << "keyframable";
            }
            // Each of the four bounds is checked on its own, so a row can give a minimum alone, as
            // Overshoot's Ramp Fraction does with 0.01.
            if (!std::isnan(r.min)) {
                EXPECT_DOUBLE_EQ(c->getMin(), r.min) << "minimum";
            }
            if (!std::isnan(r.max)) {
                EXPECT_DOUBLE_EQ(c->getMax(), r.max) << "maximum";
            }
            if (!std::isnan(r.sliderMin)) {
                EXPECT_DOUBLE_EQ(c->getSliderMin(), r.sliderMin) << "slider minimum";
            }
            if (!std::isnan(r.sliderMax)) {
                EXPECT_DOUBLE_EQ(c->getSliderMax(), r.sliderMax) << "slider maximum";
            }
            // Last in the row, because the reset acts on the channel whose values were read above.
            // A row with neither flag listed is not reset at all.
            if (r.inHUD != kEither || r.hidden != kEither) {
                // The state is saved as the default: a reset brings back
                // the same HUD and hidden flags.
                constexpr std::uint64_t kShown = kQVChannelFlagInHUD | kQVChannelFlagHidden;
                // Both flags are compared before and after even if the row lists one: "Hidden
                // Channel" leaves its HUD flag open, yet a reset must not change it.
                const std::uint64_t before = base->getFlags() & kShown;
                // Called on base, so a folder setting is reset as a folder and not through its
                // first member.
                base->resetToDefault();
                EXPECT_EQ(base->getFlags() & kShown, before) << "flags after a reset";
            }
        }
    }
};

TEST_F(SettingsChannelsTest, RateRampAverageAndTheCurvedRamps)
{
    // The value channels 202 to 204 stand before the frame offsets 200 and 201, so the folder's
    // order is not the order of the IDs.
    const std::vector<Row> ramp = {
        {202, "Ramp Behavior Start Value", 0, Kf::no, true, false},
        {203, "Ramp Behavior End Value", 0, Kf::no, true, false},
        {204, "Ramp Behavior Curvature", 0, Kf::no, true, false},
        {200, "Ramp Behavior Start Frame Offset", 0, Kf::no, false, false},
        {201, "Ramp Behavior End Frame Offset", 0, Kf::no, false, false},
    };
    // A copy, so that the plain Ramp's own row keeps Curvature visible.
    std::vector<Row> curved = ramp;
    curved[2].hidden = true; // Curvature has no effect on them
    // Each Table holds its own copy of the rows, so Exponential and Logarithmic can be given the
    // same list.
    for (const Table& t : {
             Table{"Rate",
                   QVRateBehavior_Factory::_instance,
                   {
                       {200, "Rate Behavior Rate", 0, Kf::no, true, false, kAny, kAny, 0, 100},
                       {201, "Rate Behavior Curvature", 0, Kf::no, true, false},
                       {202, "Rate Behavior End Frame Offset", 0, Kf::no, false, false, kAny, kAny, 0, 100},
                   }},
             Table{"Ramp", QVRampBehavior_Factory::_instance, ramp},
             Table{"Exponential", QVExponentialBehavior_Factory::_instance, curved},
             Table{"Logarithmic", QVLogarithmicBehavior_Factory::_instance, curved},
             Table{"Average",
                   QVAverageBehavior_Factory::_instance,
                   {
                       {200, "Average Behavior Window Size", 10, Kf::no, true, false, 0, 100, 0, 20},
                   }},
         })
        check(t);
}

TEST_F(SettingsChannelsTest, OscillateWriggleAndRandomize)
{
    // Wave Shape comes first in the folder although its ID is 205, and Absolute stands between
    // Speed and the offsets.
    check({"Oscillate",
           QVOscillateBehavior_Factory::_instance,
           {
               {205, "Oscillate Behavior Wave Shape", 0, Kf::yes, true, false},
               {200, "Oscillate Behavior Phase", 0, Kf::yes, true, false},
               {201, "Oscillate Behavior Amplitude", 100, Kf::yes, true, false},
               {202, "Oscillate Behavior Speed", 10, Kf::yes, true, false},
               {206, "Oscillate Behavior Absolute", 0, Kf::yes, true, false},
               {203, "Oscillate Behavior Start Frame Offset", 0, Kf::no, false, false},
               {204, "Oscillate Behavior End Frame Offset", 0, Kf::no, false, false},
               {207, "Hidden Channel", 0, Kf::any, kEither, true},
           }});
    // Seed is left unchecked because each new behaviour gets its own. Affect Objects, 213, stands
    // before Seed, 209. Octaves and Frequency Step carry the HUD flag and are hidden at once, so
    // the two flags are independent of each other.
    std::vector<Row> wriggle = {
        {200, "Wriggle Behavior Offset", 100, Kf::yes, true, false},
        {201, "Wriggle Behavior Multiplier", 1, Kf::yes, true, false},
        {202, "Wriggle Behavior Apply Mode", 0, Kf::yes, false, false},
        {203, "Wriggle Behavior Frequency", 1, Kf::yes, true, false, 0, kAny, kAny, 2},
        {204, "Wriggle Behavior Phase", 0, Kf::yes, true, false, kAny, kAny, kAny, 100},
        {205, "Wriggle Behavior Num Octaves", 10, Kf::yes, true, true, 1, 20},
        {206, "Wriggle Behavior Frequency Step", 2, Kf::yes, true, true, 1, kAny, kAny, 10},
        {207, "Wriggle Behavior Noisiness", 0.5, Kf::yes, true, false, 0, 1, 0, 1},
        {208, "Wriggle Behavior Link", 0, Kf::yes, true, false},
        {213, "Wriggle Behavior Affect Objects", 0, Kf::yes, false, false},
        {209, "Wriggle Behavior Seed", kAny, Kf::yes, false, false},
        {211, "Wriggle Behavior Start Frame Offset", 0, Kf::no, true, false},
        {212, "Wriggle Behavior End Frame Offset", 0, Kf::no, true, false},
        {214, "Hidden Channel", 0, Kf::any, kEither, true},
    };
    check({"Wriggle", QVWriggleBehavior_Factory::_instance, wriggle});
    // Randomize: the Wriggle's channels with its own defaults and no Phase.
    wriggle[0].value = 10;
    // Entries are changed by position: 0 is Offset, 3 Frequency and 4 Phase. A row inserted above
    // them would move these edits onto other channels.
    wriggle[3].value = 10;
    // With a default of 10 the Wriggle's slider maximum of 2 would leave the value off the slider.
    wriggle[3].sliderMax = 20;
    // Phase is still expected in the folder, with its ID, default and HUD flag; it is just hidden.
    wriggle[4].hidden = true;
    check({"Randomize", QVRandomizeBehavior_Factory::_instance, wriggle});
}

TEST_F(SettingsChannelsTest, OvershootMidiDiscreteAndClamp)
{
    // All four take their settings without keyframes except for MIDI's Value and Scale and the
    // whole of Clamp.
    for (const Table& t : {
             Table{"Overshoot",
                   BHOvershootBehavior_Factory::_instance,
                   {
                       {202, "Overshoot Behavior Start Value", 0, Kf::no, true, false},
                       {203, "Overshoot Behavior End Value", 0, Kf::no, true, false},
                       {205, "Overshoot Behavior Ramp Fraction", 0.35, Kf::no, true, false, 0.01},
                       {206, "Overshoot Behavior Ring Cycles", 3, Kf::no, true, false, 0.01, 100, kAny, 10},
                       {204, "Overshoot Behavior Acceleration", 0, Kf::no, true, false},
                       {200, "Overshoot Behavior Start Frame Offset", 0, Kf::no, false, false},
                       {201, "Overshoot Behavior End Frame Offset", 0, Kf::no, false, false},
                   }},
             Table{"MIDI",
                   QVMidiBehavior_Factory::_instance,
                   {
                       {200, "Midi Behavior Note Type", 2, Kf::no, true, false},
                       {201, "Midi Behavior Note", 0, Kf::no, true, false, -1, 255, -1, 255},
                       {202, "Midi Behavior Value", 0, Kf::yes, true, false, 0, 1, 0, 1},
                       {203, "Midi Behavior Scale", 1, Kf::yes, true, false},
                   }},
             Table{"Discrete",
                   QVDiscreteBehavior_Factory::_instance,
                   {
                       {200, "Discrete Behavior Step Size", 10, Kf::no, true, false, 0},
                       {201, "Discrete Behavior Offset", 0, Kf::no, true, false},
                   }},
             Table{"Clamp",
                   QVClampBehavior_Factory::_instance,
                   {
                       {202, "Clamp Behavior Operation", 2, Kf::yes, true, false},
                       {200, "Clamp Behavior Min", 0, Kf::yes, true, false},
                       {201, "Clamp Behavior Max", 10, Kf::yes, true, false},
                   }},
         })
        check(t);
}

TEST_F(SettingsChannelsTest, ShapeWriggleRandomizeAndOscillate)
{
    // Apply To at 302 has no counterpart in the parameter Wriggle, so from there on positions and
    // IDs are shifted by one against that table.
    std::vector<Row> wriggle = {
        {300, "Shape Wriggle Behavior Offset", 100, Kf::yes, true, false},
        {301, "Shape Wriggle Behavior Multiplier", 1, Kf::yes, true, false},
        {302, "Shape Wriggle Behavior Apply To", 0, Kf::yes, true, false},
        {303, "Shape Wriggle Behavior Apply Mode", 0, Kf::yes, false, false},
        {304, "Shape Wriggle Behavior Frequency", 1, Kf::yes, true, false, 0, kAny, kAny, 2},
        {305, "Shape Wriggle Behavior Phase", 0, Kf::yes, true, false, kAny, kAny, kAny, 100},
        {306, "Shape Wriggle Behavior Num Octaves", 10, Kf::yes, true, true, 1, 20},
        {307, "Shape Wriggle Behavior Frequency Step", 2, Kf::yes, true, true, 1, kAny, kAny, 10},
        {308, "Shape Wriggle Behavior Noisiness", 0.5, Kf::yes, true, false, 0, 1, 0, 1},
        {309, "Shape Wriggle Behavior Link", 0, Kf::yes, true, false},
        {310, "Shape Wriggle Preserve Angle", 1, Kf::yes, true, false},
        {311, "Shape Wriggle Behavior Seed", kAny, Kf::yes, false, false},
        {312, "Hidden Channel", 0, Kf::any, kEither, true},
    };
    check({"Shape Wriggle", QVShapeWriggleBehavior_Factory::_instance, wriggle});
    wriggle[0].value = 10;
    // Frequency is entry 4 here, not 3. Its slider maximum is left at 2, so Shape Randomize is
    // expected to start at 10 with a slider ending at 2, unlike the parameter Randomize with 20.
    wriggle[4].value = 10;
    wriggle[5].hidden = true;
    check({"Shape Randomize", QVShapeRandomizeBehavior_Factory::_instance, wriggle});
    // The three points, 305 to 307, are folders: check() reads their keyframe state from the first
    // member, and their values are compared separately below.
    check({"Shape Oscillate",
           QVShapeOscillateBehavior_Factory::_instance,
           {
               {303, "Shape Oscillate Behavior Wave Shape", 0, Kf::any, true, false},
               {300, "Shape Oscillate Behavior Phase", 0, Kf::yes, true, false},
               {301, "Shape Oscillate Behavior Amplitude", 100, Kf::yes, true, false},
               {302, "Shape Oscillate Behavior Speed", 10, Kf::yes, true, false},
               {308, "Shape Oscillate Behavior Alternate Phase", 1, Kf::any, true, false},
               {304, "Shape Oscillate Behavior Oscillate Around", 0, Kf::any, false, false},
               {305, "Shape Oscillate Behavior Base Point", kAny, Kf::yes, false, false},
               {306, "Shape Oscillate Behavior Baseline Start", kAny, Kf::yes, false, false},
               {307, "Shape Oscillate Behavior Baseline End", kAny, Kf::yes, false, false},
               {309, "Hidden Channel", 0, Kf::any, kEither, true},
           }});
    // The three points' defaults.
    std::unique_ptr<QVBehavior> o(QVShapeOscillateBehavior_Factory::_instance->createBehavior(KWString("O"), 0));
    struct Point {
        std::uint32_t id;
        double x, y;
    };
    // The baseline runs from -300 to 300 on the first coordinate, with the base point in its
    // middle; whole numbers, so exact comparison is enough.
    for (const Point p : {Point{305, 0, 0}, Point{306, -300, 0}, Point{307, 300, 0}}) {
        auto* folder = dynamic_cast<QVChannelFolder*>(o->getRootChannel()->getChildWithID(p.id));
        ASSERT_NE(folder, nullptr) << p.id;
        // Guards the two index accesses that follow.
        ASSERT_GE(folder->getChildren().size(), 2u) << p.id;
        EXPECT_EQ(dynamic_cast<QVChannel*>(folder->getChildren()[0])->getValueAsDouble(kCMTimeZero), p.x) << p.id;
        EXPECT_EQ(dynamic_cast<QVChannel*>(folder->getChildren()[1])->getValueAsDouble(kCMTimeZero), p.y) << p.id;
    }
}

TEST_F(SettingsChannelsTest, AutoPanAndTheAudioFade)
{
    // The starting values sit on the limits: Pan Position at its minimum of -100, Depth at its
    // maximum of 200. The settings written with Kf::any are not checked for keyframes.
    check({"Auto Pan",
           QVAudioAutoPanBehavior_Factory::_instance,
           {
               {200, "Audio Auto Pan Behavior Pan Position", -100, Kf::no, true, false, -100, 100, -100, 100},
               {201, "Audio Auto Pan Behavior Depth", 200, Kf::no, true, false, 0, 200, 0, 200},
               {202, "Audio Auto Pan Behavior Direction", 1, Kf::any, true, false},
               {203, "Audio Auto Pan Behavior Volume Type", 0, Kf::any, true, false},
               {204, "Audio Auto Pan Behavior Gain", 0, Kf::any, true, false},
               {205, "Audio Auto Pan Behavior Loops", 1, Kf::no, true, false, 1, kAny, kAny, 30},
               {206, "Audio Auto Pan Behavior Apply Volume", 0, Kf::any, true, false},
               {207, "Audio Auto Pan Behavior End Condition", 0, Kf::any, true, false},
               {208, "Audio Auto Pan Start Offset", 0, Kf::no, false, false},
               {209, "Audio Auto Pan End Offset", 0, Kf::no, false, false},
           }});
    // Pan Position and Depth step by 1 and 0.1.
    std::unique_ptr<QVBehavior> pan(QVAudioAutoPanBehavior_Factory::_instance->createBehavior(KWString("P"), 0));
    // Steps are not part of Row, so a second behaviour is made to read them.
    for (std::uint32_t id : {200u, 201u}) {
        auto* c = dynamic_cast<QVChannel*>(pan->getRootChannel()->getChildWithID(id));
        ASSERT_NE(c, nullptr) << id;
        EXPECT_DOUBLE_EQ(c->getCoarseStep(), 1) << id;
        EXPECT_DOUBLE_EQ(c->getFineStep(), 0.1) << id;
    }
    // Gain is made as the tracks' level channels are.
    EXPECT_NE(pan->getRootChannel()->getChildWithID(204)->getFlags() & kQVChannelFlagDecibelLevel, 0u);
    // With both flags left open these rows check order, name and default, and the reset is
    // skipped.
    check({"Audio Fade",
           QVAudioFadeInOutBehavior_Factory::_instance,
           {
               {200, "Fade In Out Behavior Fade In Time", 20, Kf::any, kEither, kEither},
               {201, "Fade In Out Behavior Fade Out Time", 20, Kf::any, kEither, kEither},
               {202, "Fade In Out Behavior Start Frame Offset", 0, Kf::any, kEither, kEither},
               {203, "Fade In Out Behavior End Frame Offset", 0, Kf::any, kEither, kEither},
           }});
}

} // namespace
} // namespace bhparamtest

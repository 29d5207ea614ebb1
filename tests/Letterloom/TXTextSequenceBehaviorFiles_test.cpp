// The first-generation text sequence behaviour in project files: a round
// trip, and the conversions reading makes for files of older versions. The
// fixtures of tests/data/Letterloom (README-sequence.md) were written
// through the model and given the old version number;
// PLEXA_UPDATE_SAMPLES=1 makes them again.

#include "TextLayerFixture.h"

#include <Letterloom/TXSequenceParams.h>
#include <Letterloom/TXTextSequenceBehavior.h>
#include <Letterloom/TXTextSequenceBehavior_Factory.h>

#include <paramlink/QVChannel2D.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFolder.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>

namespace txtextsequencebehaviorfiles_test {

using Seq = TXSequenceChannels;

// Builds a project, saves it as XML, changes its version number and reads it back, so that one
// saved text can stand for files of several versions. made() produces the XML, fixture() takes it
// from disk, atVersion() rewrites the version tag, and readBehavior() loads the result and hands
// out the behaviour for checking. The conversions under test run during that load, before a test
// sees a value.
class TXTextSequenceBehaviorFilesTest : public txtest::TextLayerFixture {
protected:
    static std::string fixturePath(const std::string& name)
    {
        return std::string(PLEXA_TEST_DATA_DIR "/Letterloom/").append(name);
    }

    /// A project with one text layer carrying one sequence behaviour edited
    /// by `edit`, saved.
    std::string made(const std::function<void(TXTextSequenceBehavior&)>& edit)
    {
        QVDocument& document = currentDocument();
        importInto(document, {writeFile("sequence.txt", "Sequence")});
        TXTextInput& layer = *textLayers(document).back();
        auto* b = dynamic_cast<TXTextSequenceBehavior*>(
            TXTextSequenceBehavior_Factory::_instance->createBehavior(KWString("Sequence"), 0));
        // The behaviour joins the layer before edit runs, because an edit such as addChannel()
        // also acts on the layer's matching channels.
        layer.addBehavior(b, nullptr);
        edit(*b);
        return save(document);
    }

    /// The committed fixture, or (with PLEXA_UPDATE_SAMPLES) the one made
    /// now at that version, written over it.
    std::string fixture(const std::string& name, const std::string& version,
                        const std::function<void(TXTextSequenceBehavior&)>& edit)
    {
        // The temporary stream closes at the end of this statement, so the file is complete before
        // it is opened for reading below. Without the variable, edit is not called and the file on
        // disk alone decides what is tested.
        if (std::getenv("PLEXA_UPDATE_SAMPLES"))
            std::ofstream(fixturePath(name), std::ios::binary | std::ios::trunc) << atVersion(made(edit), version);
        std::ifstream in(fixturePath(name), std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        // A file that cannot be opened gives an empty string, which is reported here by name.
        EXPECT_FALSE(bytes.str().empty()) << "make it with PLEXA_UPDATE_SAMPLES=1: " << name;
        return bytes.str();
    }

    static std::string atVersion(const std::string& xml, const std::string& version)
    {
        // Only the first match is replaced and the rest of the text stays as it was, so cases made
        // from one text differ by version alone. A text whose tag does not fit the pattern comes
        // back unchanged.
        return std::regex_replace(xml, std::regex("<qvml version=\"[0-9.]+\">"), "<qvml version=\"" + version + "\">",
                                  std::regex_constants::format_first_only);
    }

    TXTextSequenceBehavior& readBehavior(const std::string& xml)
    {
        QVDocument& document = read(xml);
        // EXPECT is used because the ASSERT macros return without a value, which does not compile
        // in a function that returns a reference.
        EXPECT_EQ(textLayers(document).size(), 1u);
        TXTextSequenceBehavior* found = nullptr;
        // The loop would keep the last match, but made() puts exactly one such behaviour on the
        // layer.
        for (QVBehavior* b : textLayers(document).front()->getBehaviors())
            if (auto* s = dynamic_cast<TXTextSequenceBehavior*>(b))
                found = s;
        EXPECT_NE(found, nullptr);
        return *found;
    }

    static QVChannel& channel(TXTextSequenceBehavior& b, std::uint32_t id)
    {
        // The cast is to a reference, so an ID that names a channel of another kind throws
        // std::bad_cast instead of yielding a null pointer.
        return dynamic_cast<QVChannel&>(*b.getSequenceChannels().findChannel(id, 0, 0));
    }
    static QVChannelFolder& folder(TXTextSequenceBehavior& b, std::uint32_t id)
    {
        return dynamic_cast<QVChannelFolder&>(*b.getSequenceChannels().findChannel(id, 0, 0));
    }
    static double at0(const QVChannelBase* c) { return dynamic_cast<const QVChannel&>(*c).getValueAsDouble(kCMTimeZero); }
};

TEST_F(TXTextSequenceBehaviorFilesTest, ARoundTripKeepsTheParametersAndTheShownChannels)
{
    const std::string xml = made([](TXTextSequenceBehavior& b) {
        TXSequenceParams& p = b.getParams();
        p.getSelectChan()->setValue(kCMTimeZero, TXSequenceParams::kWords);
        p.getSpreadChan()->setValue(kCMTimeZero, 2.5);
        p.getRepeatChan()->setValue(kCMTimeZero, 3.0);
        p.getOffsetBehaviorChan()->setValue(kCMTimeZero, TXSequenceParams::kEaseOut);
        channel(b, Seq::kBaselineID).setValue(kCMTimeZero, 12.0);
        // Setting a value does not show a channel. addChannel() does, and this shown state must
        // survive the file for isChannelEnabled() to hold below.
        b.addChannel(b.getSequenceChannels().findChannel(Seq::kBaselineID, 0, 0));
    });
    TXTextSequenceBehavior& b = readBehavior(xml);
    const TXSequenceParams& p = b.getParams();
    EXPECT_EQ(p.getSelectChan()->getValueAsInt(kCMTimeZero), TXSequenceParams::kWords);
    EXPECT_DOUBLE_EQ(p.getSpreadChan()->getValueAsDouble(kCMTimeZero), 2.5);
    EXPECT_DOUBLE_EQ(p.getRepeatChan()->getValueAsDouble(kCMTimeZero), 3.0) << "a current file keeps its repeats";
    EXPECT_EQ(p.getOffsetBehaviorChan()->getValueAsInt(kCMTimeZero), TXSequenceParams::kEaseOut);
    EXPECT_DOUBLE_EQ(channel(b, Seq::kBaselineID).getValueAsDouble(kCMTimeZero), 12.0);
    EXPECT_TRUE(b.isChannelEnabled(Seq::kBaselineID));
    ASSERT_NE(b.getTextLayout(), nullptr);
    auto& layerBaseline =
        dynamic_cast<QVChannel&>(*b.getTextLayout()->getSequenceChannels().findChannel(Seq::kBaselineID, 0, 0));
    // Nodes of every kind on the layer's baseline are counted, so a node put on twice while
    // loading would make this 2.
    EXPECT_EQ(layerBaseline.getNumberOfCurveProcessingNodes(), 1u) << "one node after loading";
    EXPECT_EQ(b.getSequenceChannels().getFormatFolder().getChildWithID(Seq::kTrackingPercentID), nullptr);
}

TEST_F(TXTextSequenceBehaviorFilesTest, VersionOneBackAndForthRunsAtHalfTheRepeats)
{
    const std::string xml = fixture("sequence-back-and-forth-1.0.plxn", "1.0", [](TXTextSequenceBehavior& b) {
        b.getParams().getOffsetBehaviorChan()->setValue(kCMTimeZero, TXSequenceParams::kBackAndForth);
        b.getParams().getRepeatChan()->setValue(kCMTimeZero, 4.0);
    });
    struct Case {
        const char* version;
        double repeat;
    };
    // The saved shape is back and forth with 4 repeats. Versions 1.0 and 1.9 read it as 4 / 2 = 2,
    // while 2.0 and later keep 4, so the two middle cases pin the limit from both sides.
    for (const Case& c : {Case{"1.0", 2.0}, Case{"1.9", 2.0}, Case{"2.0", 4.0}, Case{"5.10", 4.0}}) {
        SCOPED_TRACE(c.version);
        QVChannelDouble& repeat = *readBehavior(atVersion(xml, c.version)).getParams().getRepeatChan();
        EXPECT_DOUBLE_EQ(repeat.getValueAsDouble(kCMTimeZero), c.repeat);
    }
    // Linear sweeps keep their repeats in version 1 too.
    const std::string linear = std::regex_replace(
        xml, std::regex("(id=\"107\"[^>]* value=\")1"), "$010", std::regex_constants::format_first_only);
    // In the replacement "$010" the group is the two-digit $01 and the last 0 is literal, so the
    // shape's value 1 becomes 0. If the pattern did not match, the shape would stay back and forth
    // and the result would be 2, not 4.
    EXPECT_DOUBLE_EQ(
        readBehavior(atVersion(linear, "1.0")).getParams().getRepeatChan()->getValueAsDouble(kCMTimeZero), 4.0);
}

TEST_F(TXTextSequenceBehaviorFilesTest, BlursOfVersionTwoAreDoubledThenMadeTwoDimensional)
{
    // The single face blur, shown and saved as the older versions kept it.
    const std::string xml = fixture("sequence-face-blur-2.0.plxn", "2.0", [](TXTextSequenceBehavior& b) {
        QVChannel& single = channel(b, Seq::kFaceBlurObsoleteID);
        // Flag 0x2 hides a channel, 0x8 keeps it out of the file and 0x400000 marks it obsolete.
        // With 0x8 still set, the 3.0 below would not reach the saved text.
        single.resetFlag(0x2 | 0x8 | 0x400000, true);
        single.setValue(kCMTimeZero, 3.0);
    });
    struct Case {
        const char* version;
        double single;
        double pair;
        bool copied;
    };
    // In 2.0 the single 3 is doubled to 6 and the pair takes 6 and 6, so the copy has to follow
    // the doubling. In 3.0 the 3 is copied as it is. From 4.0 on nothing is converted: the single
    // keeps its 3 and the pair stays at 0.
    for (const Case& c : {Case{"2.0", 6.0, 6.0, true}, Case{"3.0", 3.0, 3.0, true}, Case{"4.0", 3.0, 0.0, false},
                          Case{"5.10", 3.0, 0.0, false}}) {
        SCOPED_TRACE(c.version);
        TXTextSequenceBehavior& b = readBehavior(atVersion(xml, c.version));
        QVChannel& single = channel(b, Seq::kFaceBlurObsoleteID);
        QVChannelFolder& pair = folder(b, Seq::kFaceBlurID);
        EXPECT_DOUBLE_EQ(single.getValueAsDouble(kCMTimeZero), c.single);
        EXPECT_DOUBLE_EQ(at0(pair.getChild(0)), c.pair);
        EXPECT_DOUBLE_EQ(at0(pair.getChild(1)), c.pair);
        // The flag was cleared before saving, so it is set here only where reading did the copy.
        EXPECT_EQ(single.testFlag(0x400000), c.copied) << "the single blur marked obsolete";
        if (c.copied) {
            EXPECT_FALSE(pair.testFlag(0x2)) << "the pair takes the single's shown state";
            EXPECT_FALSE(pair.testFlag(0x8));
            // The child holds the copied value, so it too must lose the flag that keeps it from
            // being saved, or the next save would drop the blur.
            EXPECT_FALSE(pair.getChild(0)->testFlag(0x8));
        }
    }
}

TEST_F(TXTextSequenceBehaviorFilesTest, AnUntouchedRotationTakesTheSingleRotationAsItsZ)
{
    const std::string xml = fixture("sequence-single-rotation-4.0.plxn", "4.0", [](TXTextSequenceBehavior& b) {
        QVChannel& single = channel(b, Seq::kRotationObsoleteID);
        single.resetFlag(0x2 | 0x8 | 0x400000, true);
        single.setValue(kCMTimeZero, 0.75);
    });
    // Both versions give the same result, because this conversion depends on whether the rotation
    // was edited and not on the version number.
    for (const char* version : {"4.0", "5.10"}) {
        SCOPED_TRACE(version);
        TXTextSequenceBehavior& b = readBehavior(atVersion(xml, version));
        QVChannelFolder& rotation = folder(b, Seq::kRotationID);
        EXPECT_DOUBLE_EQ(at0(rotation.getChild(2)), 0.75);
        // Only Z, child 2, takes the single value; X stays at its 0.
        EXPECT_DOUBLE_EQ(at0(rotation.getChild(0)), 0.0);
        EXPECT_FALSE(rotation.getChild(2)->testFlag(0x2));
        EXPECT_FALSE(rotation.getChild(2)->testFlag(0x8)) << "Z is saved from now on";
        EXPECT_FALSE(rotation.testFlag(0x2)) << "the single rotation was shown";
    }
    // A rotation that was edited keeps its own Z.
    const std::string touched = made([](TXTextSequenceBehavior& b) {
        QVChannel& single = channel(b, Seq::kRotationObsoleteID);
        // Only the flag against saving is cleared here, which is enough to get the single
        // rotation's 0.75 into the file beside the edited X.
        single.resetFlag(0x8, true);
        single.setValue(kCMTimeZero, 0.75);
        dynamic_cast<QVChannel&>(*folder(b, Seq::kRotationID).getChild(0)).setValue(kCMTimeZero, 0.25);
    });
    QVChannelFolder& rotation = folder(readBehavior(touched), Seq::kRotationID);
    EXPECT_DOUBLE_EQ(at0(rotation.getChild(0)), 0.25);
    // Z stays at 0 although the file also holds a single rotation of 0.75, since the X of 0.25
    // counts as an edit of the whole rotation.
    EXPECT_DOUBLE_EQ(at0(rotation.getChild(2)), 0.0);
}

} // namespace txtextsequencebehaviorfiles_test

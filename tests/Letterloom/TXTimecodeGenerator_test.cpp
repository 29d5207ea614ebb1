// The timecode generator: timecode modes of rates, the two lists of bases,
// each base's mode and frame length, the current timecode (start timecode,
// frame and offset counted in the base), the typed timecode, the three
// formats, the label, the source base, and preparation only inside the
// node's time extent.

#include "TextLayerFixture.h"

#include <Letterloom/TXChannelString.h>
#include <Letterloom/TXTextStyle.h>
#include <Letterloom/TXTimecodeGenerator.h>
#include <widgetry/WGTimecodeFormatter.h>
#include <reelbase/HostBridgeFake.h>
#include <reelbase/RBHostObject.h>
#include <reelbase/RBMediaRefChannel.h>
#include <reelbase/RBObservableFolder.h>

#include <Talvex/Application/QVApplication.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/RenderEngine/QVRenderState.h>

#include <cmtime/KWTimeRange.h>
#include <kernwell/KWHashWriteStream.h>
#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelText.h>
#include <paramlink/QVChannelTimecode.h>

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <thread>
#include <vector>
#include <string>

namespace txtimecodegenerator_test {

// Checks what a timecode generator shows for a given frame, rate, base, offset and format,
// comparing whole strings that were worked out by hand. The inScene helper sets the scene's rate
// and length, creates the node through its registered factory and remembers the scene, and frame()
// then turns frame numbers into times of that scene, so inScene has to run first. The textAt
// helper asks generateString directly, while the extent test goes through prepareForRender and
// reads the stored string. The host test builds its own scene under a fake bridge instead.
class TXTimecodeGeneratorTest : public txtest::TextLayerFixture {
protected:
    /// A generator in the current document's scene, whose rate is `rate`
    /// (NTSC as flagged) and which lasts `frames` frames.
    TXTimecodeGenerator& inScene(double rate, bool ntsc, int frames = 300)
    {
        QVDocument& document = currentDocument();
        QVScene* scene = document.getScene();
        scene->getSettings().setFrameRate(rate, ntsc);
        // Read back only after the rate is set, so the scene's length and later frame() times are
        // exact multiples of the scene's own frame, with no rounding from a decimal rate such as
        // 29.97.
        const CMTime d = scene->getSettings().getFrameDuration();
        scene->setTimeRange(KWTimeRange(kCMTimeZero, CMTimeMultiply(d, frames)));
        auto* generator = dynamic_cast<TXTimecodeGenerator*>(
            theApp->createSceneNode(TXTimecodeGenerator::kFactoryID, KWString("Timecode"), 0));
        EXPECT_NE(generator, nullptr);
        scene->addNode(generator, KWString("Timecode"), 0, false, nullptr);
        // frame() dereferences this pointer, so it must be set before a test asks for a time.
        _scene = scene;
        return *generator;
    }

    CMTime frame(int n) const { return CMTimeMultiply(_scene->getFrameDuration(), n); }

    // Calls generateString with nothing but a time set in the parameters. It bypasses
    // prepareForRender, so the string stored in the node is not what is compared here.
    static std::string textAt(TXTimecodeGenerator& g, const CMTime& t)
    {
        QVRenderParams params;
        params.setTime(t);
        KWString out;
        g.generateString(out, params);
        return out.toUTF8();
    }

    QVScene* _scene = nullptr;
};

TEST(TXTimecodeGeneratorModes, TheModeOfARate)
{
    struct Case {
        double rate;
        bool drop;
        int mode;
    };
    // The drop flag matters at only some rates. It turns 30 into mode 6, the same as 29.97
    // drop-frame, and 24 into mode 1, the same as 23.976, but leaves 23.976 itself in mode 1.
    // Rates that match no entry, including 0, end in mode 16.
    const Case cases[] = {
        {29.97, true, 6},   {29.97, false, 5}, {30.0, true, 6},   {30.0, false, 7},   {23.976, false, 1},
        {23.976, true, 1},  {24.0, true, 1},   {24.0, false, 2},  {25.0, true, 3},    {59.94, false, 10},
        {59.94, true, 11},  {60.0, true, 11},  {60.0, false, 12}, {50.0, false, 8},   {90.0, false, 13},
        {100.0, false, 14}, {120.0, false, 15}, {119.88, false, 15}, {12.5, false, 16}, {0.0, false, 16},
        {30.00000005, false, 7}, // within 1e-7 of a whole rate counts as whole
    };
    for (const Case& c : cases)
        EXPECT_EQ(TXTimecodeGenerator::getTimecodeMode(c.rate, c.drop), c.mode) << c.rate << (c.drop ? " DF" : "");
}

TEST_F(TXTimecodeGeneratorTest, EachBaseHasItsModeAndFrameLength)
{
    TXTimecodeGenerator& g = inScene(25, false);
    struct Case {
        int tag;
        int mode;
        CMTime target;
    };
    // The tag is the menu value, the mode is what it resolves to, and several tags can share one
    // mode: tags 1, 2, 5, 13 and 18 all give mode 3 with different frame lengths. Tag 1, for
    // instance, is 15360/153600, a tenth of a second, while tag 5 is 6144/153600, or 1/25 s.
    const Case cases[] = {
        {0, 3, CMTimeMake(1, 25)}, // the project's
        {1, 3, CMTimeMake(15360, 153600)},
        {2, 3, CMTimeMake(10240, 153600)},
        {3, 1, CMTimeMake(5005, 120000)},
        {4, 2, CMTimeMake(6400, 153600)},
        {5, 3, CMTimeMake(6144, 153600)},
        {6, 5, CMTimeMake(4004, 120000)},
        {7, 6, CMTimeMake(4004, 120000)},
        {8, 7, CMTimeMake(5120, 153600)},
        {9, 8, CMTimeMake(3072, 153600)},
        {10, 10, CMTimeMake(2002, 120000)},
        {11, 11, CMTimeMake(2002, 120000)},
        {12, 12, CMTimeMake(2560, 153600)},
        {13, 3, CMTimeMake(5120, 153600)},
        {14, 16, CMTimeMake(5120, 153600)},
        {15, 13, CMTimeMake(2560, 230400)},
        {16, 14, CMTimeMake(2560, 256000)},
        {17, 15, CMTimeMake(2560, 307200)},
        {18, 3, CMTimeMake(5120, 153600)},
    };
    for (const Case& c : cases) {
        g.getTimecodeBaseChannel()->setValue(kCMTimeZero, c.tag, false);
        EXPECT_EQ(g.getTimecodeBase(), c.mode) << "tag " << c.tag;
        // CMTimeCompare looks at the duration and not at its value and timescale, so 4004/120000
        // would also equal 1001/30000.
        EXPECT_EQ(CMTimeCompare(g.getTargetFrameDuration(), c.target), 0) << "tag " << c.tag;
    }
    // "Any other rate" counts the frames of its frame length.
    g.getTimecodeBaseChannel()->setValue(kCMTimeZero, 14, false);
    // Tag 14 has a frame length of 5120/153600 s, which is 1/30 s, hence 30 frames a second
    // although the project runs at 25.
    EXPECT_EQ(g.getTimecodeModeRecord().fps, 30);
    // Outside a host there is no sequence to ask.
    double rate = 1;
    bool drop = true;
    EXPECT_FALSE(g.getFrameRateAndDropFrameForSequence(&rate, &drop));
    EXPECT_EQ(rate, 0.0);
    EXPECT_FALSE(drop);
    EXPECT_EQ(g.associatedModelObject(), nullptr);
}

namespace {

// The host's side: an effect whose stack lies in a sequence of a rate.
class HostSequence : public RBSequence {
public:
    CMTime timecodeFrameDuration() const override { return frame; }
    bool timecodeDisplayDropFrame() const override { return drop; }
    CMTime frame = kCMTimeZero;
    bool drop = false;
};

// A null sequence pointer stands for a clip that lies in no sequence. The pointer is borrowed, so
// the sequence must outlive its use here.
class HostClip : public RBAnchoredObject {
public:
    KWTimeRange clippedRange() const override { return {}; }
    RBSequence* sequence() const override { return in; }
    RBSequence* in = nullptr;
};

// A null clip pointer stands for an effect that is not on a timeline.
class HostEffect : public RBPlexaEffectFake {
public:
    RBAnchoredObject* effectStackAnchoredObject() const override { return clip; }
    RBAnchoredObject* clip = nullptr;
};

class HostEffectObject : public RBHostObject {
public:
    std::string className() const override { return "RBPlexaEffect"; }
    rt::UndoManager* undoManager() const override { return nullptr; }
};

// Joins both roles in one object: a folder that can hold the scene's root channel and an
// observable folder that answers with the host object. The host object is borrowed and has to
// outlive the folder.
class HostEffectFolder : public QVChannelFolder, public RBObservableFolder {
public:
    explicit HostEffectFolder(RBHostObject* host) : QVChannelFolder(nullptr, KWString("effect"), 1), _host(host) {}
    RBHostObject* hostObject() const override { return _host; }

private:
    RBHostObject* _host;
};

} // namespace

TEST_F(TXTimecodeGeneratorTest, TheHostSequencesRateAndDropFrameSetTheProjectBase)
{
    QVScene scene(nullptr);
    HostEffectObject hostObject;
    HostEffectFolder folder(&hostObject);
    folder.push_back(scene.getRootChannel());
    // Declared after the folder and the scene, so its destructor runs before theirs and takes the
    // root channel out while both still exist. It also does so when an ASSERT leaves the test
    // early.
    struct Release {
        HostEffectFolder& folder;
        QVScene& scene;
        ~Release() { folder.removeDescendant(scene.getRootChannel()); }
    } release{folder, scene};
    auto bridge = std::make_shared<HostBridgeFake>();
    bridge->setHosted(true);
    auto effect = std::make_shared<HostEffect>();
    HostClip clip;
    HostSequence sequence;
    bridge->setPlexaEffect(effect);
    HostBridge::Scope scope(bridge);
    auto* g = dynamic_cast<TXTimecodeGenerator*>(
        theApp->createSceneNode(TXTimecodeGenerator::kFactoryID, KWString("Timecode"), 0));
    ASSERT_NE(g, nullptr);
    scene.addRootNode(g);
    // Fatal, because the cases below mean nothing unless the scene counts as hosted.
    ASSERT_EQ(scene.getHost(), 1);
    EXPECT_EQ(g->associatedModelObject(), effect);
    struct Case {
        const char* what;
        bool inClip, inSequence;
        CMTime frame;
        bool drop;
        bool found;
        double rate;
        int mode;
    };
    // The expected rate is the reciprocal of the sequence's frame length: 1001/30000 s gives
    // 30000/1001, about 29.97, and the drop flag then decides between modes 6 and 5. Without a
    // clip or a sequence the rate is 0 and the base is mode 17, which is distinct from the 16 of
    // an unmatched rate.
    const Case cases[] = {
        {"an effect outside the timeline", false, false, kCMTimeZero, false, false, 0.0, 17},
        {"a clip outside a sequence", true, false, kCMTimeZero, false, false, 0.0, 17},
        {"29.97 drop-frame", true, true, CMTimeMake(1001, 30000), true, true, 30000.0 / 1001.0, 6},
        {"29.97 non-drop", true, true, CMTimeMake(1001, 30000), false, true, 30000.0 / 1001.0, 5},
        {"25", true, true, CMTimeMake(1, 25), false, true, 25.0, 3},
        {"23.976", true, true, CMTimeMake(1001, 24000), false, true, 24000.0 / 1001.0, 1},
    };
    for (const Case& c : cases) {
        // The same clip and sequence are linked or unlinked for each case, so the generator has to
        // ask the host afresh and may not keep the previous answer.
        effect->clip = c.inClip ? &clip : nullptr;
        clip.in = c.inSequence ? &sequence : nullptr;
        sequence.frame = c.frame;
        sequence.drop = c.drop;
        double rate = -1;
        // Starts as the opposite of the case's flag, so an output that was left unwritten fails
        // the check.
        bool drop = !c.drop;
        EXPECT_EQ(g->getFrameRateAndDropFrameForSequence(&rate, &drop), c.found) << c.what;
        EXPECT_DOUBLE_EQ(rate, c.rate) << c.what;
        EXPECT_EQ(drop, c.found && c.drop) << c.what;
        EXPECT_EQ(g->getTimecodeBase(), c.mode) << c.what;
    }
}

TEST_F(TXTimecodeGeneratorTest, TheApplicationAndTheHostListTheirOwnBases)
{
    TXTimecodeGenerator& g = inScene(30, false);
    const std::vector<std::int32_t> application = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 15, 16, 17};
    // Differs from the application's list only by tag 13 in second place, hence 17 entries against
    // 16. Tags 14 and 18 are in neither list, though the generator still resolves them when they
    // are set.
    const std::vector<std::int32_t> host = {0, 13, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 15, 16, 17};
    EXPECT_EQ(g.getTimecodeBaseChannel()->getTags(), application);
    EXPECT_EQ(g.getTimecodeBaseChannel()->getNumberOfStrings(), 16u);
    g.setTimecodeBaseForPlexaOrRLT(false, false);
    EXPECT_EQ(g.getTimecodeBaseChannel()->getTags(), host);
    EXPECT_EQ(g.getTimecodeBaseChannel()->getNumberOfStrings(), 17u);
    g.setTimecodeBaseForPlexaOrRLT(true, false);
    EXPECT_EQ(g.getTimecodeBaseChannel()->getTags(), application);

    // A file whose base is the source brings the host's list.
    g.getTimecodeBaseChannel()->setValue(kCMTimeZero, 13, false);
    // At this point the generator has the application's list, which lacks tag 13, yet holds 13 as
    // its value. The host's list found after reading must therefore come from loading the value.
    const std::string xml = save(*_scene->getDocument());
    QVDocument& again = read(xml);
    TXTimecodeGenerator* loaded = nullptr;
    for (auto it = again.getScene()->begin_t<TXTimecodeGenerator>(); it != again.getScene()->end_t<TXTimecodeGenerator>();
         ++it)
        loaded = *it;
    ASSERT_NE(loaded, nullptr) << xml;
    EXPECT_EQ(loaded->getTimecodeBaseChannel()->getTags(), host);
    EXPECT_EQ(loaded->getTimecodeBaseChannel()->getValueAsInt(kCMTimeZero), 13);
}

TEST_F(TXTimecodeGeneratorTest, ChannelsAndTheirDefaults)
{
    TXTimecodeGenerator& g = inScene(30, false);
    EXPECT_EQ(g.getFolder()->getID(), 507u);
    EXPECT_EQ(g.getCurrentTimecodeChannel()->getID(), 503u);
    EXPECT_EQ(g.getCurrentTimecodeChannel()->getValueAsInt(kCMTimeZero), 1);
    EXPECT_EQ(g.getValueChannel()->getID(), 500u);
    EXPECT_EQ(g.getOffsetChannel()->getID(), 504u);
    // The offset is one number for the whole layer, while the typed value below may be animated.
    EXPECT_FALSE(g.getOffsetChannel()->isKeyframable());
    EXPECT_TRUE(g.getValueChannel()->isKeyframable());
    EXPECT_EQ(g.getFormatChannel()->getID(), 506u);
    EXPECT_EQ(g.getTimecodeBaseChannel()->getID(), 501u);
    EXPECT_EQ(g.getLabelChannel()->getID(), 505u);
    EXPECT_TRUE(g.getLabelChannel()->getString().utf16().empty());
    EXPECT_EQ(g.getUseProjectTimeChannel()->getID(), 508u);
    EXPECT_TRUE(g.getUseProjectTimeChannel()->testFlag(kQVChannelFlagHidden));
    EXPECT_TRUE(g.showBackgroundRect());
    EXPECT_TRUE(g.getFormatter().allowsNegative());
    // The string is rebuilt from the time and the channels, so it has no place in a saved file.
    EXPECT_TRUE(g.getStringChannel().testFlag(kQVChannelFlagNotSaved));
    // A copy has its own channels and formatter, with the same values.
    g.getLabelChannel()->setString(KWString("TC "));
    std::unique_ptr<TXTimecodeGenerator> copy(new TXTimecodeGenerator(g, 0));
    ASSERT_NE(copy->getLabelChannel(), g.getLabelChannel());
    EXPECT_EQ(copy->getLabelChannel()->getString().toUTF8(), "TC ");
    // The formatter is set up anew by each generation, so two generators sharing one would change
    // each other's settings.
    EXPECT_NE(&copy->getFormatter(), &g.getFormatter());
}

TEST_F(TXTimecodeGeneratorTest, EachProjectFrameIsOneFrameOfTheBase)
{
    // 30 frames a second in a 25 frames a second project: one second of the
    // project shows as 25 frames of the 30-frame timecode.
    TXTimecodeGenerator& g = inScene(25, false);
    g.getTimecodeBaseChannel()->setValue(kCMTimeZero, 8, false);
    EXPECT_EQ(textAt(g, frame(0)), "00:00:00:00");
    EXPECT_EQ(textAt(g, frame(25)), "00:00:00:25");
    // Project frame 31 is frame 31 of the base: 30 frames make one second and one is left over,
    // although 31 frames of the project last 1.24 seconds.
    EXPECT_EQ(textAt(g, frame(31)), "00:00:01:01");
    // In the project's own base the second is complete.
    g.getTimecodeBaseChannel()->setValue(kCMTimeZero, 0, false);
    EXPECT_EQ(textAt(g, frame(25)), "00:00:01:00");
    // Between frames the frame shown is the one the time falls in.
    EXPECT_EQ(textAt(g, CMTimeAdd(frame(25), CMTimeMake(1, 100))), "00:00:01:00");
}

TEST_F(TXTimecodeGeneratorTest, DropFrameProjectsCountDropFrameWithStartAndOffset)
{
    TXTimecodeGenerator& g = inScene(29.97, true, 20000);
    EXPECT_EQ(g.getTimecodeBase(), 6);
    EXPECT_EQ(textAt(g, frame(1799)), "00:00:59;29");
    // Drop-frame skips the numbers 00 and 01 at the start of each minute except every tenth, so
    // the frame after 00:00:59;29 is named 00:01:00;02.
    EXPECT_EQ(textAt(g, frame(1800)), "00:01:00;02");
    g.getOffsetChannel()->setValue(kCMTimeZero, 10.9, false); // whole frames
    // The offset 10.9 counts as 10, and 1790 + 10 gives frame 1800 again. Rounding up to 11 would
    // show ;03.
    EXPECT_EQ(textAt(g, frame(1790)), "00:01:00;02");
    _scene->getSettings().startTimecode = 17982 - 1800; // ten minutes less one
    // The start is 16182, and 16182 + 1790 + 10 = 17982. Ten drop-frame minutes hold 10 × 1800 − 9
    // × 2 = 17982 frames, so this lands exactly on the tenth minute, where no numbers are skipped.
    EXPECT_EQ(textAt(g, frame(1790)), "00:10:00;00");
    // A negative offset before the start shows a negative timecode.
    _scene->getSettings().startTimecode = 0;
    g.getOffsetChannel()->setValue(kCMTimeZero, -30, false);
    EXPECT_EQ(textAt(g, frame(0)), "-00:00:01;00");
    // The same frames in the non-drop 29.97 base.
    g.getOffsetChannel()->setValue(kCMTimeZero, 0, false);
    g.getTimecodeBaseChannel()->setValue(kCMTimeZero, 6, false);
    // Without skipped numbers, 1800 frames at 30 to the second are exactly one minute.
    EXPECT_EQ(textAt(g, frame(1800)), "00:01:00:00");
}

TEST_F(TXTimecodeGeneratorTest, ATypedTimecodeIgnoresTheTime)
{
    TXTimecodeGenerator& g = inScene(25, false);
    g.getCurrentTimecodeChannel()->setValue(kCMTimeZero, 0, false);
    // The typed value is a count of frames, not a fixed reading. The same 1800 shows as
    // 00:01:00;02 in drop-frame and, since 1800 / 25 = 72 seconds, as 00:01:12:00 in the 25-frame
    // base.
    g.getValueChannel()->setValue(kCMTimeZero, 1800, false);
    g.getTimecodeBaseChannel()->setValue(kCMTimeZero, 7, false); // 29.97 drop-frame
    EXPECT_EQ(textAt(g, frame(0)), "00:01:00;02");
    EXPECT_EQ(textAt(g, frame(99)), "00:01:00;02");
    g.getTimecodeBaseChannel()->setValue(kCMTimeZero, 5, false); // 25
    EXPECT_EQ(textAt(g, frame(7)), "00:01:12:00");
}

TEST_F(TXTimecodeGeneratorTest, FormatsAndTheLabel)
{
    TXTimecodeGenerator& g = inScene(25, false);
    g.getCurrentTimecodeChannel()->setValue(kCMTimeZero, 0, false);
    g.getTimecodeBaseChannel()->setValue(kCMTimeZero, 5, false);
    g.getValueChannel()->setValue(kCMTimeZero, 25.0 * 3600 * 25 + 37, false); // 25 h 1.48 s
    g.getLabelChannel()->setString(KWString("TC "));
    struct Case {
        int format;
        const char* text;
    };
    // Clock time has two decimal places and does not wrap after a day.
    const Case cases[] = {{0, "TC 25:00:01:12"}, {1, "TC 25:00:01.48"}, {2, "TC 2250037"}};
    for (const Case& c : cases) {
        g.getFormatChannel()->setValue(kCMTimeZero, c.format, false);
        EXPECT_EQ(textAt(g, frame(0)), c.text) << c.format;
    }
    EXPECT_EQ(g.getFormatter().hmsSecondsDecimalPlaces(), 2);
    EXPECT_FALSE(g.getFormatter().hmsHas24HourRollover());
}

TEST_F(TXTimecodeGeneratorTest, TheSourceBaseCountsTheRenderTimeOffHost)
{
    TXTimecodeGenerator& g = inScene(25, false);
    g.getTimecodeBaseChannel()->setValue(kCMTimeZero, 13, false);
    g.getOffsetChannel()->setValue(kCMTimeZero, 5, false);
    // Off a host the render time serves as the source time, and the offset still applies: 25 + 5 =
    // 30 frames, one second and five frames.
    EXPECT_EQ(textAt(g, frame(25)), "00:00:01:05");
    // An indefinite source time shows nothing.
    QVRenderParams params;
    params.setTime(frame(25));
    // Only this entry is made indefinite. The render time is still frame 25, so the empty string
    // shows that the source base depends on this entry.
    params.getHostTimes()[1] = kCMTimeIndefinite;
    KWString out;
    g.generateString(out, params);
    EXPECT_TRUE(out.utf16().empty());
}

TEST_F(TXTimecodeGeneratorTest, OnlyFramesInsideTheExtentRegenerate)
{
    TXTimecodeGenerator& g = inScene(25, false, 100);
    // The range is a start and a duration, so it covers frames 10 to 29 and frame 30 is the first
    // one outside.
    g.setTimeExtent(KWTimeRange(frame(10), frame(20)), false);
    g.prepareForRender(QVRenderState(frame(12)));
    // Frame 12 shows as 12 and not as 2: the count runs from the start of the scene, not from the
    // start of the node.
    EXPECT_EQ(g.getString().toUTF8(), "00:00:00:12");
    // Before the start and after the last frame the last string stays.
    g.prepareForRender(QVRenderState(frame(9)));
    EXPECT_EQ(g.getString().toUTF8(), "00:00:00:12");
    g.prepareForRender(QVRenderState(frame(30)));
    EXPECT_EQ(g.getString().toUTF8(), "00:00:00:12");
    g.prepareForRender(QVRenderState(frame(29)));
    EXPECT_EQ(g.getString().toUTF8(), "00:00:01:04");
    // The parameters' form too, with the time floored to its frame.
    QVRenderParams params;
    // One millisecond into frame 10, well short of the next frame at 40 ms.
    params.setTime(CMTimeAdd(frame(10), CMTimeMake(1, 1000)));
    g.prepareForRender(params);
    EXPECT_EQ(g.getString().toUTF8(), "00:00:00:10");
    ASSERT_FALSE(g.getTextObjects().empty()) << "laid out";
}

TEST_F(TXTimecodeGeneratorTest, HashesOnFourThreadsAreThoseOfTheirOwnFrames)
{
    // The formatter is set up again by every generation, under the layer's
    // lock: threads hashing other frames never see each other's text.
    TXTimecodeGenerator& g = inScene(29.97, true, 400);
    // The stream, the visited list and the parameters are local to each call, so the generator is
    // the only thing the threads share.
    const auto hashAt = [&](int n) {
        KWHashWriteStream stream;
        QVObjectList visited;
        QVRenderParams params;
        params.setTime(frame(n));
        return g.getHashForState(stream, params, visited);
    };
    std::vector<KWHash128> expected;
    // Computed one after another before any thread starts, for frames 1, 101, 201 and 301, all
    // within the scene's 400.
    for (int n = 0; n < 4; ++n)
        expected.push_back(hashAt(100 * n + 1));
    // Each thread adds only to its own element, so the counters need no lock, and they are read
    // after every thread has been joined.
    std::vector<int> mismatches(4, 0);
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&, i] {
            for (int k = 0; k < 25; ++k)
                mismatches[i] += hashAt(100 * i + 1) != expected[i];
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(mismatches, std::vector<int>(4, 0));
}

TEST_F(TXTimecodeGeneratorTest, TheFactoryMakesGeneratorsAndPreviews)
{
    currentDocument();
    std::unique_ptr<QVSceneNode> node(theApp->createSceneNode(TXTimecodeGenerator::kFactoryID, KWString("T"), 0));
    ASSERT_NE(dynamic_cast<TXTimecodeGenerator*>(node.get()), nullptr);
    // The preview is a separate node that the caller owns, as is the node from the factory as long
    // as no scene has taken it.
    std::unique_ptr<QVSceneNode> preview(static_cast<TXTimecodeGenerator*>(node.get())->getPreviewSceneNode());
    auto* p = dynamic_cast<TXTimecodeGenerator*>(preview.get());
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->getCurrentStyleForInsertion()->getSizeChannel().getValueAsDouble(kCMTimeZero), 16.0);
    EXPECT_EQ(TXTimecodeGenerator::kFactoryID.getString().toUTF8(), "213B4CD0-21C2-492B-9591-E32C571F1EBA");
}

} // namespace txtimecodegenerator_test

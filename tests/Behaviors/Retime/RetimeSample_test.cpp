// samples/behaviours/retime.plxn: a 30 fps, 60-frame project whose one layer
// holds eleven image elements showing the same 40 x 40 orange picture, each
// named after the one retime behaviour it carries over frames 10 to 49. A
// single still has no retiming, so the picture is a sequence of two equal
// frames (retime-still1.png and retime-still2.png beside the project):
// whichever frame a behaviour asks for, the picture is the same. PLEXA_UPDATE_SAMPLES=1 writes both
// files; otherwise the sample is made again in a scratch folder and the
// committed one is opened from its own folder: its still must be the one
// made, every element's retime frame must equal the made one's at every
// frame, and the stateless mappings must equal their formulas.

#include "../BasicMotion/BasicMotionTestKit.h"

#include <Behaviors/Retime/QVFlashFrameRetimeBehavior.h>
#include <Behaviors/Retime/QVHoldFrameBehavior.h>
#include <Behaviors/Retime/QVLoopRetimeBehavior.h>
#include <Behaviors/Retime/QVPingPongRetimeBehavior.h>
#include <Behaviors/Retime/QVReplayRetimeBehavior.h>
#include <Behaviors/Retime/QVReverseLoopRetimeBehavior.h>
#include <Behaviors/Retime/QVReverseRetimeBehavior.h>
#include <Behaviors/Retime/QVScrubRetimeBehavior.h>
#include <Behaviors/Retime/QVSetSpeedRetimeBehavior.h>
#include <Behaviors/Retime/QVStrobeRetimeBehavior.h>
#include <Behaviors/Retime/QVStutterRetimeBehavior.h>

#include <Talvex/Behaviors/QVRetimingBehavior.h>
#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVImageElement.h>

#include <chronalg/Chronalg.h>
#include <imageio/KWImageIO.h>
#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceCache.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelSeed.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace bhretimesampletest {
namespace {

using namespace bhmotiontest;

// Class ID that createSceneNode turns into a footage node; make casts the result to QVFootage and
// stops if the cast yields null.
constexpr KWUUID kFootageClassID{0x0D38AC82u, 0xF69B11D6u, 0xB2920003u, 0x93670732u};
// First and last frame of every behaviour, both inclusive, so each lasts kE - kO + 1 = 40 frames.
// The same two values go to the mapping formulas, which keeps the behaviours and their expected
// results in step.
constexpr double kO = 10, kE = 49;
const CMTime kFrame = CMTimeMake(1, 30);

// Reads the whole file as raw bytes, with no newline translation, so that PNGs can be compared
// exactly. A file that cannot be opened gives an empty string rather than an error; the test
// relies on this to notice a project that has not been made yet.
std::string readText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// One retime behaviour of the sample. The name is also the key that pairs the made element with
// the one read back, so it must be unique among the rows: elementNamed returns the first match.
struct Row {
    const char* name;
    /// Adds the behaviour and sets it up.
    std::function<void(BasicMotionFixture&, QVImageElement*)> make;
    /// The media frame (from 0) at local frame l; none for the random and
    /// eased ones, checked against the generator alone.
    std::function<double(double)> map;
};

class RetimeSampleTest : public BasicMotionFixture {
protected:
    // Static, as are the lambdas' other needs, because the lambdas in rows() capture nothing and
    // get the fixture as an argument.
    template <class B> static B* on(BasicMotionFixture& f, QVBehaviorFactory* factory, QVImageElement* element);

    static std::vector<Row> rows();

    /// The sample in `folder`: retime-still.png and retime.plxn.
    void make(const std::string& folder)
    {
        std::filesystem::create_directories(folder);
        KWBitmap bitmap(40, 40, KWPixelFormat::kRGBA8, KWColorSpaceCache::sRGB(), false);
        for (int y = 0; y < 40; ++y) {
            // Each row's address is asked for rather than computed from the width, so the loop
            // does not depend on how rows are padded. Within a row a pixel takes four bytes, so x
            // = 39 writes bytes 156 to 159.
            unsigned char* row = bitmap.getRowAddress(y);
            for (int x = 0; x < 40; ++x) {
                const unsigned char orange[4] = {255, 128, 0, 255};
                std::memcpy(row + 4 * x, orange, 4);
            }
        }
        for (const char* frame : {"1", "2"})
            KWImageIO::writePNG(bitmap, KWURL(KWString(folder + "/retime-still" + frame + ".png")));
        // The bracketed range names both PNGs as one sequence, so the footage has frames to
        // retime.
        const std::string still = folder + "/retime-still[1-2].png";
        scene().getSettings().duration = 60;
        layer()->setName(KWString("Retimes"));
        const std::vector<Row> all = rows();
        for (std::size_t i = 0; i < all.size(); ++i) {
            auto* footage =
                dynamic_cast<QVFootage*>(_app.createSceneNode(kFootageClassID, KWString("retime-still[1-2].png"), 0));
            ASSERT_NE(footage, nullptr);
            ASSERT_EQ(footage->openURL(KWURL(KWString(still))), 0);
            // addFootageNode only reports success, not the element it made. The elements present
            // beforehand are remembered, and the one missing from this set afterwards is the new
            // one.
            std::set<QVImageElement*> before;
            for (auto it = scene().begin_t<QVImageElement>(); it != scene().end_t<QVImageElement>(); ++it)
                before.insert(*it);
            ASSERT_TRUE(scene().addFootageNode(footage, layer(), KWVector2<float>(0.0f, 0.0f), true,
                                               QVScene::kFootageVisual, kCMTimeZero, kCMTimeNegativeInfinity, 0,
                                               nullptr, false, nullptr));
            QVImageElement* element = nullptr;
            for (auto it = scene().begin_t<QVImageElement>(); it != scene().end_t<QVImageElement>(); ++it)
                if (!before.count(*it))
                    element = *it;
            ASSERT_NE(element, nullptr);
            // The name must be set before saving, since the test looks elements up by it in both
            // the made scene and the opened one.
            element->setName(KWString(all[i].name), false);
            // A row of pictures across the frame, all shown the whole project.
            element->getPositionChannel().getX().setInitialValue(-300.0 + 60.0 * double(i));
            // Offset and extent live on the channel root. Starting at zero and lasting 60 frames
            // of 1/30 s, or 2 s, the element covers the whole project, so its local frames agree
            // with the project frames the test walks through.
            auto* root = dynamic_cast<QVChannelObjectRoot*>(element->getRootChannel());
            ASSERT_NE(root, nullptr);
            root->setTimeOffset(kCMTimeZero, true);
            root->setTimeExtent(KWTimeRange(kCMTimeZero, CMTimeMultiply(kFrame, 60)), true);
            // Runs last for the element, once its timing is in place, and adds the single retime
            // behaviour the test later counts.
            all[i].make(*this, element);
        }
        layer()->setTimeExtent(KWTimeRange(kCMTimeZero, CMTimeMultiply(kFrame, 60)));
        settle();
        const std::string project = folder + "/retime.plxn";
        // Saving has to come after settle(). The document stays open in the fixture, and its scene
        // is what the test later uses as the made side.
        ASSERT_TRUE(_document->save(KWURL(KWString(project)), KWURL(KWString(project))));
        // The still by its name alone: an absolute location would name the
        // folder the sample was made in; it is found beside the project.
        const std::string bare = std::regex_replace(readText(project), std::regex("<pathURL>[^<]*/([^/<]*)</pathURL>"),
                                                    "<pathURL>$1</pathURL>");
        std::ofstream(project, std::ios::binary | std::ios::trunc) << bare;
    }

    static QVImageElement* elementNamed(QVScene& scene, const char* name)
    {
        for (auto it = scene.begin_t<QVImageElement>(); it != scene.end_t<QVImageElement>(); ++it)
            if ((*it)->getName().toUTF8() == name)
                return *it;
        return nullptr;
    }
    // The element's retime value at project frame f, counted from 1: an untouched frame 0 reads 1.
    // Frame 15 is asked for at 15 x 1/30 = 0.5 s. The element must have a retime frame channel,
    // which the test asserts before calling.
    static double shown(QVImageElement* element, double f)
    {
        return element->getRetimeFrame()->getValueAsDouble(CMTimeMultiplyByFloat64(kFrame, f));
    }
};

template <class B>
B* RetimeSampleTest::on(BasicMotionFixture& f, QVBehaviorFactory* factory, QVImageElement* element)
{
    // The cast is unchecked, so f must really be a RetimeSampleTest; make passes *this.
    return static_cast<RetimeSampleTest&>(f).apply<B>(factory, kO, kE - kO + 1, element);
}

// Called once to build the sample and again to check it. Each setting therefore appears twice in a
// row, in the behaviour's channel and in the formula, and the two must be changed together.
// Changing either the settings or the names also means writing the committed sample again.
std::vector<Row> RetimeSampleTest::rows()
{
    using namespace Chronalg;
    return {
        {"Hold Frame",
         [](BasicMotionFixture& f, QVImageElement* e) {
             on<QVHoldFrameBehavior>(f, QVHoldFrameBehavior_Factory::_instance, e)
                 ->getHoldOffsetChannel()
                 ->setValue(kCMTimeZero, 4);
         },
         [](double l) { return hold(l, kO, kE, 4); }},
        {"Loop",
         [](BasicMotionFixture& f, QVImageElement* e) {
             on<QVLoopRetimeBehavior>(f, QVLoopRetimeBehavior_Factory::_instance, e)
                 ->getLoopDurationChannel()
                 ->setValue(kCMTimeZero, 6);
         },
         [](double l) { return loop(l, kO, kE, 6); }},
        {"Reverse Loop",
         [](BasicMotionFixture& f, QVImageElement* e) {
             on<QVReverseLoopRetimeBehavior>(f, QVReverseLoopRetimeBehavior_Factory::_instance, e)
                 ->getLoopDurationChannel()
                 ->setValue(kCMTimeZero, 6);
         },
         [](double l) { return reverseLoop(l, kO, kE, 6); }},
        {"Ping Pong",
         [](BasicMotionFixture& f, QVImageElement* e) {
             on<QVPingPongRetimeBehavior>(f, QVPingPongRetimeBehavior_Factory::_instance, e)
                 ->getDurationChannel()
                 ->setValue(kCMTimeZero, 5);
         },
         [](double l) { return pingPong(l, kO, kE, 5); }},
        {"Strobe",
         [](BasicMotionFixture& f, QVImageElement* e) {
             on<QVStrobeRetimeBehavior>(f, QVStrobeRetimeBehavior_Factory::_instance, e)
                 ->getDurationChannel()
                 ->setValue(kCMTimeZero, 4);
         },
         [](double l) { return strobe(l, kO, kE, 4); }},
        {"Reverse",
         [](BasicMotionFixture& f, QVImageElement* e) {
             on<QVReverseRetimeBehavior>(f, QVReverseRetimeBehavior_Factory::_instance, e);
         },
         [](double l) { return reverse(l, kO, kE); }},
        {"Replay",
         [](BasicMotionFixture& f, QVImageElement* e) {
             // Only the start time is set here. The formula assumes StartFrom::kStartTime, so the
             // row also depends on the behaviour's default for that choice.
             on<QVReplayRetimeBehavior>(f, QVReplayRetimeBehavior_Factory::_instance, e)
                 ->getStartTimeChannel()
                 ->setValue(kCMTimeZero, 3);
         },
         [](double l) { return replay(l, kO, StartFrom::kStartTime, 3); }},
        {"Scrub",
         [](BasicMotionFixture& f, QVImageElement* e) {
             // As with Replay, the formula's OffsetFrom::kStart is not set on the behaviour and
             // has to match its default.
             on<QVScrubRetimeBehavior>(f, QVScrubRetimeBehavior_Factory::_instance, e)
                 ->getOffsetChannel()
                 ->setValue(kCMTimeZero, 5);
         },
         [](double l) { return scrub(l, kO, kE, 5, OffsetFrom::kStart); }},
        {"Set Speed",
         [](BasicMotionFixture& f, QVImageElement* e) {
             // The empty map at the end of this row leaves the made element as the only reference
             // for the values read back.
             auto* b = on<QVSetSpeedRetimeBehavior>(f, QVSetSpeedRetimeBehavior_Factory::_instance, e);
             b->getSpeedChannel()->setValue(kCMTimeZero, 50);
             b->getEaseInTimeChannel()->setValue(kCMTimeZero, 10);
             b->getEaseOutTimeChannel()->setValue(kCMTimeZero, 0);
         },
         {}},
        {"Stutter",
         [](BasicMotionFixture& f, QVImageElement* e) {
             auto* b = on<QVStutterRetimeBehavior>(f, QVStutterRetimeBehavior_Factory::_instance, e);
             // A fixed seed makes the random choice repeatable, without which the made and the
             // opened element could not be compared frame by frame.
             b->getRandomSeedChannel()->setValue(kCMTimeZero, 7);
             b->getStutterAmountChannel()->setValue(kCMTimeZero, 50);
         },
         {}},
        {"Flash Frame",
         [](BasicMotionFixture& f, QVImageElement* e) {
             auto* b = on<QVFlashFrameRetimeBehavior>(f, QVFlashFrameRetimeBehavior_Factory::_instance, e);
             b->getRandomSeedChannel()->setValue(kCMTimeZero, 11);
             b->getRandomFramesChannel()->setValue(kCMTimeZero, 40);
         },
         {}},
    };
}

TEST_F(RetimeSampleTest, TheCommittedSampleIsWhatTheGeneratorMakes)
{
    const std::string samples = std::filesystem::path(std::string(PLEXA_TEST_DATA_DIR "/../../samples/behaviours"))
                                    .lexically_normal()
                                    .string();
    // Only the presence of the variable counts; even an empty value or 0 turns updating on.
    const bool update = std::getenv("PLEXA_UPDATE_SAMPLES") != nullptr;
    const std::string folder = update ? samples : _folder + "/made";
    // Needed in both modes, because it also fills the fixture's scene with the made elements. When
    // updating, the folder is the samples folder itself, so the checks below read back what was
    // just written.
    make(folder);
    // A failed ASSERT inside make returns only from make, so the test has to stop itself here.
    if (HasFatalFailure())
        return;
    const std::string committed = samples + "/retime.plxn";
    ASSERT_FALSE(readText(committed).empty()) << "make it with PLEXA_UPDATE_SAMPLES=1";
    for (const char* frame : {"1", "2"})
        EXPECT_EQ(readText(folder + "/retime-still" + frame + ".png"),
                  readText(samples + "/retime-still" + frame + ".png"));

    // A second document, separate from the fixture's, so that the made and the read scene exist
    // side by side.
    QVDocument opened(false);
    ASSERT_TRUE(opened.open(KWURL(KWString(committed)))) << opened.getReadError().toUTF8();
    for (const Row& row : rows()) {
        SCOPED_TRACE(row.name);
        QVImageElement* made = elementNamed(scene(), row.name);
        QVImageElement* read = elementNamed(*opened.getScene(), row.name);
        ASSERT_TRUE(made && read);
        ASSERT_FALSE(read->getFootage() == nullptr || read->getFootage()->getIsFileMissing())
            << "the still is found beside the sample";
        // Each cast that succeeds adds one. Exactly one retiming behaviour must survive loading,
        // or the frame values could not be put down to the row's behaviour.
        std::size_t retimes = 0;
        for (QVBehavior* behavior : read->getBehaviors())
            retimes += dynamic_cast<QVRetimingBehavior*>(behavior) != nullptr;
        ASSERT_EQ(retimes, 1u);
        ASSERT_TRUE(made->getRetimeFrame() && read->getRetimeFrame());
        bool moved = false;
        for (int f = 0; f < 60; ++f) {
            const double value = shown(read, f);
            ASSERT_DOUBLE_EQ(value, shown(made, f)) << "frame " << f;
            // An empty std::function tests false, and calling it would throw. The formulas count
            // media frames from 0 and the channel from 1, hence the added 1.
            if (row.map) {
                ASSERT_DOUBLE_EQ(value, row.map(f) + 1) << "frame " << f;
            }
            // Outside the behaviour's frames every mapping is the identity.
            if (f < kO) {
                ASSERT_DOUBLE_EQ(value, f + 1.0) << "frame " << f;
            }
            // Compares with the identity, f + 1. For the rows without a formula this is the only
            // check that the behaviour does something: if it were ignored in both documents, their
            // values would still agree.
            moved = moved || value != f + 1.0;
        }
        EXPECT_TRUE(moved) << "the behaviour changes some frame";
    }
}

} // namespace
} // namespace bhretimesampletest

// samples/tracking/matchmove.plxn and stabilize.plxn. disc.plxn and
// shake.plxn are the frames of make-frames.py imported as projects
// (plexa import --as-project --rate 24, see samples/tracking/README.md).
// With PLEXA_UPDATE_SAMPLES=1 this adds the behaviours to them: on the disc
// an Analyze Motion whose one track sits on the disc's centre at frame 0,
// on the square a Match Move taking that track, relative, the square placed
// on the same centre; on the shaking clip a Stabilize (dominant motion). The
// committed files are read back and checked either way. The analyses and
// renders themselves are the command line's (tests/apps/plexa).

#include "TrackingTestKit.h"

#include <Behaviors/Tracking/QVAnalyseMotionBehavior.h>
#include <Behaviors/Tracking/QVMatchMoveBehavior.h>
#include <Behaviors/Tracking/QVStabilizeBehavior.h>
#include <Behaviors/Tracking/QVTrack.h>
#include <Behaviors/Tracking/QVTracewiseTracker.h>

#include <Talvex/Channels/QVChanTrackerMixedRefWithPicker.h>
#include <Talvex/CompositorObject/QVImageElement.h>

#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelPosition3D.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace bhtrackingtest {
namespace {

std::string sampleFolder()
{
    return std::filesystem::weakly_canonical(PLEXA_TEST_DATA_DIR "/../../samples/tracking").string();
}

std::string sampleFile(const char* name) { return sampleFolder() + "/" + name; }

/// Saves the document as `path` with its media named relative to the
/// samples' folder only, so that the file works from any checkout.
void saveSample(QVDocument& document, const std::string& path)
{
    document.save(KWURL(KWString(path)), KWURL(KWString(path)));
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::string xml = text.str();
    const std::string absolute = "<pathURL>" + sampleFolder() + "/";
    for (std::size_t at = xml.find(absolute); at != std::string::npos; at = xml.find(absolute, at))
        xml.replace(at, absolute.size(), "<pathURL>");
    in.close();
    std::ofstream(path, std::ios::binary | std::ios::trunc) << xml;
}

QVImageElement* elementNamed(QVScene& scene, const std::string& prefix)
{
    for (QVSceneNode* root : scene.getRootNodes())
        for (auto it = root->begin_descendants(); it != root->end_descendants(); ++it)
            if (auto* element = dynamic_cast<QVImageElement*>(*it))
                if (element->getName().toUTF8().rfind(prefix, 0) == 0)
                    return element;
    return nullptr;
}

template <class B> B* behaviorOn(QVSceneNode* node)
{
    for (QVBehavior* b : node->getBehaviors())
        if (auto* found = dynamic_cast<B*>(b))
            return found;
    return nullptr;
}

class TrackingSampleTest : public BasicMotionFixture {
protected:
    QVDocument& open(const std::string& path)
    {
        _documents.push_back(std::make_unique<QVDocument>(false));
        QVDocument& document = *_documents.back();
        EXPECT_TRUE(document.open(KWURL(KWString(path)))) << path;
        return document;
    }
    template <class B, class F> B* add(F* factory, QVSceneNode* node)
    {
        auto* b = dynamic_cast<B*>(factory->createBehavior(factory->description(), 0));
        node->addBehavior(b, nullptr);
        b->getRootChannel()->setTimeExtent(node->getTimeExtent());
        return b;
    }
};

TEST_F(TrackingSampleTest, TheMatchMoveSampleFollowsTheDiscsTrack)
{
    const std::string out = sampleFile("matchmove.plxn");
    if (std::getenv("PLEXA_UPDATE_SAMPLES")) {
        QVDocument& document = open(sampleFile("disc.plxn"));
        QVScene& scene = *document.getScene();
        QVImageElement* disc = elementNamed(scene, "disc");
        QVImageElement* square = elementNamed(scene, "square");
        ASSERT_NE(disc, nullptr);
        ASSERT_NE(square, nullptr);
        square->setName(KWString("Square"));
        disc->setName(KWString("Disc"));
        auto* analyse = add<QVAnalyseMotionBehavior>(QVAnalyseMotionBehavior_Factory::_instance, disc);
        QVTracewiseTracker& tracker = *analyse->getTracewiseTracker();
        ASSERT_EQ(tracker.getNumberOfTracks(), 1);
        // The disc's centre at frame 0 in tracker coordinates: (40 − 64, 48 − 40).
        KWVector2<double> centre(-24, 8);
        tracker.setTrackPosition(tracker.getTrack(0), kCMTimeZero, centre, false, true);
        square->getPositionChannel().getX().setValue(kCMTimeZero, -24);
        square->getPositionChannel().getY().setValue(kCMTimeZero, 8);
        auto* match = add<QVMatchMoveBehavior>(QVMatchMoveBehavior_Factory::_instance, square);
        match->getSourceChannel()->setObject(analyse, false);
        match->didSetTrackerSource();
        match->getTransformChannel()->setValue(kCMTimeZero, 1);
        match->updateTrackerFlags();
        saveSample(document, out);
    }
    QVDocument& read = open(out);
    QVImageElement* square = elementNamed(*read.getScene(), "Square");
    QVImageElement* disc = elementNamed(*read.getScene(), "Disc");
    ASSERT_NE(square, nullptr) << "make it with PLEXA_UPDATE_SAMPLES=1";
    ASSERT_NE(disc, nullptr);
    auto* match = behaviorOn<QVMatchMoveBehavior>(square);
    auto* analyse = behaviorOn<QVAnalyseMotionBehavior>(disc);
    ASSERT_NE(match, nullptr);
    ASSERT_NE(analyse, nullptr);
    EXPECT_EQ(match->getSourceObject(), analyse);
    EXPECT_EQ(match->getAssociatedTracker(), analyse->getTracewiseTracker());
    EXPECT_EQ(analyse->getTracewiseTracker()->getTrackerSource(), disc);
    const KWVector2<double> p = analyse->getTracewiseTracker()->getTrackPosition(
        analyse->getTracewiseTracker()->getTrack(0), kCMTimeZero);
    EXPECT_DOUBLE_EQ(p.x, -24);
    EXPECT_DOUBLE_EQ(p.y, 8);
    // Not analysed yet: the square stays where it was put.
    EXPECT_DOUBLE_EQ(square->getPositionChannel().getX().getValueAsDouble(frame(12)), -24);
}

TEST_F(TrackingSampleTest, TheStabilizeSampleHoldsAStabilizeOnTheShakingClip)
{
    const std::string out = sampleFile("stabilize.plxn");
    if (std::getenv("PLEXA_UPDATE_SAMPLES")) {
        QVDocument& document = open(sampleFile("shake.plxn"));
        QVImageElement* shake = elementNamed(*document.getScene(), "shake");
        ASSERT_NE(shake, nullptr);
        shake->setName(KWString("Shake"));
        auto* stabilize = add<QVStabilizeBehavior>(QVStabilizeBehavior_Factory::_instance, shake);
        stabilize->updateTrackerFlags();
        saveSample(document, out);
    }
    QVDocument& read = open(out);
    QVImageElement* shake = elementNamed(*read.getScene(), "Shake");
    ASSERT_NE(shake, nullptr) << "make it with PLEXA_UPDATE_SAMPLES=1";
    auto* stabilize = behaviorOn<QVStabilizeBehavior>(shake);
    ASSERT_NE(stabilize, nullptr);
    EXPECT_EQ(stabilize->getSourceObject(), shake);
    EXPECT_EQ(stabilize->getMethodChannel()->getValueAsInt(kCMTimeZero), 0);
    EXPECT_EQ(stabilize->getBordersChannel()->getValueAsInt(kCMTimeZero), 1);
}

} // namespace
} // namespace bhtrackingtest

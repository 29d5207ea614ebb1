// The tracking behaviours on a 30 fps scene: a moving image layer (a
// 40-frame test clip) as the footage, plain layers as the objects that
// follow it. Track results are keyed by hand where a case needs an
// analysis, so no frame is rendered.

#include "TrackingTestKit.h"

#include <Behaviors/Shape/QVShapeTrackPointsBehavior.h>
#include <Behaviors/Tracking/QVAnalyseMotionBehavior.h>
#include <Behaviors/Tracking/QVGenericStabilizeBehavior.h>
#include <Behaviors/Tracking/QVMatchMoveBehavior.h>
#include <Behaviors/Tracking/QVMatchMovePositionBehavior.h>
#include <Behaviors/Tracking/QVQuenvarTracker.h>
#include <Behaviors/Tracking/QVStabilizeBehavior.h>
#include <Behaviors/Tracking/QVTrack.h>
#include <Behaviors/Tracking/QVTracewiseTracker.h>
#include <Behaviors/Tracking/QVUnstabilizeBehavior.h>
#include <Behaviors/Tracking/UI/QVTrackerPlexaSpecific.h>

#include <Talvex/Application/QVBehaviorFactory.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVNotificationManager.h>
#include <Talvex/Channels/QVChanTrackerMixedRefWithPicker.h>
#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Effects/QVEffect.h>
#include <Talvex/RenderEngine/QVRenderState.h>
#include <Talvex/Retiming/QVRetimingUtil.h>

#include <footloom/FLTestClip.h>
#include <Talvex/Channels/QVChanSceneNodeRef.h>
#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWBitmap.h>
#include <ostrel/JGDominantMotionTrackerInterface.h>
#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelPosition.h>
#include <paramlink/QVChannelPosition3D.h>
#include <paramlink/QVChannelPositionPercent.h>
#include <paramlink/QVChannelQuad.h>
#include <paramlink/QVChannelScale3D.h>
#include <paramlink/QVChannelRotation3D.h>
#include <paramlink/QVChannelTransformSwitch.h>
#include <paramlink/QVCurve.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <chrono>
#include <thread>
#include <limits>
#include <regex>
#include <typeinfo>

namespace bhtrackingtest {
namespace {

// Checks how the tracking behaviours choose a source, turn track results into motion, copy
// themselves and survive being saved and read back. Most cases attach a behaviour through its
// factory, set its source object, call didSetTrackerSource, key the track results and then read
// the object's channels, whose values include what the behaviours add. A change made straight on a
// channel or a track often needs updateTrackerFlags before the dependent flags, names and pop-ups
// follow. The file-format cases save the document, edit the text with regular expressions and read
// it into another document. The cases share the fixture's scene, where the order of the root nodes
// decides which source a behaviour finds.
constexpr std::uint64_t kHidden = 0x2;

// Sets up a 40-frame scene whose root list holds the base fixture's layer, then the moving clip,
// then its footage. The order is part of the set-up: a Match Move or Unstabilize put on the layer
// looks at the node after it, which is the clip.
class TrackingBehaviors : public BasicMotionFixture {
protected:
    TrackingBehaviors()
    {
        const KWTimeRange range(kCMTimeZero, frame(40));
        scene().setTimeRange(range);
        scene().setPlayRange(range);
        _clipFootage = new QVFootage(nullptr, "clip", 7101);
        scene().addRootNodeBefore(_clipFootage, nullptr);
        auto clip = std::make_shared<FLTestClip>(KWURL(KWString("/media/track.mov")));
        clip->setVideo(64, 48, 40, CMTimeMake(1, 30));
        _clipFootage->setClip(clip);
        // The clip follows the layer in the root list (before the footage).
        _clip = makeImage("Clip", _clipFootage, _clipFootage);
        layer()->setTimeExtent(range);
        settle();
    }
    // With a null before the element goes to the end of the root list, so what follows it, and
    // with that the source a behaviour on it finds, depends on what is added later.
    QVImageElement* makeImage(const char* name, QVFootage* footage, QVSceneNode* before = nullptr)
    {
        auto* element = dynamic_cast<QVImageElement*>(
            _app.createSceneNode(builtInClass("QVImageElement_Factory"), KWString(name), 0));
        scene().addRootNodeBefore(element, before);
        element->setFootage(footage, false, 0);
        element->setTimeExtent(KWTimeRange(kCMTimeZero, frame(40)));
        // As a tracking session's start leaves it: tracks are on its timing.
        element->resetRetimingHashToCurrent();
        return element;
    }
    // The cast gives null when the factory makes some other type. The behaviour is on no node yet,
    // so the caller must either add it to one or delete it.
    template <class B, class F> B* make(F* factory)
    {
        return dynamic_cast<B*>(factory->createBehavior(factory->description(), 0));
    }
    // Adds the behaviour at the end of the node's list and spans it over the scene's 40 frames.
    // Attaching may already pick a source and a type, so whatever that choice depends on must be
    // in place before this call.
    template <class B, class F> B* attach(F* factory, QVSceneNode* node)
    {
        B* b = make<B>(factory);
        node->addBehavior(b, nullptr);
        b->getRootChannel()->setTimeExtent(KWTimeRange(kCMTimeZero, frame(40)));
        settle();
        return b;
    }
    /// Keys a track's result at frames f: (x, y), linearly.
    static void keyResult(QVClassicTracker&, QVTrack* track, const std::vector<std::array<double, 3>>& keys)
    {
        // Keys are laid over what the curves already hold: a key at a frame that has one replaces
        // it, and the others stay. Keying {10, 5, −2} after {0, 1, 1} therefore moves the end and
        // leaves the start. A case that wants a clean curve has to delete the old keys first.
        for (const auto& k : keys) {
            linearKeys(&track->result()->getX(), {{k[0], k[1]}});
            linearKeys(&track->result()->getY(), {{k[0], k[2]}});
        }
    }
    // Reads the position with the behaviours applied, not just the stored curve. The frame may be
    // fractional.
    double posX(QVSceneNode* node, double f)
    {
        return transform(node)->getPositionChannel().getX().getValueAsDouble(frame(f));
    }
    double posY(QVSceneNode* node, double f)
    {
        return transform(node)->getPositionChannel().getY().getValueAsDouble(frame(f));
    }

    /// A footage item of one w × h frame (a still).
    QVFootage* stillFootage(int w, int h)
    {
        // The IDs count up from 7201, above the 71xx ones that other cases of this document give
        // by hand, so several stills can stand in one scene.
        auto* footage = new QVFootage(nullptr, "still", _nextFootageID++);
        scene().addRootNodeBefore(footage, nullptr);
        auto clip = std::make_shared<FLTestClip>(KWURL(KWString("/media/still.png")));
        // A single frame is what makes this footage a still, and so no source of motion for the
        // behaviours that ask for a moving image.
        clip->setVideo(w, h, 1, CMTimeMake(1, 30));
        footage->setClip(clip);
        return footage;
    }

    std::uint32_t _nextFootageID = 7201;
    QVFootage* _clipFootage = nullptr;
    QVImageElement* _clip = nullptr;
};

// --- The tracker behaviour base and Analyze Motion --------------------------------------------

TEST_F(TrackingBehaviors, AnalyzeMotionShowsTheActiveTrackerAndAlwaysAssociatesTheTracewiseOne)
{
    auto* a = attach<QVAnalyseMotionBehavior>(QVAnalyseMotionBehavior_Factory::_instance, _clip);
    // Method 1 is the Tracewise tracker, so its folder is shown and the other one is hidden.
    // Exactly one of the two folders carries the hidden flag at a time.
    EXPECT_EQ(a->getMethodChannel()->getValueAsInt(kCMTimeZero), 1);
    EXPECT_EQ(a->getTracewiseTracker()->getRootFolder()->getID(), 203u);
    EXPECT_EQ(a->getQuenvarTracker()->getRootFolder()->getID(), 202u);
    EXPECT_FALSE(a->getTracewiseTracker()->getRootFolder()->testFlag(kHidden));
    EXPECT_TRUE(a->getQuenvarTracker()->getRootFolder()->testFlag(kHidden));
    EXPECT_EQ(a->getTracewiseTracker()->getTrackerSource(), _clip);
    EXPECT_EQ(a->getQuenvarTracker()->getTrackerSource(), _clip);

    a->getMethodChannel()->setValue(kCMTimeZero, 0);
    // Setting the method alone does not move the hidden flags; this call brings the folders in
    // line with the channel.
    a->updateTrackerFlags();
    EXPECT_TRUE(a->getTracewiseTracker()->getRootFolder()->testFlag(kHidden));
    EXPECT_FALSE(a->getQuenvarTracker()->getRootFolder()->testFlag(kHidden));
    // The base tracker follows the method, but the associated tracker stays the Tracewise one even
    // under method 0. Behaviours that take an Analyze Motion as their source reach its tracks
    // through the associated one.
    EXPECT_EQ(a->getTrackerBase(), a->getQuenvarTracker());
    EXPECT_EQ(a->getAssociatedTracker(), a->getTracewiseTracker());
    EXPECT_TRUE(a->canRemoveTracks());
    EXPECT_FALSE(a->canBake());
}

TEST_F(TrackingBehaviors, ACopyHasItsOwnTrackersWithTheSameTracksAndTheTracewiseMethod)
{
    auto* a = attach<QVAnalyseMotionBehavior>(QVAnalyseMotionBehavior_Factory::_instance, _clip);
    QVTracewiseTracker& tracker = *a->getTracewiseTracker();
    // A second track, with results of its own, shows that the copy takes over tracks and their
    // keys, not just the one track a new behaviour starts with.
    tracker.addTrack();
    keyResult(tracker, tracker.getTrack(1), {{0, 5, 6}, {3, 7, 8}});
    // Set to 0 so that the 1 read from the copy further down cannot be the original's value
    // carried over.
    a->getMethodChannel()->setValue(kCMTimeZero, 0);

    QVAnalyseMotionBehavior copy(*a, kQVCopyNewID);
    ASSERT_NE(copy.getTracewiseTracker(), a->getTracewiseTracker());
    EXPECT_EQ(copy.getTracewiseTracker()->getRootFolder()->getID(), 203u);
    EXPECT_EQ(copy.getQuenvarTracker()->getRootFolder()->getID(), 202u);
    // One root folder for each tracker. A copy that made its own trackers and also took over the
    // original's folders would show more than two here.
    EXPECT_EQ(copy.getMethodFolder()->getChildren().size(), 2u);
    ASSERT_EQ(copy.getTracewiseTracker()->getNumberOfTracks(), 2);
    QVTrack* copied = copy.getTracewiseTracker()->getTrack(1);
    EXPECT_DOUBLE_EQ(copied->result()->getX().getValueAsDouble(frame(3)), 7.0);
    EXPECT_EQ(copy.getMethodChannel()->getValueAsInt(kCMTimeZero), 1);

    // Writes into the copy at frame 3 and looks at the original, which must keep its 7. A track or
    // curve shared between the two would show 50 in both.
    KWVector2<double> p(50, 60);
    copy.getTracewiseTracker()->setTrackResultPosition(copied, frame(3), p, false);
    EXPECT_DOUBLE_EQ(tracker.getTrack(1)->result()->getX().getValueAsDouble(frame(3)), 7.0);

    auto* m = make<QVMatchMoveBehavior>(QVMatchMoveBehavior_Factory::_instance);
    // Assignment takes any behaviour by its base class, so the type is checked at run time. A
    // behaviour of another kind is refused with an exception instead of being taken over in part.
    EXPECT_THROW(copy = *m, std::bad_cast);
    delete m;
}

TEST_F(TrackingBehaviors, CopiesOfTheSourcedBehavioursKeepTheirSourceAndSwitches)
{
    // As a paste or a library item makes them: through the factory's copy.
    auto* m = attach<QVMatchMoveBehavior>(QVMatchMoveBehavior_Factory::_instance, layer());
    // The scale switch is off in a new behaviour, so the copy's switch can only be on if it was
    // copied.
    m->getApplyScaleChannel()->setValue(kCMTimeZero, 1);
    auto* s = attach<QVStabilizeBehavior>(QVStabilizeBehavior_Factory::_instance, _clip);
    for (QVBehavior* original : {static_cast<QVBehavior*>(m), static_cast<QVBehavior*>(s)}) {
        auto* factory = dynamic_cast<QVBehaviorFactory*>(original->getFactoryBase()->getFactory());
        ASSERT_NE(factory, nullptr);
        // The copy goes on no node, so the unique pointer has to delete it.
        std::unique_ptr<QVBehavior> copy(factory->createBehaviorCopy(original, 0));
        auto* tt = dynamic_cast<QVTransformationTrackerBehavior*>(copy.get());
        ASSERT_NE(tt, nullptr);
        // A copied behaviour has to find its own source and apply-to channels again. A null here
        // would mean the copy came out without them, and the switch checks below would have
        // nothing to read.
        ASSERT_NE(tt->getSourceChannel(), nullptr);
        ASSERT_NE(tt->getApplyToChannel(), nullptr);
        EXPECT_EQ(tt->applyToScale(), dynamic_cast<QVTransformationTrackerBehavior*>(original)->applyToScale());
        EXPECT_TRUE(tt->applyToPosition());
    }
}

TEST_F(TrackingBehaviors, AnalyzeMotionGoesOnlyOnAMovingImageLayerOfAScene)
{
    // Used only to ask where it may go. It is put on no node and so is deleted by hand at the end.
    auto* a = make<QVAnalyseMotionBehavior>(QVAnalyseMotionBehavior_Factory::_instance);
    EXPECT_TRUE(a->canAddToSceneNode(_clip));
    EXPECT_FALSE(a->canAddToSceneNode(layer()));
    auto* stillFootage = new QVFootage(nullptr, "still", 7102);
    scene().addRootNodeBefore(stillFootage, nullptr);
    auto still = std::make_shared<FLTestClip>(KWURL(KWString("/media/still.png")));
    // The same 64 × 48 size as the moving clip and a single frame, so the frame count is the one
    // thing that can get it refused.
    still->setVideo(64, 48, 1, CMTimeMake(1, 30));
    stillFootage->setClip(still);
    EXPECT_FALSE(a->canAddToSceneNode(makeImage("Still", stillFootage)));
    // This element stands in no scene, which is enough for a refusal. As no scene holds it either,
    // the test deletes it.
    auto* loose = dynamic_cast<QVImageElement*>(
        _app.createSceneNode(builtInClass("QVImageElement_Factory"), KWString("Loose"), 0));
    EXPECT_FALSE(a->canAddToSceneNode(loose));
    delete loose;
    delete a;
}

// The tracking behaviours' own channels as a new behaviour has them: the
// IDs project files store, flags, defaults, ranges and keyframability.
TEST_F(TrackingBehaviors, TheBehavioursChannelsCarryTheirIDsFlagsAndDefaults)
{
    // The four behaviours are left unattached, because attaching picks sources and types and would
    // change the very defaults and flags checked here.
    std::unique_ptr<QVAnalyseMotionBehavior> a(
        make<QVAnalyseMotionBehavior>(QVAnalyseMotionBehavior_Factory::_instance));
    std::unique_ptr<QVMatchMoveBehavior> m(make<QVMatchMoveBehavior>(QVMatchMoveBehavior_Factory::_instance));
    std::unique_ptr<QVStabilizeBehavior> st(make<QVStabilizeBehavior>(QVStabilizeBehavior_Factory::_instance));
    std::unique_ptr<QVMatchMovePositionBehavior> p(
        make<QVMatchMovePositionBehavior>(QVMatchMovePositionBehavior_Factory::_instance));
    ASSERT_TRUE(a && m && st && p);
    // Looks a channel up by its stored ID, for the track indices and corners that the rows name by
    // number instead of by an accessor.
    const auto child = [](QVBehavior* b, std::uint32_t id) { return b->getRootChannel()->getChildWithID(id); };
    // Marks a column with nothing to compare, as for folders and references, which have no single
    // default value. The three apply-to switches give their ID from the channel itself, so those
    // rows check flags and defaults only.
    constexpr double kNone = kNoChannelValue;
    // IDs are unique within one behaviour, not across them: 1402 is Match Move's rotation-scale
    // track index and Stabilize's mode, and 201 is the method in three behaviours but the source
    // in Match Move Position. Files find a channel by its ID, so changing a number here means
    // older documents no longer find theirs.
    const std::vector<ChannelRow> rows = {
        {"method folder", a->getMethodFolder(), 200, 0x2000000, kNone, kNone, kNone, -1, -1},
        {"Analyze Motion's method", a->getMethodChannel(), 201, 0, 1, kNone, kNone, -1, -1},
        {"Match Move's method", m->getMethodChannel(), 201, 0x2, 1, kNone, kNone, -1, -1},
        {"Stabilize's method", st->getMethodChannel(), 201, 0, 0, kNone, kNone, -1, -1},
        {"source", m->getSourceChannel(), 1308, 0, kNone, kNone, kNone, -1, -1},
        {"type", m->getTypeChannel(), 1300, 0, 0, kNone, kNone, -1, -1},
        {"axis", m->getAxisChannel(), 1305, 0, 0, kNone, kNone, -1, -1},
        {"apply to", m->getApplyToChannel(), 1306, 0, kNone, kNone, kNone, -1, -1},
        {"apply to position", m->getApplyPositionChannel(), m->getApplyPositionChannel()->getID(), 0, 1, kNone, kNone,
         -1, -1},
        {"apply to scale", m->getApplyScaleChannel(), m->getApplyScaleChannel()->getID(), 0, 0, kNone, kNone, -1, -1},
        {"apply to rotation", m->getApplyRotationChannel(), m->getApplyRotationChannel()->getID(), 0, 0, kNone, kNone,
         -1, -1},
        {"reference frame", m->getReferenceFrameChannel(), 1307, 0x400000 | 0x10000, 0, kNone, kNone, 0, -1},
        {"transform", m->getTransformChannel(), 1400, 0, 0, kNone, kNone, -1, -1},
        {"anchor point track index", child(m.get(), 1401), 1401, 0, 0, kNone, kNone, -1, -1},
        {"rotation-scale track index", child(m.get(), 1402), 1402, 0, 0, kNone, kNone, -1, -1},
        {"top-left track index", child(m.get(), 1403), 1403, 0, 0, kNone, kNone, -1, -1},
        {"top-right track index", child(m.get(), 1404), 1404, 0, 0, kNone, kNone, -1, -1},
        {"bottom-right track index", child(m.get(), 1405), 1405, 0, 0, kNone, kNone, -1, -1},
        {"bottom-left track index", child(m.get(), 1406), 1406, 0, 0, kNone, kNone, -1, -1},
        {"destination top left", child(m.get(), 1407), 1407, 0x2, kNone, kNone, kNone, -1, -1},
        {"destination bottom left", child(m.get(), 1410), 1410, 0x2, kNone, kNone, kNone, -1, -1},
        {"destination position", m->getDestPositionChannel(), 1411, 0x2, kNone, kNone, kNone, -1, -1},
        {"source position", m->getSrcPositionChannel(), 1412, 0x2, kNone, kNone, kNone, -1, -1},
        {"source scale", m->getSrcScaleChannel(), 1413, 0x2, kNone, kNone, kNone, -1, -1},
        {"source rotation", m->getSrcRotationChannel(), 1414, 0x2, kNone, kNone, kNone, -1, -1},
        {"corner base valid", m->getCornerBaseValidChannel(), 1415, 0x2, 1, kNone, kNone, -1, -1},
        {"working top left", child(m.get(), 1416), 1416, 0x2, kNone, kNone, kNone, -1, -1},
        {"working bottom left", child(m.get(), 1419), 1419, 0x2, kNone, kNone, kNone, -1, -1},
        {"corner offsets allowed", m->getCornerOffsetsChannel(), 1420, 0x2, 1, kNone, kNone, -1, -1},
        {"destination had four corners", m->getDestHadFourCornersChannel(), 1421, 0x2, 0, kNone, kNone, -1, -1},
        {"stabilise mode", st->getModeChannel(), 1402, 0, 1, kNone, kNone, -1, -1},
        // Made with 0x10002; shown (0x2 cleared) as the tracker has no tracks.
        {"use mask", st->getUseMaskChannel(), 1407, 0x10000, 0, kNone, kNone, -1, -1},
        {"translation smooth", st->getTranslationSmoothChannel(), 1403, 0, 2.5, 0, 5, 0, -1},
        {"rotation smooth", st->getRotationSmoothChannel(), 1404, 0, 2.5, 0, 5, 0, -1},
        {"scale smooth", st->getScaleSmoothChannel(), 1405, 0, 0, 0, 5, 0, -1},
        {"borders", st->getBordersChannel(), 1401, 0, 1, kNone, kNone, -1, -1},
        {"quality", st->getQualityChannel(), 1406, 0, 1, kNone, kNone, -1, -1},
        {"stabilise type (hidden)", st->getTypeChannel(), 1300, 0x2, 0, kNone, kNone, -1, -1},
        {"Match Move Position source", p->getSourceChannel(), 201, 0, kNone, kNone, kNone, -1, -1},
        {"apply mode", p->getApplyModeChannel(), 200, 0, 1, kNone, kNone, -1, -1},
        {"track index", p->getTrackIndexChannel(), 203, 0, 0, kNone, kNone, -1, -1},
        {"Match Move Position method folder", p->getMethodFolder(), 202, 0x2000000, kNone, kNone, kNone, -1, -1},
        {"revert Y", p->getRevertYChannel(), 205, 0, -1.0, kNone, kNone, 0, -1},
    };
    expectChannelRows(rows);
    EXPECT_DOUBLE_EQ(m->getReferenceFrameChannel()->getSliderMin(), 0);
    EXPECT_EQ(a->getMethodFolder()->getFoldFlags() & 4, 4u);
    // The method channel lies beside the method folder, not in it.
    EXPECT_EQ(a->getMethodChannel()->getParent(), a->getRootChannel());
    // The trackers' root folders inside the method folders.
    EXPECT_EQ(a->getTracewiseTracker()->getRootFolder()->getParent(), a->getMethodFolder());
    EXPECT_EQ(a->getQuenvarTracker()->getRootFolder()->getParent(), a->getMethodFolder());
    EXPECT_EQ(p->getOwnTracker()->getRootFolder()->getParent(), p->getMethodFolder());
    // The own tracker's folder has ID 204 here, not the 203 it has under Analyze Motion, because
    // this behaviour uses 200 to 203 for its own channels and method folder.
    EXPECT_EQ(p->getOwnTracker()->getRootFolder()->getID(), 204u);
}

TEST_F(TrackingBehaviors, RemovingCleansEachTrackerUpOnce)
{
    auto* a = attach<QVAnalyseMotionBehavior>(QVAnalyseMotionBehavior_Factory::_instance, _clip);
    // The glue belongs to the tracker once it is set. The raw pointers are kept to read the counts
    // and rely on the glue still being there after willRemove. No frame is drawn, so there is no
    // drawing function.
    auto* g1 = new FakeGlue(8, 8, nullptr);
    auto* g2 = new FakeGlue(8, 8, nullptr);
    a->getTracewiseTracker()->setGlue(std::unique_ptr<QVTrackerAppSpecific>(g1));
    a->getQuenvarTracker()->setGlue(std::unique_ptr<QVTrackerAppSpecific>(g2));
    // One behaviour holds two trackers. Each count must be 1: a 0 means a tracker was passed over,
    // a 2 that it was cleaned up along two paths.
    a->willRemove();
    EXPECT_EQ(g1->cleanups, 1);
    EXPECT_EQ(g2->cleanups, 1);
}

TEST_F(TrackingBehaviors, AnalyzeMotionReadsBackGappedTrackIDs)
{
    auto* a = attach<QVAnalyseMotionBehavior>(QVAnalyseMotionBehavior_Factory::_instance, _clip);
    QVTracewiseTracker& tracker = *a->getTracewiseTracker();
    // A new Analyze Motion already has track 1, so three more give IDs 1 to 4. The removal below
    // is by position: position 2 holds ID 3, which leaves the gap.
    tracker.addTrack();
    tracker.addTrack();
    tracker.addTrack();
    tracker.removeTrack(2); // ID 3
    const std::string xml = save(*_document);
    // The number written is the highest ID, 4, not the count of tracks, which is 3. With the count
    // a reader could not tell that ID 4 is in use.
    EXPECT_NE(xml.find("<lastTrackID>4</lastTrackID>"), std::string::npos);

    // Reads the text into another document and lists the track IDs of the first Analyze Motion
    // found there.
    const auto tracksOf = [&](const std::string& text) {
        // The qualification is needed: the new variable has the same name as the member function
        // and hides it within its own initialiser.
        QVDocument& read = this->read(text);
        for (QVSceneNode* node : read.getScene()->getRootNodes())
            for (QVBehavior* b : node->getBehaviors())
                if (auto* am = dynamic_cast<QVAnalyseMotionBehavior*>(b)) {
                    std::vector<int> ids;
                    for (QVTrack* t : am->getTracewiseTracker()->getTracks())
                        ids.push_back(t->getTrackID());
                    return ids;
                }
        // A document without an Analyze Motion gives {−1}, so a lost behaviour is not mistaken for
        // one that has no tracks.
        return std::vector<int>{-1};
    };
    // The IDs come back with the gap, not numbered afresh, so whatever refers to track 4 by its ID
    // still means the same track.
    EXPECT_EQ(tracksOf(xml), (std::vector<int>{1, 2, 4}));

    // An older file: numberOfTracks 2 makes ten placeholders, the unread
    // ones go at the end.
    const std::string old = std::regex_replace(xml, std::regex("<lastTrackID>4</lastTrackID>"),
                                               "<numberOfTracks>2</numberOfTracks>");
    EXPECT_EQ(tracksOf(old), (std::vector<int>{1, 2, 4}));

    // A hostile count makes no more than the cap of placeholders.
    const std::string huge = std::regex_replace(xml, std::regex("<lastTrackID>4</lastTrackID>"),
                                                "<lastTrackID>2147483647</lastTrackID>");
    EXPECT_EQ(tracksOf(huge), (std::vector<int>{1, 2, 4}));
    // A track beyond the placeholders (ID 5000, folder 5201) is made when
    // its folder comes; one below the last made track that was never
    // announced is not.
    const std::regex track4("(<parameter name=\"[^\"]* 4\" id=\")205(\")");
    // A track's folder has the ID 201 + track ID, so track 4 lies in folder 205. The check makes
    // sure the pattern still matches; otherwise the replacements below would change nothing and
    // test nothing.
    ASSERT_TRUE(std::regex_search(huge, track4));
    // In the replacement, $01 is the two-digit form of the first group, which keeps the digits
    // 5201 after it from being read as part of the group's number. Folder 5201 gives track 5201 −
    // 201 = 5000.
    EXPECT_EQ(tracksOf(std::regex_replace(huge, track4, "$015201$2")), (std::vector<int>{1, 2, 5000}));
    EXPECT_EQ(tracksOf(std::regex_replace(xml, track4, "$015201$2")), (std::vector<int>{1, 2, 5000}));
    // Both elements, "lastTrackID" first: the count of the older element
    // is ignored.
    const std::string both = std::regex_replace(xml, std::regex("<lastTrackID>4</lastTrackID>"),
                                                "<lastTrackID>4</lastTrackID><numberOfTracks>9</numberOfTracks>");
    // If the pattern no longer matched, the text would be unchanged and the check below would pass
    // without a second element in the file.
    ASSERT_NE(both, xml);
    EXPECT_EQ(tracksOf(both), (std::vector<int>{1, 2, 4}));

    // Without tracks: "lastTrackID" 0, and no track after reading.
    while (tracker.getNumberOfTracks() > 0)
        tracker.removeTrack(0);
    // With no tracks left the element is still written, with the value 0, so a reader can tell "no
    // tracks" from a file that says nothing about them.
    const std::string none = save(*_document);
    EXPECT_NE(none.find("<lastTrackID>0</lastTrackID>"), std::string::npos);
    // The empty list is a behaviour that was found and has no tracks; the list {−1} would mean
    // that it was not found.
    EXPECT_EQ(tracksOf(none), std::vector<int>{});
}

// --- The transformation tracker base ----------------------------------------------------------

TEST_F(TrackingBehaviors, ApplyToDefaultsAndTheAxisFollowingPosition)
{
    auto* m = attach<QVMatchMoveBehavior>(QVMatchMoveBehavior_Factory::_instance, layer());
    // A new Match Move applies position alone; scale and rotation have to be switched on by the
    // cases that need them.
    EXPECT_TRUE(m->applyToPosition());
    EXPECT_FALSE(m->applyToScale());
    EXPECT_FALSE(m->applyToRotation());
    EXPECT_TRUE(m->getAxisChannel()->isEnabled());
    m->getApplyPositionChannel()->setValue(kCMTimeZero, 0);
    // The axis limits the position and means nothing without it, so it is disabled along with the
    // switch. The change shows after this call, not at setValue.
    m->updateTrackerFlags();
    EXPECT_FALSE(m->getAxisChannel()->isEnabled());
}

TEST_F(TrackingBehaviors, ADropOfAnObjectOfTheSameSceneSetsTheSource)
{
    auto* m = attach<QVMatchMoveBehavior>(QVMatchMoveBehavior_Factory::_instance, layer());
    // Attaching to the layer has already chosen the clip after it as the source. It is cleared
    // here, or the drop of that same clip below would prove nothing.
    m->getSourceChannel()->setObject(nullptr, false);
    // Started at 99, a value neither answer uses, so that both the 8 of an accepted drop and the 0
    // of a refused one are seen to be written.
    std::uint32_t op = 99, position = 1;
    EXPECT_TRUE(m->allowDrag(_clip, m->getRootChannel(), 0xFF, &op, &position, 1));
    EXPECT_EQ(op, 8u);
    // The behaviour's own row takes the drop; a row of one of its parameters, here the type, does
    // not.
    EXPECT_FALSE(m->allowDrag(_clip, m->getTypeChannel(), 0xFF, &op, &position, 1));
    EXPECT_EQ(op, 0u);
    // The drop itself is refused on that row too, and not just the earlier question, so a caller
    // that skips allowDrag still cannot set the source this way.
    EXPECT_FALSE(m->performDragOperation(_clip, m->getTypeChannel(), 8, 0, 1, 1, kCMTimeZero));
    EXPECT_EQ(m->getSourceObject(), nullptr);
    EXPECT_TRUE(m->performDragOperation(_clip, m->getRootChannel(), 8, 0, 1, 1, kCMTimeZero));
    EXPECT_EQ(m->getSourceObject(), _clip);

    // An object of another document's scene cannot be the source. Both the question and the drop
    // refuse it, and the source set just before stays.
    QVDocument other(false);
    QVLayer* stranger = dynamic_cast<QVLayer*>(
        _app.createSceneNode(builtInClass("QVLayer_Factory"), KWString("Stranger"), 0));
    other.getScene()->addRootNodeBefore(stranger, nullptr);
    EXPECT_FALSE(m->allowDrag(stranger, m->getRootChannel(), 0xFF, &op, &position, 1));
    EXPECT_FALSE(m->performDragOperation(stranger, m->getRootChannel(), 8, 0, 1, 1, kCMTimeZero));
    EXPECT_EQ(m->getSourceObject(), _clip);
}

// --- Where the tracking behaviours may go ----------------------------------------------------

// Match Move goes on any transform node (a layer, a shape, a group, a
// camera, a light), never inside a 360 group; Stabilize only on a moving
// image layer outside a 360 group; Unstabilize (the transformation
// tracker's rule) on any element the base behaviour takes, never inside a
// 360 group.
TEST_F(TrackingBehaviors, EachTrackingBehaviourGoesOnlyWhereItsObjectCanCarryIt)
{
    // Makes a node from its factory's name and puts it at the end of the scene's root list.
    const auto node = [&](const char* factory, const char* name) {
        QVSceneNode* n = _app.createSceneNode(builtInClass(factory), KWString(name), 0);
        scene().addRootNodeBefore(n, nullptr);
        return n;
    };
    QVSceneNode* camera = node("QVCamera_Factory", "Camera");
    QVSceneNode* light = node("QVLight_Factory", "Light");
    QVSceneNode* shape = node("QVRotoshape_Factory", "Shape");
    auto* group = dynamic_cast<QVGroup*>(node("QVGroup_Factory", "Group"));
    auto* sphere = dynamic_cast<QVGroup*>(node("QVGroup_Factory", "Sphere"));
    ASSERT_TRUE(camera && light && shape && group && sphere);
    // The group is made a 360 one before the clip goes in, and the assertion further down confirms
    // that the clip counts as lying inside one.
    sphere->setDimensionType(QVGroup::kDimension360, false);
    // Shows the same footage over the same 40 frames as the fixture's clip, so the place inside
    // the 360 group is the one reason left to refuse it.
    auto* inside = dynamic_cast<QVImageElement*>(
        _app.createSceneNode(builtInClass("QVImageElement_Factory"), KWString("Inside"), 0));
    sphere->addDescendantBefore(inside, nullptr);
    inside->setFootage(_clipFootage, false, 0);
    inside->setTimeExtent(KWTimeRange(kCMTimeZero, frame(40)));
    QVImageElement* still = makeImage("Still", stillFootage(32, 24));
    settle();
    ASSERT_TRUE(inside->isDescendantOf360Group());

    // The behaviours are only asked, not attached. That lets one instance of each serve all the
    // rows without one answer affecting the next.
    std::unique_ptr<QVMatchMoveBehavior> m(make<QVMatchMoveBehavior>(QVMatchMoveBehavior_Factory::_instance));
    std::unique_ptr<QVStabilizeBehavior> st(make<QVStabilizeBehavior>(QVStabilizeBehavior_Factory::_instance));
    std::unique_ptr<QVUnstabilizeBehavior> u(
        make<QVUnstabilizeBehavior>(QVUnstabilizeBehavior_Factory::_instance));
    struct Case {
        const char* what;
        QVSceneNode* node;
        bool matchMove, stabilize, unstabilize;
    };
    // A camera and a light have a transform but no picture, so Match Move can drive them and the
    // other two cannot. A still has a picture without motion, which rules out Stabilize alone.
    const Case cases[] = {
        {"the moving clip", _clip, true, true, true},
        {"a still image", still, true, false, true},
        {"a layer", layer(), true, false, true},
        {"a shape", shape, true, false, true},
        {"a group", group, true, false, true},
        {"a camera", camera, true, false, false},
        {"a light", light, true, false, false},
        {"a clip inside a 360 group", inside, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(m->canAddToSceneNode(c.node), c.matchMove);
        EXPECT_EQ(st->canAddToSceneNode(c.node), c.stabilize);
        EXPECT_EQ(u->canAddToSceneNode(c.node), c.unstabilize);
    }
}

// --- Match Move ------------------------------------------------------------------------------

TEST_F(TrackingBehaviors, MatchMoveTakesTheNextEnabledNodeAsSourceAndRefusesCycles)
{
    // Root order: the layer, then the clip after it.
    auto* m = attach<QVMatchMoveBehavior>(QVMatchMoveBehavior_Factory::_instance, layer());
    // Read from the scene instead of assumed to be the clip, so that this check follows the actual
    // order; that the node is the clip is asserted below.
    QVSceneNode* next = layer()->getSuccessor();
    EXPECT_EQ(m->getSourceObject(), next);
    EXPECT_EQ(m->getTypeChannel()->getValueAsInt(kCMTimeZero), 0);

    // The clip following the layer would make a ring.
    auto* back = make<QVMatchMoveBehavior>(QVMatchMoveBehavior_Factory::_instance);
    // The layer already follows the clip through the first Match Move. This second one sits on the
    // clip, so taking the layer as its source would make each wait for the other's position.
    _clip->addBehavior(back, nullptr);
    settle();
    ASSERT_EQ(next, _clip);
    // Only the question is asked. The ring is not made, as evaluating it would not come to an end.
    EXPECT_TRUE(back->checkForRecursion(layer()));
}

// The type follows the object: four corners on a layer whose four-corner
// switch is on, the transform type (hidden) on a node that is no element.
// A layer followed by a group takes the group's first enabled image layer
// as its source.
TEST_F(TrackingBehaviors, MatchMoveTakesItsTypeAndItsSourceFromWhereItIsAttached)
{
    QVImageElement* pinned = makeImage("Pinned", stillFootage(32, 24));
    // The switch must be on before the behaviour is attached, because the type is chosen at that
    // moment.
    pinned->setFourCorner(true);
    auto* camera = _app.createSceneNode(builtInClass("QVCamera_Factory"), KWString("Camera"), 0);
    scene().addRootNodeBefore(camera, nullptr);
    // The layer and the group are added one after the other, which makes the group the layer's
    // successor and so the place where the source is looked for.
    QVLayer* before = makeLayer("Before");
    scene().addRootNodeBefore(before, nullptr);
    auto* holder = dynamic_cast<QVGroup*>(_app.createSceneNode(builtInClass("QVGroup_Factory"), KWString("Holder"), 0));
    scene().addRootNodeBefore(holder, nullptr);
    std::vector<QVImageElement*> inside;
    for (const char* name : {"Off", "First", "Second"}) {
        auto* image = dynamic_cast<QVImageElement*>(
            _app.createSceneNode(builtInClass("QVImageElement_Factory"), KWString(name), 0));
        holder->addDescendantBefore(image, nullptr);
        image->setFootage(_clipFootage, false, 0);
        image->setTimeExtent(KWTimeRange(kCMTimeZero, frame(40)));
        inside.push_back(image);
    }
    // With the first image disabled, a search that took the first child regardless would give a
    // different answer from the expected second one.
    inside[0]->disable(false);
    settle();
    ASSERT_TRUE(pinned->isFourCornerPinned());

    auto* onPinned = attach<QVMatchMoveBehavior>(QVMatchMoveBehavior_Factory::_instance, pinned);
    EXPECT_EQ(onPinned->getTypeChannel()->getValueAsInt(kCMTimeZero), 1);
    // The pinned image keeps the choice of type on show. On the camera below it is hidden, as a
    // node without corners has just the one type.
    EXPECT_FALSE(onPinned->getTypeChannel()->testFlag(kHidden));
    auto* onCamera = attach<QVMatchMoveBehavior>(QVMatchMoveBehavior_Factory::_instance, camera);
    EXPECT_EQ(onCamera->getTypeChannel()->getValueAsInt(kCMTimeZero), 0);
    EXPECT_TRUE(onCamera->getTypeChannel()->testFlag(kHidden));
    auto* onBefore = attach<QVMatchMoveBehavior>(QVMatchMoveBehavior_Factory::_instance, before);
    // Confirms that the group directly follows the layer; with another node between them the
    // source would be chosen by another rule.
    ASSERT_EQ(before->getSuccessor(), holder);
    EXPECT_EQ(onBefore->getSourceObject(), inside[1]);
}

// The object's corners and four-corner switch, captured when the source is
// set, come back with a reset and when the behaviour goes; assigning one
// Match Move to another takes the captured switch along.
TEST_F(TrackingBehaviors, MatchMoveGivesTheCapturedCornersBackOnResetAndRemoval)
{
    QVImageElement* still = makeImage("Still", stillFootage(32, 24));
    still->setFourCorner(true);
    QVChannelQuad& quad = still->getFourCornerChannel();
    // Each corner gets values of its own: corner 0 is (1, −1) and corner 2 is (3, −3). A swap of
    // corners or of x and y would show.
    for (std::uint32_t i = 0; i < 4; ++i)
        quad.setCorner(i, kCMTimeZero, 1.0 + i, -1.0 - i);
    settle();
    auto* m = attach<QVMatchMoveBehavior>(QVMatchMoveBehavior_Factory::_instance, still);
    m->getSourceChannel()->setObject(_clip, false);
    // Setting the source object alone does not capture anything; this call is the moment the
    // object's corners and its four-corner switch are stored.
    m->didSetTrackerSource();
    EXPECT_EQ(m->getDestHadFourCornersChannel()->getValueAsInt(kCMTimeZero), 1);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(m->getDestCorner(i)->getX().getValueAsDouble(kCMTimeZero), 1.0 + i) << i;
        EXPECT_EQ(m->getDestCorner(i)->getY().getValueAsDouble(kCMTimeZero), -1.0 - i) << i;
    }
    // Changes both the corners and the switch, so that giving back just one of the two is noticed.
    // The assertion confirms that the object really was changed before the restore is tested.
    const auto moveByHand = [&] {
        for (std::uint32_t i = 0; i < 4; ++i)
            quad.setCorner(i, kCMTimeZero, 50, 60);
        still->setFourCorner(false);
        ASSERT_FALSE(still->isFourCornerPinned());
    };
    // Reads the quad's own curve values, since the Match Move attached to this object also acts on
    // its channels. The working corners are checked too, as they have to return to the captured
    // place together with the object.
    const auto expectCaptured = [&](const char* after) {
        SCOPED_TRACE(after);
        EXPECT_TRUE(still->isFourCornerPinned());
        for (std::uint32_t i = 0; i < 4; ++i) {
            EXPECT_EQ(quad.getCorner(i).getX().getCurveValue(kCMTimeZero, true), 1.0 + i) << i;
            EXPECT_EQ(quad.getCorner(i).getY().getCurveValue(kCMTimeZero, true), -1.0 - i) << i;
            EXPECT_EQ(m->getWorkingCorner(int(i))->getX().getValueAsDouble(kCMTimeZero), 1.0 + i) << i;
        }
    };
    moveByHand();
    m->reset();
    expectCaptured("reset");

    // A new behaviour that has captured nothing: its stored switch is 0, so the 1 after the
    // assignment must have come from the other one.
    std::unique_ptr<QVMatchMoveBehavior> other(make<QVMatchMoveBehavior>(QVMatchMoveBehavior_Factory::_instance));
    ASSERT_EQ(other->getDestHadFourCornersChannel()->getValueAsInt(kCMTimeZero), 0);
    *other = static_cast<const QVBehavior&>(*m);
    EXPECT_EQ(other->getDestHadFourCornersChannel()->getValueAsInt(kCMTimeZero), 1);
    EXPECT_EQ(other->getDestCorner(2)->getX().getValueAsDouble(kCMTimeZero), 3.0);

    // Moved away a second time, because the reset above has already put the corners back and the
    // removal would otherwise have nothing to restore.
    moveByHand();
    m->willRemove();
    expectCaptured("removal");
}

// A duplicate inserted on another object starts without a source (on the
// last layer of the scene no other source is found for it either).
TEST_F(TrackingBehaviors, ADuplicateInsertedOnAnotherObjectHasNoSource)
{
    auto* m = attach<QVMatchMoveBehavior>(QVMatchMoveBehavior_Factory::_instance, layer());
    m->getSourceChannel()->setObject(_clip, false);
    m->didSetTrackerSource();
    ASSERT_EQ(m->getSourceObject(), _clip);
    // Placed at the end of the root list, where there is no next node. Anywhere else the attached
    // copy could find a new source by the usual rule and hide that the old one was dropped.
    QVLayer* last = makeLayer("Last");
    scene().addRootNodeBefore(last, nullptr);
    settle();
    ASSERT_EQ(last->getSuccessor(), nullptr);
    auto* factory = dynamic_cast<QVBehaviorFactory*>(m->getFactoryBase()->getFactory());
    ASSERT_NE(factory, nullptr);
    // The copy itself still holds the source's ID, and being inserted on another object is what
    // clears it. Checking both points shows which of the two steps does the clearing.
    auto* copy = dynamic_cast<QVMatchMoveBehavior*>(factory->createBehaviorCopy(m, 0));
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy->getSourceChannel()->getObjectID(), 0u) << "the copy itself keeps the source's ID";
    // As a paste or a duplicate puts it there.
    last->insertBehaviorBefore(copy, nullptr);
    settle();
    EXPECT_EQ(copy->getSourceObject(), nullptr);
    // The original keeps its source; clearing the copy's must not reach back to it.
    EXPECT_EQ(m->getSourceObject(), _clip);
}

// Another Match Move as source: this one takes its transform, type, axis
// and apply-to switches.
TEST_F(TrackingBehaviors, AMatchMoveFollowingAnotherTakesItsSettings)
{
    auto* first = attach<QVMatchMoveBehavior>(QVMatchMoveBehavior_Factory::_instance, _clip);
    // The transform, type, axis and switches are all set away from what a new Match Move has, so
    // that each equal value below must have been taken over.
    first->getTransformChannel()->setValue(kCMTimeZero, 1);
    first->getTypeChannel()->setValue(kCMTimeZero, 1);
    first->getAxisChannel()->setValue(kCMTimeZero, 2);
    first->getApplyPositionChannel()->setValue(kCMTimeZero, 0);
    first->getApplyScaleChannel()->setValue(kCMTimeZero, 1);
    first->getApplyRotationChannel()->setValue(kCMTimeZero, 1);
    auto* m = attach<QVMatchMoveBehavior>(QVMatchMoveBehavior_Factory::_instance, layer());
    m->getSourceChannel()->setObject(first, false);
    // The settings are taken over in this call, so changes to the first behaviour have to come
    // before it.
    m->didSetTrackerSource();
    EXPECT_EQ(m->getTransformChannel()->getValueAsInt(kCMTimeZero), 1);
    EXPECT_EQ(m->getTypeChannel()->getValueAsInt(kCMTimeZero), 1);
    EXPECT_EQ(m->getAxisChannel()->getValueAsInt(kCMTimeZero), 2);
    EXPECT_FALSE(m->applyToPosition());
    EXPECT_TRUE(m->applyToScale());
    EXPECT_TRUE(m->applyToRotation());
    // In role order: the anchor point uses track 0 and rotation-scale track 1, then the corners
    // from the top left clockwise use tracks 0 to 3. The roles may share tracks, since the
    // transform type and the four-corner type are not in use together.
    const int roles[6] = {0, 1, 0, 1, 2, 3};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(m->getRoleIndexChannel(QVMatchMoveBehavior::Role(i))->getValueAsInt(kCMTimeZero), roles[i]) << i;
}

TEST_F(TrackingBehaviors, FiveTracksOfAnAnalyzeMotionFillTheRoleIndices)
{
    auto* a = attach<QVAnalyseMotionBehavior>(QVAnalyseMotionBehavior_Factory::_instance, _clip);
    // With the track a new Analyze Motion starts with, this makes five, one more than the roles
    // name. The fifth is offered in the pop-ups, but no role takes it by default.
    for (int i = 0; i < 4; ++i)
        a->getTracewiseTracker()->addTrack();
    auto* m = attach<QVMatchMoveBehavior>(QVMatchMoveBehavior_Factory::_instance, layer());
    m->getSourceChannel()->setObject(a, false);
    m->didSetTrackerSource();
    const int expected[6] = {0, 1, 0, 1, 2, 3};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(m->getRoleIndexChannel(QVMatchMoveBehavior::Role(i))->getValueAsInt(kCMTimeZero), expected[i]);
    // The Match Move works on the source's own tracker and not on a copy, so results that are
    // keyed there later reach it without setting the source again.
    EXPECT_EQ(m->getAssociatedTracker(), a->getTracewiseTracker());
    // The bottom-left role has index 3, the last of the four corner tracks, as the corners run
    // clockwise from the top left.
    EXPECT_EQ(m->getRoleTrack(QVMatchMoveBehavior::kBottomLeft), a->getTracewiseTracker()->getTrack(3));
    // All six pop-ups list the five tracks.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(m->getRoleIndexChannel(QVMatchMoveBehavior::Role(i))->getNumberOfStrings(), 5u) << i;
}

TEST_F(TrackingBehaviors, TheReferenceMatrixIsKeptExactlyAndAnUnreadableEntryIgnored)
{
    auto* m = attach<QVMatchMoveBehavior>(QVMatchMoveBehavior_Factory::_instance, layer());
    // Neighbouring elements differ by 1e-13 at a size of about 0.33. A text form with too few
    // digits would merge them, so the exact comparison below fails unless the numbers are written
    // to full double precision.
    KWMatrix44Tmpl<double> matrix;
    for (int i = 0; i < 16; ++i)
        matrix(i / 4, i % 4) = 1.0 / 3.0 + i * 1e-13;
    m->setMatrix(matrix);
    const std::string xml = save(*_document);
    const auto matrixOf = [&](const std::string& text) {
        QVDocument& read = this->read(text);
        for (QVSceneNode* node : read.getScene()->getRootNodes())
            for (QVBehavior* b : node->getBehaviors())
                if (auto* mm = dynamic_cast<QVMatchMoveBehavior*>(b))
                    return mm->getMatrix();
        // Returned when no Match Move is found; its elements would then differ from the saved
        // ones.
        return KWMatrix44Tmpl<double>();
    };
    const KWMatrix44Tmpl<double> back = matrixOf(xml);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(back(i / 4, i % 4), matrix(i / 4, i % 4)) << i;

    const std::regex first("(<Matrix Element=\"0\">)[^<]*(</Matrix>)");
    // Element 0 is the entry at row 0, column 0. If the pattern stopped matching, the replaced
    // text would be the saved one and the unreadable entry would never be tried.
    ASSERT_TRUE(std::regex_search(xml, first));
    // The unreadable entry leaves its element at 1.0, and the entries after it are still read:
    // element 1 keeps its saved value.
    const KWMatrix44Tmpl<double> nan = matrixOf(std::regex_replace(xml, first, "$1nan$2"));
    EXPECT_EQ(nan(0, 0), 1.0);
    EXPECT_EQ(nan(0, 1), matrix(0, 1));
}

TEST_F(TrackingBehaviors, AMatchMoveOfVersionFourTakesItsWorkingCornersFromTheCapturedOnes)
{
    QVImageElement* still = makeImage("Still", stillFootage(32, 24));
    settle();
    auto* m = attach<QVMatchMoveBehavior>(QVMatchMoveBehavior_Factory::_instance, still);
    // The captured and the working corners get different values, 50 against 1 + i, so that it can
    // be told which of them a file brought back.
    for (int i = 0; i < 4; ++i) {
        m->getDestCorner(i)->getX().setValue(kCMTimeZero, 1.0 + i);
        m->getDestCorner(i)->getY().setValue(kCMTimeZero, -2.0 - i);
        m->getWorkingCorner(i)->getX().setValue(kCMTimeZero, 50);
        m->getWorkingCorner(i)->getY().setValue(kCMTimeZero, 50);
    }
    const std::string xml = save(*_document);
    QVMatchMoveBehavior* back = nullptr;
    // Leaves back pointing into the document just read, and clears it first so that a failed read
    // does not leave the previous document's behaviour there.
    const auto readBack = [&](const std::string& text) {
        QVDocument& read = this->read(text);
        back = nullptr;
        for (QVSceneNode* node : read.getScene()->getRootNodes())
            for (QVBehavior* b : node->getBehaviors())
                if (auto* mm = dynamic_cast<QVMatchMoveBehavior*>(b))
                    back = mm;
        return back != nullptr;
    };
    ASSERT_TRUE(readBack(xml));
    // A file of the present version carries its own working corners, so they stay at 50 and are
    // not replaced by the captured ones.
    EXPECT_EQ(back->getWorkingCorner(2)->getX().getValueAsDouble(kCMTimeZero), 50.0);
    EXPECT_EQ(back->getCornerOffsetsChannel()->getValueAsInt(kCMTimeZero), 1);
    // Version 4 had neither switch: offsets are off, and the captured
    // corners become the working ones.
    const std::string old = std::regex_replace(
        std::regex_replace(xml, std::regex("<qvml version=\"5\\.[0-9]+\">"), "<qvml version=\"4.0\">"),
        std::regex("<parameter name=\"[^\"]*\" id=\"14(15|20)\"[^>]*/>"), "");
    // The edit must have taken effect. An unchanged text would be read as the present version and
    // test nothing new.
    ASSERT_NE(old, xml);
    ASSERT_TRUE(readBack(old));
    // The corner base counts as valid although the file lacks that parameter, and corner offsets
    // are off, the opposite of what a new behaviour has.
    EXPECT_EQ(back->getCornerBaseValidChannel()->getValueAsInt(kCMTimeZero), 1);
    EXPECT_EQ(back->getCornerOffsetsChannel()->getValueAsInt(kCMTimeZero), 0);
    // Corner 2, for example, comes back as (3, −4), the captured values, where the file's own
    // working corners say 50.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(back->getWorkingCorner(i)->getX().getValueAsDouble(kCMTimeZero), 1.0 + i) << i;
        EXPECT_EQ(back->getWorkingCorner(i)->getY().getValueAsDouble(kCMTimeZero), -2.0 - i) << i;
    }
}

TEST_F(TrackingBehaviors, RelativeTransformAddsTheSourcesMoveSinceTheReference)
{
    auto* m = attach<QVMatchMoveBehavior>(QVMatchMoveBehavior_Factory::_instance, layer());
    m->getSourceChannel()->setObject(_clip, false);
    m->didSetTrackerSource();
    // Transform 1 is relative: the object keeps its own value and the source's move since the
    // reference is added to it.
    m->getTransformChannel()->setValue(kCMTimeZero, 1);
    linearKeys(&transform(_clip)->getPositionChannel().getX(), {{0, 0}, {10, 40}});
    // The clip moves 4 pixels a frame. At frame 5 it has moved 20, so the layer stands at 5 + 20 =
    // 25; at frame 10 it stands at 5 + 40 = 45.
    transform(layer())->getPositionChannel().getX().setValue(kCMTimeZero, 5);
    settle();
    EXPECT_NEAR(posX(layer(), 0), 5, 1e-9);
    EXPECT_NEAR(posX(layer(), 10), 45, 1e-9);
    EXPECT_NEAR(posX(layer(), 5), 25, 1e-9);
}

TEST_F(TrackingBehaviors, AttachKeepsTheObjectsPlaceRelativeToTheSourceAndTakesMovesByHand)
{
    auto* m = attach<QVMatchMoveBehavior>(QVMatchMoveBehavior_Factory::_instance, layer());
    // The layer's place must be set before the source, because Attach records where the object
    // stands at the moment the source is set.
    transform(layer())->getPositionChannel().getX().setValue(kCMTimeZero, 5);
    m->getSourceChannel()->setObject(_clip, false);
    m->didSetTrackerSource();
    EXPECT_EQ(m->getTransformChannel()->getValueAsInt(kCMTimeZero), 0);
    // Keyed after the capture, with the clip at 0 on frame 0, so the layer's recorded 5 carries
    // over: 5 + 40 = 45 at frame 10.
    linearKeys(&transform(_clip)->getPositionChannel().getX(), {{0, 0}, {10, 40}});
    EXPECT_NEAR(posX(layer(), 0), 5, 1e-9);
    EXPECT_NEAR(posX(layer(), 10), 45, 1e-9);
    // Moved by hand: the new place holds relative to the source.
    transform(layer())->getPositionChannel().getX().setValue(kCMTimeZero, 15);
    // The hand-made move to 15 replaces the recorded 5, and the source's 40 is added to it: 55.
    // The stored destination position has to take the new 15 as well, which is checked next.
    EXPECT_NEAR(posX(layer(), 10), 55, 1e-9);
    EXPECT_NEAR(m->getDestPositionChannel()->getX().getValueAsDouble(kCMTimeZero), 15, 1e-9);

    // Resetting the anchor track's folder places the own track again.
    QVTracewiseTracker& own = *m->getTracewiseTracker();
    KWVector2<double> away(99, 99);
    // Puts the own track at a place it would not have by default, so that the reset below leaves a
    // visible change.
    own.setTrackPosition(own.getTrack(0), kCMTimeZero, away, false, true);
    ASSERT_EQ(m->getAnchorPointTrack(), own.getTrack(0)->getFolder());
    // Resetting the folder does more than return its channels to their defaults: the behaviour
    // notices it for the anchor's track and places that track anew.
    own.getTrack(0)->getFolder()->reset();
    EXPECT_NE(own.getTrackPosition(own.getTrack(0), kCMTimeZero).x, 99.0);

    QVConstChannelList dependencies;
    m->getEvalDepChansForRef(m->getSourceChannel(), _clip, dependencies);
    ASSERT_FALSE(dependencies.empty());
    // The last dependency is the source's whole transform folder and not one channel, so a change
    // of the source's position, scale or rotation reaches the object.
    EXPECT_EQ(dependencies.back(), &transform(_clip)->getTransformFolder());
}

TEST_F(TrackingBehaviors, ScaleFromTracksHalvesAndCoincidentPointsGiveOne)
{
    auto* a = attach<QVAnalyseMotionBehavior>(QVAnalyseMotionBehavior_Factory::_instance, _clip);
    QVTracewiseTracker& tracker = *a->getTracewiseTracker();
    tracker.addTrack();
    keyResult(tracker, tracker.getTrack(0), {{0, 0, 0}, {10, 0, 0}});
    // The points are 100 apart at frame 0 and 50 apart at frame 10, so the scale there is 50 / 100
    // = 0.5.
    keyResult(tracker, tracker.getTrack(1), {{0, 100, 0}, {10, 50, 0}});
    auto* m = attach<QVMatchMoveBehavior>(QVMatchMoveBehavior_Factory::_instance, layer());
    m->getSourceChannel()->setObject(a, false);
    m->didSetTrackerSource();
    m->getApplyScaleChannel()->setValue(kCMTimeZero, 1);
    QVChannel* sx = &transform(layer())->getScaleChannel().getX();
    // The last argument is the value coming in, here a scale of 1, which the solve multiplies by
    // the ratio of the distances.
    EXPECT_NEAR(m->solveNodeFromTracks(sx, frame(10), 0, 1), 0.5, 1e-9);
    // At the reference time the pair has its own reference distance, so the value comes out
    // unchanged.
    EXPECT_NEAR(m->solveNodeFromTracks(sx, frame(0), 0, 1), 1.0, 1e-12);

    // Axis 1 (horizontal): no vertical offset, scale Y untouched by the tracks.
    keyResult(tracker, tracker.getTrack(0), {{10, 6, 9}});
    QVChannel* py = &transform(layer())->getPositionChannel().getY();
    QVChannel* px = &transform(layer())->getPositionChannel().getX();
    // With both axes in use the vertical offset is the first track's y at frame 10, which is 9.
    EXPECT_NEAR(m->solveNodeFromTracks(py, frame(10), 0, 0), 9, 1e-9);
    m->getAxisChannel()->setValue(kCMTimeZero, 1);
    EXPECT_EQ(m->solveNodeFromTracks(py, frame(10), 0, 0), 0.0);
    EXPECT_NEAR(m->solveNodeFromTracks(px, frame(10), 0, 0), 6, 1e-9);
    // The horizontal axis leaves the vertical scale at the incoming 1.0, while the horizontal
    // scale below still follows the tracks.
    EXPECT_EQ(m->solveNodeFromTracks(&transform(layer())->getScaleChannel().getY(), frame(10), 0, 1), 1.0);
    EXPECT_NE(m->solveNodeFromTracks(sx, frame(10), 0, 1), 1.0);
    // Puts the axis and the first track back as they were, so that the coincident points below are
    // the one thing that differs.
    m->getAxisChannel()->setValue(kCMTimeZero, 0);
    keyResult(tracker, tracker.getTrack(0), {{10, 0, 0}});

    // Both points on one spot at the reference time: no infinite scale.
    keyResult(tracker, tracker.getTrack(1), {{0, 0, 0}});
    // The reference distance is 0, so there is no ratio to form and the incoming scale stays.
    // Dividing by it would give an infinite or undefined scale.
    EXPECT_EQ(m->solveNodeFromTracks(sx, frame(10), 0, 1), 1.0);
    QVChannel* rz = &transform(layer())->getRotationChannel().getZ();
    m->getApplyRotationChannel()->setValue(kCMTimeZero, 1);
    // Two points on one spot have no direction either, so the rotation stays at the incoming 0.
    EXPECT_EQ(m->solveNodeFromTracks(rz, frame(10), 0, 0), 0.0);
}

TEST_F(TrackingBehaviors, FourCornersPinTheLayerOnTheTracks)
{
    // The corners of a 32 × 24 still, pinned by four tracks of an Analyze
    // Motion of the clip (both layers at the origin, square pixels).
    QVImageElement* still = makeImage("Still", stillFootage(32, 24));
    settle();
    auto* a = attach<QVAnalyseMotionBehavior>(QVAnalyseMotionBehavior_Factory::_instance, _clip);
    QVTracewiseTracker& tracker = *a->getTracewiseTracker();
    // Tops the tracker up to four tracks from however many it starts with; the four-corner type
    // needs one for each corner.
    while (tracker.getNumberOfTracks() < 4)
        tracker.addTrack();
    // Tracks 0 to 3 serve top left, top right, bottom right, bottom left.
    keyResult(tracker, tracker.getTrack(0), {{0, -16, 12}, {10, -18, 14}});
    keyResult(tracker, tracker.getTrack(1), {{0, 16, 12}, {10, 17, 10}});
    keyResult(tracker, tracker.getTrack(2), {{0, 16, -12}, {10, 19, -13}});
    keyResult(tracker, tracker.getTrack(3), {{0, -16, -12}, {10, -20, -15}});
    auto* m = attach<QVMatchMoveBehavior>(QVMatchMoveBehavior_Factory::_instance, still);
    m->getSourceChannel()->setObject(a, false);
    m->didSetTrackerSource();
    // Set after the source, since setting a source may itself choose the type.
    m->getTypeChannel()->setValue(kCMTimeZero, 1);
    // The expected values below rest on this assignment of tracks to corners, so it is asserted
    // before they are computed.
    ASSERT_EQ(m->getBottomLeftTrack(), tracker.getTrack(3));
    ASSERT_EQ(m->getTopLeftTrackResult(), tracker.getTrack(0)->result());
    // The quad counts its corners from the bottom left and the tracks from the top left, in
    // opposite directions, so quad corner c is pinned by track 3 − c: corner 0 by track 3 and
    // corner 2 by track 1.
    QVChannelQuad& quad = still->getFourCornerChannel();
    // Corner IDs 1 to 4: bottom left, bottom right, top right, top left.
    const auto cornerX = [&](int i) { return &quad.getCorner(std::uint32_t(i)).getX(); };
    const auto cornerY = [&](int i) { return &quad.getCorner(std::uint32_t(i)).getY(); };
    struct Case {
        const char* what;
        int transform;
        bool offsets;
        double workingX;
        double v;
        int corner;
        bool x;
        double expected;
    };
    // At frame 10 the bottom-left track is at x = −20 and the bounds' corner at −16, so attaching
    // gives −4. With offsets and a working corner of 2, an incoming 5 gives 5 + (−4 − 2) = −1. The
    // relative transform gives 5 − 4 = 1.
    const Case cases[] = {
        // Attach without offsets: the tracked point less the bounds' corner.
        {"attach, bottom left x", 0, false, 0, 5, 0, true, -20 - -16},
        {"attach, bottom left y", 0, false, 0, 5, 0, false, -15 - -12},
        {"attach, top right x", 0, false, 0, 5, 2, true, 17 - 16},
        {"attach, top left y", 0, false, 0, 5, 3, false, 14 - 12},
        // With offsets the incoming value is kept over the working corner.
        {"attach with offsets", 0, true, 2, 5, 0, true, 5 + ((-20 - -16) - 2)},
        {"attach with offsets, no working offset", 0, true, 0, 5, 1, true, 5 + (19 - 16)},
        // Relative: the incoming value plus the track's move since its reference.
        {"relative x", 1, true, 0, 5, 0, true, 5 + (-20 - -16)},
        {"relative y", 1, true, 0, 5, 2, false, 5 + (10 - 12)},
    };
    for (const Case& c : cases) {
        // Each row sets the transform, the offsets switch and the working corners it depends on,
        // so the rows can be reordered or removed without affecting one another.
        m->getTransformChannel()->setValue(kCMTimeZero, c.transform);
        m->getCornerOffsetsChannel()->setValue(kCMTimeZero, c.offsets ? 1 : 0);
        m->getWorkingCorner(0)->getX().setValue(kCMTimeZero, c.workingX);
        m->getWorkingCorner(1)->getX().setValue(kCMTimeZero, 0);
        QVChannel* channel = c.x ? cornerX(c.corner) : cornerY(c.corner);
        EXPECT_NEAR(m->solveNodeFromTracks(channel, frame(10), 0, c.v), c.expected, 1e-9) << c.what;
    }
    // A corner role keyed once holds no motion: relative leaves the value.
    tracker.getTrack(3)->result()->getX().getCurve()->deleteAllKeyframes();
    // Both curves are emptied first, because keyResult would otherwise leave the keys at frames 0
    // and 10, and with them some motion.
    tracker.getTrack(3)->result()->getY().getCurve()->deleteAllKeyframes();
    keyResult(tracker, tracker.getTrack(3), {{4, -30, -30}});
    m->getTransformChannel()->setValue(kCMTimeZero, 1);
    // One key makes a constant curve: the track is at −30 at the reference and at frame 10 alike,
    // so its move is 0 and the incoming 5 stands.
    EXPECT_NEAR(m->solveNodeFromTracks(cornerX(0), frame(10), 0, 5), 5, 1e-9);
    EXPECT_NEAR(m->solveNodeFromTracks(cornerY(0), frame(10), 0, 5), 5, 1e-9);
    // Fewer than four tracks: nothing to pin.
    tracker.removeTrack(3);
    // With three tracks left the corners cannot all be placed, and the incoming value is handed
    // back exactly instead of pinning some of them.
    EXPECT_EQ(m->solveNodeFromTracks(cornerX(0), frame(10), 0, 5), 5.0);
}

TEST_F(TrackingBehaviors, FourCornersCopyAPinnedSourcesOffsetsScaledByTheSizes)
{
    // A 32 × 24 still follows a 64 × 48 still whose corners are pinned; no
    // tracks serve (the source is no moving image), so the source's offsets
    // are copied, scaled by the ratio of the two sizes.
    QVImageElement* still = makeImage("Still", stillFootage(32, 24));
    QVImageElement* pinned = makeImage("Pinned", stillFootage(64, 48));
    pinned->setFourCorner(true);
    // Corners 0 and 2 get different offsets with different signs, so a mixed-up corner or a lost
    // sign shows.
    pinned->getFourCornerChannel().setCorner(0, kCMTimeZero, 8, 6);
    pinned->getFourCornerChannel().setCorner(2, kCMTimeZero, -16, 12);
    settle();
    ASSERT_TRUE(pinned->isFourCornerPinned());
    auto* m = attach<QVMatchMoveBehavior>(QVMatchMoveBehavior_Factory::_instance, still);
    m->getSourceChannel()->setObject(pinned, false);
    m->didSetTrackerSource();
    // Called after the source changed and before the type is set, so that the tracker flags match
    // the new source when the type is chosen.
    m->updateTrackerFlags();
    m->getTypeChannel()->setValue(kCMTimeZero, 1);
    QVChannelQuad& quad = still->getFourCornerChannel();
    // The offset 8 is an eighth of the source's width of 64, and an eighth of 32 is 4; added to
    // the incoming 1 this gives 5. The height goes the same way: 6 / 48 × 24 = 3, giving 4.
    EXPECT_NEAR(m->solveNodeFromObject(&quad.getCorner(0).getX(), frame(3), 0, 1), 1 + 8.0 / 64 * 32, 1e-9);
    EXPECT_NEAR(m->solveNodeFromObject(&quad.getCorner(0).getY(), frame(3), 0, 1), 1 + 6.0 / 48 * 24, 1e-9);
    // Each axis uses its own ratio of sizes. The incoming value is 0 here, so the results are the
    // scaled offsets alone, −8 and 6.
    EXPECT_NEAR(m->solveNodeFromObject(&quad.getCorner(2).getX(), frame(3), 0, 0), -16.0 / 64 * 32, 1e-9);
    EXPECT_NEAR(m->solveNodeFromObject(&quad.getCorner(2).getY(), frame(3), 0, 0), 12.0 / 48 * 24, 1e-9);
    // The source's switch off: the tracks decide, and there are none to use.
    pinned->setFourCorner(false);
    // Without a pinned source there are no offsets to copy and no tracks to use either, so the
    // incoming 1.0 comes back unchanged.
    EXPECT_EQ(m->solveNodeFromObject(&quad.getCorner(0).getX(), frame(3), 0, 1), 1.0);
}

TEST_F(TrackingBehaviors, AGroupThatStopsBeingFlatFallsBackToTheTransformType)
{
    auto* group = dynamic_cast<QVGroup*>(_app.createSceneNode(builtInClass("QVGroup_Factory"), KWString("Group"), 0));
    scene().addRootNodeBefore(group, nullptr);
    settle();
    auto* m = attach<QVMatchMoveBehavior>(QVMatchMoveBehavior_Factory::_instance, group);
    m->getSourceChannel()->setObject(_clip, false);
    m->didSetTrackerSource();
    // Set by hand after the source, so that there is a four-corner type for the later solve to
    // take away.
    m->getTypeChannel()->setValue(kCMTimeZero, 1);
    QVChannel* x = &transform(group)->getPositionChannel().getX();
    // Called for what it does on the way, not for its result: a solve looks at whether the group
    // is still flat and records it.
    m->solveNodeFromObject(x, frame(2), 0, 0);
    EXPECT_TRUE(m->isFlat());
    EXPECT_EQ(m->getTypeChannel()->getValueAsInt(kCMTimeZero), 1);
    // 3D and not flattened: the next solve finds it and the type goes to 0.
    group->setDimensionType(1, false);
    // Both are needed: a 3D group that is flattened still has four corners to pin.
    group->setIsFlattened(false);
    m->solveNodeFromObject(x, frame(2), 0, 0);
    EXPECT_FALSE(m->isFlat());
    // The solve itself writes the type back to 0. Reading a value can therefore change the
    // behaviour's own channel, which matters to anyone who caches the type across an evaluation.
    EXPECT_EQ(m->getTypeChannel()->getValueAsInt(kCMTimeZero), 0);
}

// --- Stabilize and Unstabilize -----------------------------------------------------------------

TEST_F(TrackingBehaviors, StabilizeWithoutAnalysisPassesEverySampleThrough)
{
    auto* s = attach<QVStabilizeBehavior>(QVStabilizeBehavior_Factory::_instance, _clip);
    EXPECT_EQ(s->getSourceObject(), _clip);
    EXPECT_EQ(s->getBorders(), 1);
    // With no tracks and no dominant motion there is nothing to remove, so the clip's own move
    // shows: halfway from 3 to 13 is 8.
    linearKeys(&transform(_clip)->getPositionChannel().getX(), {{0, 3}, {10, 13}});
    EXPECT_NEAR(posX(_clip, 5), 8, 1e-9);
    EXPECT_EQ(s->getFitScale(kCMTimeZero), 1.0);
    EXPECT_EQ(s->getFitTransX(kCMTimeZero), 0.0);
    // The fit questions above are answered with a scale of 1 and a shift of 0 without any crop
    // being computed, so an unanalysed Stabilize costs nothing here.
    EXPECT_EQ(s->cropComputations(), 0);
}

TEST_F(TrackingBehaviors, StabilizeFromATrackRemovesItsMotionAlongTheChosenAxes)
{
    auto* s = attach<QVStabilizeBehavior>(QVStabilizeBehavior_Factory::_instance, _clip);
    QVTracewiseTracker& tracker = *s->getTracewiseTracker();
    // A Stabilize starts without tracks, unlike an Analyze Motion, so the first one has to be
    // added.
    tracker.addTrack();
    s->updateTrackerFlags();
    keyResult(tracker, tracker.getTrack(0), {{0, 10, 20}, {10, 18, 14}});
    settle();
    // The track moves by (8, −6) between frames 0 and 10, and the correction is the opposite, (−8,
    // 6). The clip has no move of its own, so its position is the correction itself.
    EXPECT_NEAR(posX(_clip, 10), -8, 1e-9);
    EXPECT_NEAR(posY(_clip, 10), 6, 1e-9);
    // Axis 1 keeps the horizontal correction and leaves y at 0; axis 2, further down, does the
    // reverse.
    s->getAxisChannel()->setValue(kCMTimeZero, 1);
    EXPECT_NEAR(posX(_clip, 10), -8, 1e-9);
    EXPECT_NEAR(posY(_clip, 10), 0, 1e-9);
    s->getAxisChannel()->setValue(kCMTimeZero, 2);
    EXPECT_NEAR(posX(_clip, 10), 0, 1e-9);
    EXPECT_NEAR(posY(_clip, 10), 6, 1e-9);

    // Borders 0 (fit): the moving picture is zoomed to fill the frame, the
    // scale switch being off; the fit is computed once.
    s->getAxisChannel()->setValue(kCMTimeZero, 0);
    s->getBordersChannel()->setValue(kCMTimeZero, 0);
    // The fit is kept once computed, so it is dropped by hand here to take in the new axis and
    // borders.
    s->invalidateFit();
    ASSERT_FALSE(s->applyToScale());
    const double fit = s->getFitScale(kCMTimeZero);
    // Moving the picture uncovers an edge of the frame, and only a scale above 1 can cover it
    // again.
    EXPECT_GT(fit, 1.0);
    // The same factor holds at frames 10 and 3 and on both axes. A fit made for each frame would
    // make the picture pump.
    EXPECT_NEAR(scaleX(10, _clip), fit, 1e-9);
    EXPECT_NEAR(scaleY(3, _clip), fit, 1e-9);
    // The count runs from the start of the test, so a single computation covers the direct
    // question and both channel readings.
    EXPECT_EQ(s->cropComputations(), 1);
}

TEST_F(TrackingBehaviors, TracksThatMeetGiveNoInfiniteScale)
{
    auto* s = attach<QVStabilizeBehavior>(QVStabilizeBehavior_Factory::_instance, _clip);
    QVTracewiseTracker& tracker = *s->getTracewiseTracker();
    tracker.addTrack();
    tracker.addTrack();
    s->getApplyScaleChannel()->setValue(kCMTimeZero, 1);
    s->updateTrackerFlags();
    keyResult(tracker, tracker.getTrack(0), {{0, 0, 0}, {10, 0, 0}});
    // The pair is 100 apart at frame 0, 50 at frame 5 and 0 at frame 10, where the points meet.
    keyResult(tracker, tracker.getTrack(1), {{0, 100, 0}, {5, 50, 0}, {10, 0, 0}});
    // Preset to 1, the scale that changes nothing; the outputs not asked for are passed as null.
    double sx = 1;
    s->getMotion(frame(5), nullptr, nullptr, nullptr, &sx, nullptr, nullptr);
    // Stabilizing undoes the change, so the scale is the inverse of Match Move's: 100 / 50 = 2.
    EXPECT_NEAR(sx, 2.0, 1e-9);
    sx = 1;
    s->getMotion(frame(10), nullptr, nullptr, nullptr, &sx, nullptr, nullptr);
    // At distance 0 the ratio 100 / 0 has no finite value, and the scale stays at exactly 1.
    EXPECT_EQ(sx, 1.0);
}

TEST_F(TrackingBehaviors, ASessionsStartTakesTheClipsTimingAsItsTracksTiming)
{
    // Retimed since its tracks were taken, the clip tracks on the footage
    // frames it shows; a new tracking session starts from its timing now.
    auto* s = attach<QVStabilizeBehavior>(QVStabilizeBehavior_Factory::_instance, _clip);
    QVTracewiseTracker& tracker = *s->getTracewiseTracker();
    // The clip now runs at twice its speed, so that frame 5 of the scene shows frame 10 of the
    // footage, while the tracks still belong to the old timing.
    QVRetimingUtil::BuildConstantRetimingCurve(dynamic_cast<QVChannelObjectRoot*>(_clip->getRootChannel()),
                                               frame(40), 2.0, frame(1));
    settle();
    ASSERT_TRUE(_clip->hasBeenRetimedFromLastHash());
    CMTime a, b;
    double f = 1;
    _clip->globalToTrackingTime(frame(5), &a, &b, &f);
    // While the clip counts as retimed, times are taken to the footage frames on show: 5 becomes
    // 10, with 11 as the next sample.
    EXPECT_EQ(CMTimeCompare(a, frame(10)), 0);
    EXPECT_EQ(CMTimeCompare(b, frame(11)), 0);
    QVTrackerPlexaSpecific glue;
    glue.init(&tracker, tracker.getSourceChannel(), frame(0), true);
    // Starting the session records the present timing, so the clip no longer counts as retimed
    // although its speed is still doubled.
    EXPECT_FALSE(_clip->hasBeenRetimedFromLastHash());
    _clip->globalToTrackingTime(frame(5), &a, &b, &f);
    // Measured against the new record, frame 5 is frame 5 again. The next sample is 6 and the
    // fraction 0, because the time lies exactly on a frame.
    EXPECT_EQ(CMTimeCompare(a, frame(5)), 0);
    EXPECT_EQ(CMTimeCompare(b, frame(6)), 0);
    EXPECT_EQ(f, 0.0);
}

TEST_F(TrackingBehaviors, TheGlueRendersAFrameOncePerTimeAndAgainWhenTheElementsFootageOrFitChanges)
{
    auto* s = attach<QVStabilizeBehavior>(QVStabilizeBehavior_Factory::_instance, _clip);
    QVChanSceneNodeRef* source = s->getTracewiseTracker()->getSourceChannel();
    ASSERT_EQ(source->getNode(), _clip);
    QVTrackerPlexaSpecific glue;
    // The region is the part asked for. The element's bounds and the part of the region that lies
    // within them come back through the two references.
    const auto image = [&](int f, const KWRect<double>& region, KWRect<double>& bounds, KWRect<double>& visible) {
        return glue.getImage(frame(f), source, bounds, region, visible, KWPixelFormat::kARGB8,
                             KWColorSpaceCache::sRGB());
    };
    KWRect<double> bounds, visible;
    // The region runs from y = −40 to −10 and the element starts at −24, so the visible part is 14
    // high, from −24 to −10. Across, the region lies wholly within the element and is kept.
    const std::shared_ptr<KWBitmap> a = image(2, KWRect<double>(-10, -40, 20, 30), bounds, visible);
    ASSERT_TRUE(a) << "the CPU render gave no frame";
    // The whole element (64 × 48 about its centre), whatever the region.
    EXPECT_EQ(bounds.x, -32);
    EXPECT_EQ(bounds.y, -24);
    EXPECT_EQ(bounds.width, 64);
    EXPECT_EQ(bounds.height, 48);
    EXPECT_EQ(a->getWidth(), 64);
    EXPECT_EQ(a->getHeight(), 48);
    EXPECT_EQ(visible.x, -10);
    EXPECT_EQ(visible.y, -24);
    EXPECT_EQ(visible.width, 20);
    EXPECT_EQ(visible.height, 14);
    const KWRect<double> glueBounds = glue.getImageBounds(frame(2), source);
    EXPECT_EQ(glueBounds.x, -32);
    EXPECT_EQ(glueBounds.width, 64);

    // The same time: the same bitmap, also for a region wholly outside,
    // whose visible part is empty.
    const std::shared_ptr<KWBitmap> again = image(2, KWRect<double>(500, 500, 10, 10), bounds, visible);
    // The region is not part of what a kept frame is looked up by: the bitmap always holds the
    // whole element, so a different region can share it.
    EXPECT_EQ(again.get(), a.get());
    EXPECT_EQ(visible.width, 0);
    EXPECT_EQ(visible.height, 0);
    // Another time renders anew; so does the same time once the element
    // shows other footage, or fits its drop another way.
    const std::shared_ptr<KWBitmap> b = image(3, bounds, bounds, visible);
    ASSERT_TRUE(b);
    EXPECT_NE(b.get(), a.get());
    EXPECT_EQ(image(3, bounds, bounds, visible).get(), b.get());
    auto* other = new QVFootage(nullptr, "other", 7199);
    scene().addRootNodeBefore(other, nullptr);
    auto clip = std::make_shared<FLTestClip>(KWURL(KWString("/media/other.mov")));
    // The same size and length as the first clip, so that the footage itself is what makes the
    // kept frame out of date.
    clip->setVideo(64, 48, 40, CMTimeMake(1, 30));
    other->setClip(clip);
    _clip->setFootage(other, false, 0);
    settle();
    const std::shared_ptr<KWBitmap> c = image(3, bounds, bounds, visible);
    ASSERT_TRUE(c);
    // The earlier bitmaps are still held by their shared pointers, so a new one cannot land at a
    // freed address and look like the old one.
    EXPECT_NE(c.get(), b.get());
    // After each change a second request must give the same bitmap again. A glue that rendered
    // anew on each call would pass the inequality above and fail here.
    EXPECT_EQ(image(3, bounds, bounds, visible).get(), c.get());
    // Moves the fit mode by one step from whatever it is, so that it is certain to change.
    _clip->getDropFitModeChannel().setValue(kCMTimeZero, _clip->getDropFitModeChannel().getValueAsInt(kCMTimeZero) + 1);
    const std::shared_ptr<KWBitmap> d = image(3, bounds, bounds, visible);
    EXPECT_NE(d.get(), c.get());
    ASSERT_TRUE(d);
    EXPECT_EQ(image(3, bounds, bounds, visible).get(), d.get());
    // The drop zone's replaced state is part of the key as well.
    _clip->setDropZoneReplaced(!_clip->isDropZoneReplaced(), false);
    const std::shared_ptr<KWBitmap> e = image(3, bounds, bounds, visible);
    ASSERT_TRUE(e);
    EXPECT_NE(e.get(), d.get());
    EXPECT_EQ(image(3, bounds, bounds, visible).get(), e.get());
    // So is the drop-zone state: a zone's frame is kept while it stays a
    // zone, and rendered anew once it is none again.
    _clip->setIsDropZone(1, false);
    const std::shared_ptr<KWBitmap> zone = image(3, bounds, bounds, visible);
    ASSERT_TRUE(zone);
    EXPECT_NE(zone.get(), e.get());
    EXPECT_EQ(image(3, bounds, bounds, visible).get(), zone.get());
    _clip->setIsDropZone(0, false);
    const std::shared_ptr<KWBitmap> plain = image(3, bounds, bounds, visible);
    ASSERT_TRUE(plain);
    // Compared with the frame from before the zone as well: going back to an earlier state renders
    // again and does not bring back the older bitmap.
    EXPECT_NE(plain.get(), e.get());
    EXPECT_NE(plain.get(), zone.get());

    // Fractional bounds (a frame of odd size about its centre) are reported
    // truncated toward zero, each of x, y, width and height.
    auto* odd = new QVFootage(nullptr, "odd", 7198);
    scene().addRootNodeBefore(odd, nullptr);
    auto oddClip = std::make_shared<FLTestClip>(KWURL(KWString("/media/odd.mov")));
    // An odd size about its centre has edges at half pixels. A frame 63 wide starts at −31.5,
    // which truncates to −31, where rounding down would give −32.
    oddClip->setVideo(63, 47, 40, CMTimeMake(1, 30));
    odd->setClip(oddClip);
    _clip->setFootage(odd, false, 0);
    settle();
    KWRect<double> raw;
    _clip->getBounds(&raw, QVRenderState(frame(3)));
    // Whole-number bounds would be equal to their truncated form and make the checks below pass
    // without testing anything.
    ASSERT_TRUE(raw.x != std::trunc(raw.x) || raw.width != std::trunc(raw.width)) << "the bounds are whole numbers";
    const KWRect<double> cut = glue.getImageBounds(frame(3), source);
    EXPECT_EQ(cut.x, std::trunc(raw.x));
    EXPECT_EQ(cut.y, std::trunc(raw.y));
    EXPECT_EQ(cut.width, std::trunc(raw.width));
    EXPECT_EQ(cut.height, std::trunc(raw.height));
}

// Rotation and scale from the first two tracks: the turn of the pair since
// the reference, none when the pair's reference points coincide; a pair
// whose distance changed by less than 1e-7 gives a scale of exactly 1.
// The glue's notifications and times: notify posts 0x2C (true) or 0x0C
// (false) to the source's document; update sets the scene to the time; the
// setToTime that takes a modifiable time sets the scene too and posts 0x02;
// the read-only one changes nothing.
TEST_F(TrackingBehaviors, TheGluePostsItsNotificationWordsAndMovesTheSceneOnlyWhereItSays)
{
    QVDocument noted(true);
    QVScene& sc = *noted.getScene();
    sc.setTimeRange(KWTimeRange(kCMTimeZero, frame(40)));
    auto* footage = new QVFootage(nullptr, "glued", 7402);
    sc.addRootNodeBefore(footage, nullptr);
    auto movie = std::make_shared<FLTestClip>(KWURL(KWString("/media/glued.mov")));
    movie->setVideo(64, 48, 40, CMTimeMake(1, 30));
    footage->setClip(movie);
    auto* clip = dynamic_cast<QVImageElement*>(
        _app.createSceneNode(builtInClass("QVImageElement_Factory"), KWString("Glued"), 0));
    sc.addRootNodeBefore(clip, footage);
    clip->setFootage(footage, false, 0);
    // Attached by hand instead of through the fixture, because this clip lives in a document of
    // its own.
    auto* a = make<QVAnalyseMotionBehavior>(QVAnalyseMotionBehavior_Factory::_instance);
    clip->addBehavior(a, nullptr);
    QVChanSceneNodeRef* source = a->getTracewiseTracker()->getSourceChannel();
    ASSERT_EQ(source->getNode(), clip);
    QVNotificationManager* manager = noted.getNotificationManager();
    ASSERT_NE(manager, nullptr);
    // Handles what building the scene has posted, so that only the glue's own notifications are
    // counted later on.
    manager->processNotifications();
    QVTrackerPlexaSpecific glue;
    struct Case {
        bool flag;
        std::uint32_t word;
    };
    for (const Case c : {Case{true, 0x2C}, Case{false, 0x0C}}) {
        // Cleared in each round; otherwise the 0x20 posted by the first row would still be pending
        // in the second, where it must be missing.
        manager->processNotifications();
        ASSERT_FALSE(noted.isNotificationPending(0x2C));
        glue.notify(source, c.flag);
        // The two words differ in the bit 0x20. The mask also keeps the low bits 0x01 and 0x02, so
        // a notification posted beyond the expected word is caught.
        EXPECT_EQ(manager->getPendingFlags() & 0x2F, c.word) << c.flag;
    }
    manager->processNotifications();
    // The update takes the address of a source pointer, hence a variable of its own to point at.
    QVChanSceneNodeRef* held = source;
    glue.update(&held, frame(7));
    EXPECT_EQ(CMTimeCompare(sc.getCurrentTime(), frame(7)), 0);
    // Being const, this time selects the read-only overload. The non-const one below selects the
    // other, so the qualifier alone decides whether the scene moves.
    const CMTime nineReadOnly = frame(9);
    glue.setToTime(source, nineReadOnly);
    EXPECT_EQ(CMTimeCompare(sc.getCurrentTime(), frame(7)), 0) << "the read-only form does nothing";
    // Empties the queue again, since the update above may have posted the very notification that
    // is looked for next.
    manager->processNotifications();
    CMTime nine = frame(9);
    glue.setToTime(source, nine);
    EXPECT_EQ(CMTimeCompare(sc.getCurrentTime(), frame(9)), 0);
    EXPECT_TRUE(noted.isNotificationPending(0x02));
}

// A frame of non-square pixels (aspect ratio 2.0, no other transform) is
// handed over as the element's integer bounds in its own pixels: the same
// bitmap, pixel for pixel, as a square-pixel frame of the same picture, not
// squeezed into the middle of its bounds.
TEST_F(TrackingBehaviors, AnAnamorphicFrameFillsItsBoundsPixelForPixel)
{
    // The two elements differ in name, footage ID and pixel aspect ratio only, so any difference
    // between their pixels comes from the aspect ratio.
    const auto element = [&](const char* name, std::uint32_t id, double aspect) {
        auto* footage = new QVFootage(nullptr, name, id);
        scene().addRootNodeBefore(footage, nullptr);
        auto clip = std::make_shared<FLTestClip>(KWURL(KWString((std::string("/media/") + name + ".mov").c_str())));
        clip->setVideo(64, 48, 40, CMTimeMake(1, 30));
        clip->setPixelAspectRatio(aspect);
        footage->setClip(clip);
        return makeImage(name, footage);
    };
    QVImageElement* wide = element("wide", 7197, 2.0);
    QVImageElement* square = element("square", 7196, 1.0);
    settle();
    // Confirms that the ratio reached the element; if it were lost on the way, the two frames
    // would match for the wrong reason.
    ASSERT_EQ(wide->getPixelAspectRatio(), 2.0);
    ASSERT_EQ(square->getPixelAspectRatio(), 1.0);
    const auto frameOf = [&](QVImageElement* e, KWRect<double>& bounds) {
        // The Stabilize is here just for its tracker's source channel, through which the glue
        // finds the element.
        auto* s = attach<QVStabilizeBehavior>(QVStabilizeBehavior_Factory::_instance, e);
        QVTrackerPlexaSpecific glue;
        // Larger than the element on each side, so the region does not cut anything off.
        KWRect<double> region(-1000, -1000, 2000, 2000), visible;
        return glue.getImage(frame(2), s->getTracewiseTracker()->getSourceChannel(), bounds, region, visible,
                             KWPixelFormat::kARGB8, KWColorSpaceCache::sRGB());
    };
    KWRect<double> wideBounds, squareBounds;
    const std::shared_ptr<KWBitmap> a = frameOf(wide, wideBounds);
    const std::shared_ptr<KWBitmap> b = frameOf(square, squareBounds);
    ASSERT_TRUE(a && b);
    // The bounds count the element's own pixels: the width stays 64 and does not become the 128
    // that the frame takes up when shown.
    EXPECT_EQ(wideBounds.x, -32);
    EXPECT_EQ(wideBounds.y, -24);
    EXPECT_EQ(wideBounds.width, 64);
    EXPECT_EQ(wideBounds.height, 48);
    ASSERT_EQ(a->getWidth(), 64);
    ASSERT_EQ(a->getHeight(), 48);
    ASSERT_EQ(b->getWidth(), 64);
    ASSERT_EQ(b->getHeight(), 48);
    int opaque = 0, differing = 0;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) {
            // Each row is looked up by its own address, because a bitmap's rows may be further
            // apart than width × 4 bytes.
            const unsigned char* p = a->getRowAddress(y) + x * 4;
            const unsigned char* q = b->getRowAddress(y) + x * 4;
            // The first byte of an ARGB pixel is its alpha. A picture squeezed into the middle
            // would leave clear pixels at the sides and bring this count below 64 × 48 = 3072.
            opaque += p[0] == 255 ? 1 : 0;
            differing += std::memcmp(p, q, 4) != 0 ? 1 : 0;
        }
    EXPECT_EQ(opaque, 64 * 48) << "the picture fills its bounds";
    EXPECT_EQ(differing, 0);
}

TEST_F(TrackingBehaviors, TheFirstTwoTracksTurnAndScaleUnlessTheirPointsCoincideOrKeepTheirDistance)
{
    auto* s = attach<QVStabilizeBehavior>(QVStabilizeBehavior_Factory::_instance, _clip);
    QVTracewiseTracker& tracker = *s->getTracewiseTracker();
    tracker.addTrack();
    tracker.addTrack();
    // Both switches are off in a new behaviour, and without them the pair's turn and scale would
    // not be asked for.
    s->getApplyScaleChannel()->setValue(kCMTimeZero, 1);
    s->getApplyRotationChannel()->setValue(kCMTimeZero, 1);
    s->updateTrackerFlags();
    // Rotation and scale are preset to the values that change nothing, so a result carried over
    // from the last call cannot pass for a new one.
    const auto motion = [&](double f, double& rotation, double& scale) {
        rotation = 0;
        scale = 1;
        s->getMotion(frame(f), nullptr, nullptr, &rotation, &scale, nullptr, nullptr);
    };
    // Deletes the old keys of both tracks first, since keying adds to a curve and a key left over
    // from the last set would bend the new motion.
    const auto rekey = [&](const std::vector<std::array<double, 3>>& first,
                           const std::vector<std::array<double, 3>>& second) {
        for (int i = 0; i < 2; ++i) {
            tracker.getTrack(i)->result()->getX().getCurve()->deleteAllKeyframes();
            tracker.getTrack(i)->result()->getY().getCurve()->deleteAllKeyframes();
        }
        keyResult(tracker, tracker.getTrack(0), first);
        keyResult(tracker, tracker.getTrack(1), second);
    };
    double rotation = 0, scale = 1;
    // The pair turns a quarter turn to the left: the correction turns back.
    rekey({{0, 0, 0}, {10, 0, 0}}, {{0, 1, 0}, {10, 0, 1}});
    motion(10, rotation, scale);
    // The pair points along (1, 0) at first and along (0, 1) at frame 10, a turn of +90 degrees;
    // the correction is −π/2. The distance stays 1, and so does the scale.
    EXPECT_NEAR(rotation, -M_PI / 2, 1e-12);
    EXPECT_NEAR(scale, 1.0, 1e-12);
    // Reference points that coincide: no rotation.
    rekey({{0, 0, 0}, {10, 10, 10}}, {{0, 0, 0}, {10, 40, 10}});
    motion(10, rotation, scale);
    // Both points start at the origin, so the pair has no direction to measure a turn from,
    // although it has one at frame 10.
    EXPECT_EQ(rotation, 0.0);
    // The pair moved together: its distance differs by rounding only
    // (0.3 − 0.1 is not 0.2 in doubles), and the scale is exactly 1.
    ASSERT_NE(0.3 - 0.1, 0.2);
    rekey({{0, 0, 0}, {10, 0.1, 0}}, {{0, 0.2, 0}, {10, 0.3, 0}});
    motion(10, rotation, scale);
    // Compared exactly and not within a tolerance: the plain ratio of the two distances would be
    // off by about one part in 10^16, and the threshold is what turns it into 1.
    EXPECT_EQ(scale, 1.0);
}

TEST_F(TrackingBehaviors, FieldBasedFootageMixesTheTwoFieldsAroundATime)
{
    // The clip with fields: its tracking samples lie half a frame apart, and
    // the dominant motion is keyed at every field. Between two fields the
    // motion is the linear mix of theirs, never beyond the later one.
    _clipFootage->getFieldDominanceChannel().setValue(kCMTimeZero, 1);
    // The two tracking samples around a time, and how far the time lies between them.
    CMTime a, b;
    double f = 1;
    // Frame 4 is itself a sample, so the fraction is 0. The next sample is half a frame on, at
    // 4.5, where footage without fields gives 5.
    EXPECT_EQ(CMTimeCompare(_clip->globalToTrackingTime(frame(4), &a, &b, &f), frame(4)), 0);
    EXPECT_EQ(CMTimeCompare(a, frame(4)), 0);
    EXPECT_EQ(CMTimeCompare(b, frame(4.5)), 0);
    EXPECT_EQ(f, 0.0);

    auto* s = attach<QVStabilizeBehavior>(QVStabilizeBehavior_Factory::_instance, _clip);
    QVQuenvarTracker& quenvar = *s->getQuenvarTracker();
    // Twenty-one fields at half-frame steps cover frames 0 to 10, which leaves room around the
    // times from 4 to 5 that are read below.
    for (int field = 0; field <= 20; ++field)
        for (int k = 0; k < QVQuenvarTracker::kMotionVectorCount; ++k) {
            // Each field's step: a move of 1 + field / 4 across and −0.5 up.
            const int matrix = k - JGDominantMotionTrackerInterface::kMotionMatrix;
            // The six numbers are a 2 × 3 matrix, row by row: no turn or scale, with the move in
            // the third column. Field 8, at frame 4, moves by 1 + 0.25 × 8 = 3.
            const double step[6] = {1, 0, 1.0 + 0.25 * field, 0, 1, -0.5};
            // The motion vector channels outside the matrix are keyed with 0, so that each channel
            // has a key at each field.
            const double value = matrix >= 0 && matrix < 6 ? step[matrix] : 0;
            quenvar.getMotionVectorChannel(k)->getCurve()->setKeyframe(frame(field * 0.5), value);
        }
    ASSERT_TRUE(quenvar.hasMotionVectorsAt(frame(4.5)));
    // No tracks were added to this Stabilize, so the motion comes from the vectors just keyed. The
    // other outputs are null and are left out.
    const auto motionX = [&](double at) {
        double tx = 0;
        s->getMotion(frame(at), &tx, nullptr, nullptr, nullptr, nullptr, nullptr);
        return tx;
    };
    const double first = motionX(4), second = motionX(4.5), next = motionX(5);
    // If neighbouring fields had the same motion, a mix of them could not be told from either one
    // and the checks below would mean nothing.
    ASSERT_NE(first, second);
    ASSERT_NE(second, next);
    // A quarter frame: halfway between the frame's two fields; three
    // quarters: halfway between its second field and the next frame.
    EXPECT_NEAR(motionX(4.25), (first + second) / 2, 1e-9);
    // 4.125 lies a quarter of the way from 4 to 4.5, so it takes a quarter of the difference.
    // Counting in whole frames instead would give an eighth.
    EXPECT_NEAR(motionX(4.125), first + (second - first) / 4, 1e-9);
    EXPECT_NEAR(motionX(4.75), (second + next) / 2, 1e-9);
}

TEST_F(TrackingBehaviors, UnstabilizeTakesTheStabilizeOfTheLayerAfterItAndKeepsAChosenOne)
{
    auto* s = attach<QVStabilizeBehavior>(QVStabilizeBehavior_Factory::_instance, _clip);
    QVSceneNode* afterLayer = layer()->getSuccessor();
    auto* u = attach<QVUnstabilizeBehavior>(QVUnstabilizeBehavior_Factory::_instance, layer());
    ASSERT_EQ(afterLayer, _clip);
    // The source is the Stabilize behaviour itself and not the layer that carries it, so its
    // settings and its motion are both at hand.
    EXPECT_EQ(u->getSourceObject(), s);
    EXPECT_FALSE(u->shouldInvert());
    EXPECT_FALSE(u->useOwnSettings());
    // The own tracker's folder is hidden, as the motion comes from the Stabilize and the own
    // settings are not in use.
    EXPECT_TRUE(u->getTracewiseTracker()->getRootFolder()->testFlag(kHidden));
    // Another layer's Unstabilize works with borders 0 whatever the source says.
    EXPECT_EQ(u->getBorders(), 0);
    EXPECT_FALSE(u->findValidTrackerSource());

    QVLayer* last = makeLayer("Last");
    // At the end of the list there is no next layer, so the second Unstabilize has nowhere to take
    // a Stabilize from and stays without a source.
    scene().addRootNodeBefore(last, nullptr);
    auto* lone = make<QVUnstabilizeBehavior>(QVUnstabilizeBehavior_Factory::_instance);
    last->addBehavior(lone, nullptr);
    settle();
    EXPECT_EQ(last->getSuccessor(), nullptr);
    EXPECT_EQ(lone->getSourceObject(), nullptr);
    linearKeys(&transform(_clip)->getPositionChannel().getY(), {{0, 1}, {10, 2}});
}

TEST_F(TrackingBehaviors, AStabilizeReadsBackItsTracksByIDAndNamesTheFirstTwo)
{
    auto* s = attach<QVStabilizeBehavior>(QVStabilizeBehavior_Factory::_instance, _clip);
    QVTracewiseTracker& tracker = *s->getTracewiseTracker();
    ASSERT_EQ(tracker.getNumberOfTracks(), 0);
    tracker.addTrack();
    tracker.addTrack();
    tracker.addTrack();
    // Removal is by position. Afterwards position 1 holds the track with ID 3, which is the one
    // keyed below.
    tracker.removeTrack(1); // ID 2
    // Brings the names in line with the tracks that are left; they go by position and not by ID.
    s->updateTrackerFlags();
    keyResult(tracker, tracker.getTrack(1), {{0, 4, 5}, {10, 14, 25}});
    settle();
    const std::string xml = save(*_document);
    EXPECT_NE(xml.find("<lastTrackID>3</lastTrackID>"), std::string::npos);
    EXPECT_EQ(xml.find("numberOfTracks"), std::string::npos) << "the older element is only read";

    struct Read {
        std::vector<int> ids;
        std::vector<std::string> names;
        double x10 = 0;
    };
    // Collects the IDs and names in track order, and the x at frame 10 of the track in second
    // place.
    const auto readBack = [&](const std::string& text) {
        Read out;
        QVDocument& read = this->read(text);
        for (QVSceneNode* node : read.getScene()->getRootNodes())
            for (QVBehavior* b : node->getBehaviors())
                if (auto* st = dynamic_cast<QVStabilizeBehavior*>(b)) {
                    QVTracewiseTracker& t = *st->getTracewiseTracker();
                    for (QVTrack* track : t.getTracks()) {
                        out.ids.push_back(track->getTrackID());
                        out.names.push_back(t.getTrackName(track).toUTF8());
                        // A reader makes placeholder tracks before it knows which ones the file
                        // holds. Any that got no data must be gone by the time reading ends.
                        EXPECT_NE(t.getTrackState(track), 6) << "no placeholder is left";
                    }
                    // Guards the access, so that a file read back with too few tracks fails on the
                    // IDs and does not crash here.
                    if (t.getNumberOfTracks() > 1)
                        out.x10 = t.getTrackResultChan(t.getTrack(1))->getX().getValueAsDouble(frame(10));
                }
        return out;
    };
    // The first two tracks are named for the roles they serve, the anchor point and
    // rotation-scale. The track with ID 3 therefore bears the second name, since it stands second.
    const std::vector<std::string> names = {
        QVLocalizedString("Match Move Behavior Anchor Point Track Index").toUTF8(),
        QVLocalizedString("Match Move Behavior Rotation Scale Track Index").toUTF8()};
    const Read back = readBack(xml);
    EXPECT_EQ(back.ids, (std::vector<int>{1, 3}));
    EXPECT_EQ(back.names, names);
    // Track 3 ends at x = 14. If results were matched by position among the placeholders instead
    // of by ID, they would land in another track.
    EXPECT_NEAR(back.x10, 14, 1e-9) << "track 3's results come back into track 3";

    // An older file: "numberOfTracks" 1 makes five placeholders; the saved
    // tracks 1 and 3 are kept and named, the others go.
    const std::string old = std::regex_replace(xml, std::regex("<lastTrackID>3</lastTrackID>"),
                                               "<numberOfTracks>1</numberOfTracks>");
    const Read older = readBack(old);
    // The old element gives a count and no highest ID, so track 3 lies beyond that count of 1 and
    // is still found among the placeholders.
    EXPECT_EQ(older.ids, (std::vector<int>{1, 3}));
    EXPECT_EQ(older.names, names);
    // Both elements, "lastTrackID" first: the count is ignored.
    const std::string both = std::regex_replace(xml, std::regex("<lastTrackID>3</lastTrackID>"),
                                                "<lastTrackID>3</lastTrackID><numberOfTracks>9</numberOfTracks>");
    EXPECT_EQ(readBack(both).ids, (std::vector<int>{1, 3}));
}

TEST_F(TrackingBehaviors, ChangesOfWhatTheFitIsMadeOfInvalidateItAtTheNextNotification)
{
    // On a document that hears notifications: a clip with a Stabilize, and
    // an element before it whose Unstabilize takes that Stabilize.
    QVDocument noted(true);
    QVScene& sc = *noted.getScene();
    const KWTimeRange range(kCMTimeZero, frame(40));
    sc.setTimeRange(range);
    sc.setPlayRange(range);
    auto* footage = new QVFootage(nullptr, "noted", 7401);
    sc.addRootNodeBefore(footage, nullptr);
    auto movie = std::make_shared<FLTestClip>(KWURL(KWString("/media/noted.mov")));
    movie->setVideo(64, 48, 40, CMTimeMake(1, 30));
    footage->setClip(movie);
    auto* clip = dynamic_cast<QVImageElement*>(
        _app.createSceneNode(builtInClass("QVImageElement_Factory"), KWString("Noted"), 0));
    sc.addRootNodeBefore(clip, footage);
    clip->setFootage(footage, false, 0);
    clip->setTimeExtent(range);
    clip->resetRetimingHashToCurrent();
    auto* above = dynamic_cast<QVImageElement*>(
        _app.createSceneNode(builtInClass("QVImageElement_Factory"), KWString("Above"), 0));
    // Put in front of the clip, so that the clip's Stabilize is what the Unstabilize finds when it
    // is attached.
    sc.addRootNodeBefore(above, clip);
    auto* s = make<QVStabilizeBehavior>(QVStabilizeBehavior_Factory::_instance);
    clip->addBehavior(s, nullptr);
    s->getRootChannel()->setTimeExtent(range);
    QVTracewiseTracker& tracker = *s->getTracewiseTracker();
    tracker.addTrack();
    s->updateTrackerFlags();
    keyResult(tracker, tracker.getTrack(0), {{0, 10, 20}, {10, 18, 14}});
    // Borders 0 is the setting that needs a fit; without it there would be nothing to invalidate.
    s->getBordersChannel()->setValue(kCMTimeZero, 0);
    auto* u = make<QVUnstabilizeBehavior>(QVUnstabilizeBehavior_Factory::_instance);
    above->addBehavior(u, nullptr);
    u->getRootChannel()->setTimeExtent(range);
    ASSERT_EQ(u->getSourceObject(), s);
    QVNotificationManager* manager = noted.getNotificationManager();
    ASSERT_NE(manager, nullptr);
    manager->processNotifications();
    // Starts a row from known ground: drops both fits, computes them and handles the notifications
    // this causes. A true result means that both fits exist and that computing them did not itself
    // invalidate them.
    const auto computeBoth = [&] {
        s->invalidateFit();
        u->invalidateFit();
        (void)s->getFitScale(kCMTimeZero);
        (void)u->getFitScale(kCMTimeZero);
        manager->processNotifications();
        return s->isFitComputed() && u->isFitComputed();
    };

    struct Case {
        const char* what;
        std::function<void()> change;
        bool stabilize, unstabilize; // whose fit is invalidated
    };
    // The rows run in this order on the same objects, and their changes stay in force. The
    // Stabilize's borders come last, as the rows before it need them at 0. An edit of the
    // Stabilize drops both fits, because the Unstabilize works from its motion.
    const std::vector<Case> cases = {
        {"the Stabilize's translation smooth", [&] { s->getTranslationSmoothChannel()->setValue(kCMTimeZero, 4.0); },
         true, true},
        {"the Stabilize's mode", [&] { s->getModeChannel()->setValue(kCMTimeZero, 0); }, true, true},
        {"the Stabilize's axis", [&] { s->getAxisChannel()->setValue(kCMTimeZero, 1); }, true, true},
        {"a result of the Stabilize's track",
         [&] {
             // Announces that the result is about to change. The keys are set straight on the
             // curves, so the behaviour would otherwise have no sign of the edit.
             tracker.getTrackResultChan(tracker.getTrack(0))->willBeModified(1);
             keyResult(tracker, tracker.getTrack(0), {{5, 12, 18}});
         },
         true, true},
        {"the Stabilize's tracker folder (a track added)", [&] { tracker.addTrack(); }, true, true},
        {"the Unstabilize's own borders", [&] { u->getBordersChannel()->setValue(kCMTimeZero, 1); }, false, false},
        {"the Stabilize's reference frame", [&] { s->getReferenceFrameChannel()->setValue(kCMTimeZero, 3); }, false,
         false},
        {"the Stabilize's borders", [&] { s->getBordersChannel()->setValue(kCMTimeZero, 1); }, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(computeBoth());
        c.change();
        // As the inspector and the HUD announce an edit.
        noted.postNotification(0x8);
        // The fits are dropped while the notification is handled and not when the channel is set,
        // so the checks come after this line.
        manager->processNotifications();
        EXPECT_EQ(s->isFitComputed(), !c.stabilize);
        EXPECT_EQ(u->isFitComputed(), !c.unstabilize);
    }
    // Adding a track renamed the first two.
    EXPECT_EQ(tracker.getTrackName(tracker.getTrack(0)).toUTF8(),
              QVLocalizedString("Match Move Behavior Anchor Point Track Index").toUTF8());
    EXPECT_EQ(tracker.getTrackName(tracker.getTrack(1)).toUTF8(),
              QVLocalizedString("Match Move Behavior Rotation Scale Track Index").toUTF8());
}

TEST_F(TrackingBehaviors, RenderThreadsEvaluateMatchMoveAndStabilizeWhileTracksChange)
{
    auto* a = attach<QVAnalyseMotionBehavior>(QVAnalyseMotionBehavior_Factory::_instance, _clip);
    QVTracewiseTracker& tracker = *a->getTracewiseTracker();
    keyResult(tracker, tracker.getTrack(0), {{0, 0, 0}, {20, 20, 10}});
    auto* m = attach<QVMatchMoveBehavior>(QVMatchMoveBehavior_Factory::_instance, layer());
    m->getSourceChannel()->setObject(a, false);
    m->didSetTrackerSource();
    // Relative, so the layer's x is its own 0 plus the track's move, which gives the reader
    // threads a simple range to check.
    m->getTransformChannel()->setValue(kCMTimeZero, 1);
    // A second clip carries the Stabilize, so that the Match Move's source
    // does not move.
    QVImageElement* shaky = makeImage("Shaky", _clipFootage, _clipFootage);
    // Its correction is the negative of its track's move, so the same keys give a range below zero
    // here and one above zero on the layer.
    auto* s = attach<QVStabilizeBehavior>(QVStabilizeBehavior_Factory::_instance, shaky);
    QVTracewiseTracker& own = *s->getTracewiseTracker();
    own.addTrack();
    s->updateTrackerFlags();
    keyResult(own, own.getTrack(0), {{0, 0, 0}, {20, 20, 10}});
    settle();
    // The flags are atomic because they are shared between this thread and the two readers without
    // a lock.
    std::atomic<bool> stop{false};
    std::atomic<int> rounds{0};
    // The end key moves between 20 and 40, so a reading may use either value but must lie within 0
    // to 40 on the layer and −40 to 0 on the clip. Anything outside, or a NaN, which fails the
    // comparisons too, means a curve was read half changed.
    auto reader = [&] {
        while (!stop.load()) {
            for (int f = 0; f < 20; ++f) {
                const double follow = posX(layer(), f), held = posX(shaky, f);
                if (!(follow >= -1e-9 && follow <= 40) || !(held >= -40 && held <= 1e-9))
                    ADD_FAILURE() << f << " " << follow << " " << held;
            }
            rounds.fetch_add(1);
        }
    };
    std::thread r1(reader), r2(reader);
    // Goes on for at least 40 changes and until the readers have finished four passes between
    // them, so the changes do overlap with readings even if the threads are slow to start.
    for (int i = 0; i < 40 || rounds.load() < 4; ++i) {
        // Re-analysed: the same track keyed again, its end moved and back.
        keyResult(tracker, tracker.getTrack(0), {{20, 20.0 + (i % 2) * 20.0, 10}});
        keyResult(own, own.getTrack(0), {{20, 20.0 + (i % 2) * 20.0, 10}});
        // Drops the fit as well, so the readers also meet the moment when it has to be made again.
        s->invalidateFit();
        std::this_thread::yield();
    }
    // Both threads read the scene's nodes, so they must have ended before the test returns and the
    // fixture is taken down.
    stop = true;
    r1.join();
    r2.join();
    // The loop may have stopped on either end value. Keying 20 again gives the last checks a known
    // state: halfway, at frame 10, the moves are 10 and −10.
    keyResult(tracker, tracker.getTrack(0), {{20, 20, 10}});
    keyResult(own, own.getTrack(0), {{20, 20, 10}});
    EXPECT_NEAR(posX(layer(), 10), 10, 1e-9);
    EXPECT_NEAR(posX(shaky, 10), -10, 1e-9);
}

// --- Match Move Position ----------------------------------------------------------------------

TEST_F(TrackingBehaviors, MatchMovePositionDefaultsAndWhereItMayGo)
{
    auto* p = make<QVMatchMovePositionBehavior>(QVMatchMovePositionBehavior_Factory::_instance);
    EXPECT_EQ(p->getApplyModeChannel()->getValueAsInt(kCMTimeZero), 1);
    EXPECT_EQ(p->getTrackIndexChannel()->getValueAsInt(kCMTimeZero), 0);
    EXPECT_EQ(p->getRevertYChannel()->getValueAsDouble(kCMTimeZero), -1.0);
    EXPECT_EQ(p->getSourceChannel()->getObjectID(), 0u);
    EXPECT_EQ(p->getOwnTracker()->getRootFolder()->getID(), 204u);
    // The own tracker starts with one track, so the behaviour can follow something as soon as it
    // has a source.
    EXPECT_EQ(p->getOwnTracker()->getNumberOfTracks(), 1);

    QVMatchMovePositionBehavior_Factory& factory = *QVMatchMovePositionBehavior_Factory::_instance;
    QVChannelPosition3D& position = transform(layer())->getPositionChannel();
    // The position is accepted as a whole and by a single component; the scale is not a position
    // and is refused.
    EXPECT_TRUE(factory.canApplyToChannel(&position));
    EXPECT_TRUE(factory.canApplyToChannel(&position.getX()));
    EXPECT_FALSE(factory.canApplyToChannel(&transform(layer())->getScaleChannel()));
    auto* m = attach<QVMatchMoveBehavior>(QVMatchMoveBehavior_Factory::_instance, layer());
    // This one is a position by type. It is refused because it belongs to a behaviour that itself
    // tracks.
    EXPECT_FALSE(factory.canApplyToChannel(m->getDestPositionChannel()));
    EXPECT_FALSE(factory.canApplyToChannel(p->getRevertYChannel()));
    delete p;
}

TEST_F(TrackingBehaviors, MatchMovePositionRefusesPositionsOfTrackingBehaviours)
{
    // A position (or percent position) among a behaviour's own parameters is
    // refused when that behaviour tracks, keeps shape track points or is a
    // match-move position itself; a position of any other behaviour is taken.
    QVMatchMovePositionBehavior_Factory& factory = *QVMatchMovePositionBehavior_Factory::_instance;
    auto* trackPoints = make<QVShapeTrackPointsBehavior>(QVShapeTrackPointsBehavior_Factory::_instance);
    auto* matchMovePosition = make<QVMatchMovePositionBehavior>(QVMatchMovePositionBehavior_Factory::_instance);
    auto* tracker = make<QVTrackerBehavior>(QVTrackerBehavior_Factory::_instance);
    // Held by the base class, as nothing of the ramp itself is used; it stands for a behaviour
    // that has nothing to do with tracking.
    auto* ramp = make<QVBehavior>(QVRampBehavior_Factory::_instance);
    struct Case {
        const char* name;
        QVBehavior* owner;
        bool accepted;
    } cases[] = {
        {"shape track points", trackPoints, false},
        {"match move position", matchMovePosition, false},
        {"tracker", tracker, false},
        {"ramp", ramp, true},
    };
    for (const Case& c : cases) {
        ASSERT_NE(c.owner, nullptr) << c.name;
        QVChannelFolder* root = c.owner->getRootChannel();
        // The channels are made under the behaviour's own root folder, since the factory judges a
        // channel by the behaviour it lies in.
        auto* position = new QVChannelPosition(KWString("Spot"), root, 9001, 0, 2);
        auto* percent = new QVChannelPositionPercent(KWString("Spot Percent"), root, 9002, 0, 2);
        EXPECT_EQ(factory.canApplyToChannel(position), c.accepted) << c.name;
        // Asking about a component must give the same answer as asking about its position;
        // otherwise the refusal could be got round through x or y.
        EXPECT_EQ(factory.canApplyToChannel(&position->getX()), c.accepted) << c.name << ": a component";
        EXPECT_EQ(factory.canApplyToChannel(percent), c.accepted) << c.name << ": percent";
        // A plain number is refused even under the ramp, so the owner alone does not decide: the
        // channel has to be a position too.
        auto* plain = new QVChannelDouble(0.0, KWString("Amount"), root, 9003, 0);
        EXPECT_FALSE(factory.canApplyToChannel(plain)) << c.name << ": not a position";
    }
    for (const Case& c : cases)
        delete c.owner;
}

TEST_F(TrackingBehaviors, MatchMovePositionRelativeFollowsItsOwnTrack)
{
    auto* p = make<QVMatchMovePositionBehavior>(QVMatchMovePositionBehavior_Factory::_instance);
    QVChannelPosition3D& position = transform(layer())->getPositionChannel();
    position.getX().setValue(kCMTimeZero, 7);
    position.getY().setValue(kCMTimeZero, 9);
    // The channel to drive is named before the behaviour goes on the layer, so that it already has
    // a target when it is attached.
    p->addToChannel(&position);
    layer()->addBehavior(p, nullptr);
    p->getRootChannel()->setTimeExtent(KWTimeRange(kCMTimeZero, frame(40)));
    p->getSourceChannel()->setObject(_clip, false);
    // Tells the behaviour about the source set just above; its own tracker then takes the clip as
    // its footage.
    p->didSetTrackerSource();
    settle();
    QVTracewiseTracker& tracker = *p->getOwnTracker();
    EXPECT_EQ(tracker.getTrackerSource(), _clip);
    // Not moved: unchanged; moved by (4, −3): shifted by it.
    keyResult(tracker, tracker.getTrack(0), {{0, 1, 1}, {10, 1, 1}});
    EXPECT_NEAR(posX(layer(), 10), 7, 1e-9);
    // Replaces the key at frame 10 and keeps the one at frame 0, which is the reference. The move
    // is (5 − 1, −2 − 1) = (4, −3), so the layer goes from (7, 9) to (11, 6).
    keyResult(tracker, tracker.getTrack(0), {{10, 5, -2}});
    EXPECT_NEAR(posX(layer(), 10), 11, 1e-9);
    EXPECT_NEAR(posY(layer(), 10), 6, 1e-9);
}

// The track-index items of a Match Move Position that follows a behaviour:
// each shown track's name with its index in the name's integer placeholder;
// a hidden first track leaves an empty first item (the item at position 1
// still names track 1), a hidden later one no item; without tracks, the
// "none" text.
TEST_F(TrackingBehaviors, MatchMovePositionListsTheSourcesTracksByTheirIndices)
{
    auto* a = attach<QVAnalyseMotionBehavior>(QVAnalyseMotionBehavior_Factory::_instance, _clip);
    QVTracewiseTracker& tracker = *a->getTracewiseTracker();
    while (tracker.getNumberOfTracks() < 3)
        tracker.addTrack();
    // Only the first integer placeholder is filled in; every other
    // character, "%%" and a second "%d" among them, stands as it is.
    tracker.setTrackName(tracker.getTrack(0), KWString("Spot %d of 100%%"));
    tracker.setTrackName(tracker.getTrack(1), KWString("100%% Spot %i, not %d"));
    tracker.setTrackName(tracker.getTrack(2), KWString("Plain"));
    auto* p = make<QVMatchMovePositionBehavior>(QVMatchMovePositionBehavior_Factory::_instance);
    p->addToChannel(&transform(layer())->getPositionChannel());
    layer()->addBehavior(p, nullptr);
    p->getRootChannel()->setTimeExtent(KWTimeRange(kCMTimeZero, frame(40)));
    p->getSourceChannel()->setObject(a, false);
    p->didSetTrackerSource();
    // Rebuilds the pop-up's items and returns them as one text, separated by semicolons.
    const auto items = [&] {
        p->updateTrackerFlags();
        return p->getTrackIndexChannel()->getStrings().toUTF8();
    };
    EXPECT_EQ(items(), "Spot 0 of 100%%;100%% Spot 1, not %d;Plain");
    // Hiding the first track must not shift the others, because the channel stores the item's
    // position and uses it as the track's index. The empty item holds place 0.
    tracker.getTrack(0)->getFolder()->setFlag(0x2);
    EXPECT_EQ(items(), ";100%% Spot 1, not %d;Plain");
    tracker.getTrack(2)->getFolder()->setFlag(0x2);
    EXPECT_EQ(items(), ";100%% Spot 1, not %d");
    // Removes from the front until none is left; hidden tracks go as well, as they still count as
    // tracks.
    while (tracker.getNumberOfTracks() > 0)
        tracker.removeTrack(0);
    EXPECT_EQ(items(), QVLocalizedString("Match Move Position Behavior Track Index None").toUTF8());
}

// A track index past the tracks: the own tracker's first track serves, a
// source behaviour's tracker none (the value passes through). Assignment
// takes the other's tracker, apply mode, track index, source and Revert Y.
TEST_F(TrackingBehaviors, MatchMovePositionFallsBackToTheFirstOwnTrackAndAssignsItsSettings)
{
    auto* p = make<QVMatchMovePositionBehavior>(QVMatchMovePositionBehavior_Factory::_instance);
    QVChannelPosition3D& position = transform(layer())->getPositionChannel();
    position.getX().setValue(kCMTimeZero, 7);
    p->addToChannel(&position);
    layer()->addBehavior(p, nullptr);
    p->getRootChannel()->setTimeExtent(KWTimeRange(kCMTimeZero, frame(40)));
    p->getSourceChannel()->setObject(_clip, false);
    p->didSetTrackerSource();
    settle();
    QVTracewiseTracker& own = *p->getOwnTracker();
    keyResult(own, own.getTrack(0), {{0, 1, 1}, {10, 5, -2}});
    // The tracker has one track, so index 5 names none. The first track steps in: 7 + (5 − 1) =
    // 11.
    p->getTrackIndexChannel()->setValue(kCMTimeZero, 5);
    EXPECT_NEAR(posX(layer(), 10), 11, 1e-9) << "the own first track";

    // Assignment, before the source changes.
    p->getApplyModeChannel()->setValue(kCMTimeZero, 0);
    // The apply mode, the track index and Revert Y now all differ from a new behaviour's 1, 0 and
    // −1, so equal values in the other behaviour must have been assigned.
    p->getRevertYChannel()->setValue(kCMTimeZero, 1.0);
    std::unique_ptr<QVMatchMovePositionBehavior> q(
        make<QVMatchMovePositionBehavior>(QVMatchMovePositionBehavior_Factory::_instance));
    *q = static_cast<const QVBehavior&>(*p);
    EXPECT_EQ(q->getApplyModeChannel()->getValueAsInt(kCMTimeZero), 0);
    EXPECT_EQ(q->getTrackIndexChannel()->getValueAsInt(kCMTimeZero), 5);
    EXPECT_EQ(q->getRevertYChannel()->getValueAsDouble(kCMTimeZero), 1.0);
    EXPECT_EQ(q->getSourceChannel()->getObjectID(), p->getSourceChannel()->getObjectID());
    // Still one track: assignment replaces the tracks the target had and does not add to them.
    ASSERT_EQ(q->getOwnTracker()->getNumberOfTracks(), 1);
    EXPECT_DOUBLE_EQ(q->getOwnTracker()->getTrack(0)->result()->getX().getValueAsDouble(frame(10)), 5.0);
    // Back to the earlier settings, because the positions expected below are those of the relative
    // mode.
    p->getApplyModeChannel()->setValue(kCMTimeZero, 1);
    p->getRevertYChannel()->setValue(kCMTimeZero, -1.0);

    // A source behaviour with one track: index 5 names none.
    auto* a = attach<QVAnalyseMotionBehavior>(QVAnalyseMotionBehavior_Factory::_instance, _clip);
    QVTracewiseTracker& theirs = *a->getTracewiseTracker();
    keyResult(theirs, theirs.getTrack(0), {{0, 0, 0}, {10, 30, 0}});
    p->getSourceChannel()->setObject(a, false);
    p->didSetTrackerSource();
    p->updateTrackerFlags();
    settle();
    // A stale index into someone else's tracks must not move the layer, so there is no falling
    // back to their first track and the own 7 stays.
    EXPECT_NEAR(posX(layer(), 10), 7, 1e-9) << "no track of the source: unchanged";
    p->getTrackIndexChannel()->setValue(kCMTimeZero, 0);
    // Index 0 exists in the source, so its move of 30 is added: 7 + 30 = 37.
    EXPECT_NEAR(posX(layer(), 10), 37, 1e-9) << "the source's track 0";
}

TEST_F(TrackingBehaviors, APercentagePositionMovesByTheTracksOffsetOverTheElementsSize)
{
    // A percentage position of the clip itself (as an effect's point is).
    auto* point = new QVChannelPositionPercent(KWString("Point"), _clip->getRootChannel(), 9001, 0);
    // The point starts in the middle, as fractions of the element's size and not as pixels, so the
    // track's pixels have to be divided by that size.
    point->getX().setValue(kCMTimeZero, 0.5);
    point->getY().setValue(kCMTimeZero, 0.5);
    auto* p = make<QVMatchMovePositionBehavior>(QVMatchMovePositionBehavior_Factory::_instance);
    p->addToChannel(point);
    _clip->addBehavior(p, nullptr);
    p->getRootChannel()->setTimeExtent(KWTimeRange(kCMTimeZero, frame(40)));
    p->getSourceChannel()->setObject(_clip, false);
    p->didSetTrackerSource();
    settle();
    QVTracewiseTracker& tracker = *p->getOwnTracker();
    keyResult(tracker, tracker.getTrack(0), {{0, 0, 0}, {10, 16, -12}});
    // The clip is 64 × 48: x moves by 16 / 64, y by −Revert Y × −12 / 48.
    EXPECT_NEAR(point->getX().getValueAsDouble(frame(10)), 0.75, 1e-9);
    // The factor −Revert Y is −(−1) = 1, so y is 0.5 − 12 / 48 = 0.25.
    EXPECT_NEAR(point->getY().getValueAsDouble(frame(10)), 0.25, 1e-9);
    // At the reference frame the track has not moved and the point keeps its own value.
    EXPECT_NEAR(point->getX().getValueAsDouble(frame(0)), 0.5, 1e-9);
}

TEST_F(TrackingBehaviors, MatchMovePositionOnAnEffectsPointTakesItsLayerAndTakesDroppedSources)
{
    // Put on an effect's point of the enabled clip: the clip is the source.
    auto* effect = new QVEffect(nullptr, KWString("Fx"), 0);
    _clip->addEffect(effect, nullptr);
    // The point lies under the effect's channels and not the clip's, which is how the behaviour
    // can tell it from the layer's own position.
    auto* point = new QVChannelPositionPercent(KWString("Center"), effect->getRootChannel(), 300, 0);
    auto* p = make<QVMatchMovePositionBehavior>(QVMatchMovePositionBehavior_Factory::_instance);
    p->addToChannel(point);
    _clip->addBehavior(p, nullptr);
    settle();
    EXPECT_EQ(p->getSourceChannel()->getObject(), _clip);
    // The own tracker must take over the chosen source too, or it would have no picture to track.
    EXPECT_EQ(p->getOwnTracker()->getTrackerSource(), _clip);
    // On the layer's own position it takes none.
    auto* own = make<QVMatchMovePositionBehavior>(QVMatchMovePositionBehavior_Factory::_instance);
    own->addToChannel(&transform(_clip)->getPositionChannel());
    _clip->addBehavior(own, nullptr);
    settle();
    EXPECT_EQ(own->getSourceChannel()->getObject(), nullptr);

    // A project object dropped onto the behaviour's row becomes the source;
    // onto another of its rows, or from another scene, it is refused.
    // (The bare test effect has no bounds of its own, so the Analyze Motion
    // goes on another layer, whose bounds a tracker asks.)
    auto* a = attach<QVAnalyseMotionBehavior>(QVAnalyseMotionBehavior_Factory::_instance,
                                              makeImage("Other", _clipFootage));
    // Given a value that neither answer uses, so that it is seen to be overwritten both when the
    // drop is taken and when it is refused.
    std::uint32_t op = 99, position = 1;
    EXPECT_TRUE(own->allowDrag(a, own->getRootChannel(), 0xFF, &op, &position, 1));
    EXPECT_EQ(op, 8u);
    EXPECT_FALSE(own->allowDrag(a, own->getApplyModeChannel(), 0xFF, &op, &position, 1));
    EXPECT_EQ(op, 0u);
    EXPECT_FALSE(own->performDragOperation(a, own->getApplyModeChannel(), 8, 0, 1, 1, kCMTimeZero));
    // The source is still empty after the refused drop: the refusal comes before anything is
    // changed.
    EXPECT_EQ(own->getSourceChannel()->getObject(), nullptr);
    EXPECT_TRUE(own->performDragOperation(a, own->getRootChannel(), 8, 0, 1, 1, kCMTimeZero));
    EXPECT_EQ(own->getSourceChannel()->getObject(), a);
    // Once a behaviour is the source, the tracks are those of its tracker and no longer those of
    // the own one.
    EXPECT_EQ(own->getAssociatedTracker(), a->getTracewiseTracker());

    QVDocument other(false);
    QVLayer* stranger =
        dynamic_cast<QVLayer*>(_app.createSceneNode(builtInClass("QVLayer_Factory"), KWString("Stranger"), 0));
    other.getScene()->addRootNodeBefore(stranger, nullptr);
    EXPECT_FALSE(own->allowDrag(stranger, own->getRootChannel(), 0xFF, &op, &position, 1));
    EXPECT_FALSE(own->performDragOperation(stranger, own->getRootChannel(), 8, 0, 1, 1, kCMTimeZero));
    // The refused drop of the other document's layer leaves the earlier source in place.
    EXPECT_EQ(own->getSourceChannel()->getObject(), a);
}

TEST_F(TrackingBehaviors, RevertYIsOneForStreamsOfVersionFour)
{
    auto* p = make<QVMatchMovePositionBehavior>(QVMatchMovePositionBehavior_Factory::_instance);
    QVChannelPosition3D& position = transform(layer())->getPositionChannel();
    p->addToChannel(&position);
    layer()->addBehavior(p, nullptr);
    settle();
    const std::string xml = save(*_document);
    // Returns the Revert Y of the first Match Move Position in the text, or 0 if there is none,
    // which is neither of the values expected below.
    const auto revertOf = [&](const std::string& text) {
        QVDocument& read = this->read(text);
        for (QVSceneNode* node : read.getScene()->getRootNodes())
            for (QVBehavior* b : node->getBehaviors())
                if (auto* mmp = dynamic_cast<QVMatchMovePositionBehavior*>(b))
                    return mmp->getRevertYChannel()->getValueAsDouble(kCMTimeZero);
        return 0.0;
    };
    // A file of the present version brings back its saved −1, so the 1 expected further down
    // depends on the older version.
    EXPECT_EQ(revertOf(xml), -1.0);
    // A file of version 4 has no Revert Y of its own.
    const std::string old = std::regex_replace(
        std::regex_replace(xml, std::regex("<qvml version=\"5\\.[0-9]+\">"), "<qvml version=\"4.0\">"),
        std::regex("<parameter name=\"Revert Y\"[^>]*/>"), "");
    // Both the version and the parameter must have been edited out; an unchanged text would simply
    // give −1 again.
    ASSERT_NE(old, xml);
    // The missing parameter is not filled with the default of −1 but with 1, so the vertical
    // direction differs between documents of version 4 and new ones.
    EXPECT_EQ(revertOf(old), 1.0);
}

} // namespace
} // namespace bhtrackingtest

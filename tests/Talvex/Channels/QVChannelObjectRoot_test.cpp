#include "../Behaviors/BehaviorTestKit.h"

#include <Talvex/Application/Factories/QVChannelBehaviorRoot_Factory.h>
#include <Talvex/Application/Factories/QVChannelObjectRoot_Factory.h>
#include <Talvex/Application/Factories/QVChannelSceneNode_Factory.h>
#include <Talvex/Application/QVNotificationFlags.h>
#include <Talvex/Application/QVNotificationManager.h>
#include <Talvex/Application/QVObjectManipulator.h>
#include <Talvex/Behaviors/QVSimulationBehavior.h>
#include <Talvex/Channels/QVChanObjectManipRef.h>
#include <Talvex/Channels/QVChanSceneNodeRef.h>
#include <Talvex/Channels/QVChannelBehaviorRoot.h>
#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <Talvex/Channels/QVChannelSceneNode.h>
#include <Talvex/CompositorObject/QVAudioLayer.h>
#include <Talvex/CompositorObject/QVAudioMasterTrack.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/UI/state/QVTimeMarkerSet.h>

#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelScope.h>
#include <paramlink/QVChannelUint32.h>

#include <kernwell/KWColorGamut.h>
#include <kernwell/KWSerializerReadStream.h>
#include <kernwell/KWStreamElement.h>
#include <kernwell/KWXMLReadStream.h>
#include <kernwell/KWXMLWriteStream.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>

namespace objectroottest {

// Uses 600 ticks a second, so sec(5) is 3000/600 and whole seconds are exact.
CMTime sec(double s) { return CMTimeMakeWithSeconds(s, 600); }

// A reference channel with the value records of an unsigned channel.
class Ref : public QVChanObjectManipRef {
public:
    // With a null parent the channel stays loose; otherwise it appends itself, and the tests do
    // not delete it. The shared info and impl are installed before the initial value, so the
    // target is stored through the unsigned records.
    Ref(const KWString& name, QVChannelFolder* parent, std::uint32_t id, std::uint32_t target)
        : QVChanObjectManipRef(nullptr, name, id)
    {
        setupInfo(QVChannelUint32::getSharedInfo());
        setupImpl(QVChannelUint32::getSharedImpl());
        setInitialValue(target);
        if (parent != nullptr)
            parent->push_back(this);
    }
};

// An object with a root of its own; it keeps the map handed to it.
class Object : public QVObjectManipulator {
public:
    // The root takes its ID from the object base, which is built before the members, and is linked
    // back to the object only in the body.
    explicit Object(const KWString& name, QVManipulatorScene* scene = nullptr)
        : QVObjectManipulator(nullptr), _root(name, nullptr, takeObjectID(0), 0), _scene(scene)
    {
        _root.setManipulator(this);
    }
    // The getter is const but must hand out a mutable root, hence the cast.
    QVChannelObjectRoot* getRootChannel() const override { return const_cast<QVChannelObjectRoot*>(&_root); }
    QVManipulatorScene* getScene() const override { return _scene; }
    // Only stores the map and rewrites nothing, so a test can tell delegation from a rewrite done
    // by the calling root.
    void updateReferenceIDs(const std::map<std::uint32_t, std::uint32_t>& map) override { handed = map; }
    void dirty() override { ++dirtied; }

    std::map<std::uint32_t, std::uint32_t> handed;
    int dirtied = 0;

private:
    QVChannelObjectRoot _root;
    QVManipulatorScene* _scene;
};

// A nested root spanning [start, start + duration).
QVChannelObjectRoot* child(QVChannelFolder* parent, std::uint32_t id, double start, double duration,
                           double offset = 0)
{
    auto* root = new QVChannelObjectRoot("Child", parent, id, 0);
    root->setTimeExtent(KWTimeRange(sec(start), sec(duration)), true);
    // The offset is independent of the start: child(parent, id, 4, 1, 1) starts at 4 but has
    // offset 1. Tests use that to see which of the two a result came from.
    root->setTimeOffset(sec(offset), true);
    return root;
}

// Writes one root as a complete element. Header and end tag are shared by both forms; selfOnly
// swaps the body for the one that leaves out the child channels.
std::string write(QVChannelObjectRoot& root, bool selfOnly = false)
{
    std::ostringstream out;
    KWXMLWriteStream stream(out, 5, 0);
    root.writeHeader(stream, false);
    if (selfOnly)
        root.serializeSelfOnly(stream, false, true);
    else
        root.writeBody(stream, false, true, true);
    stream.endElement();
    // The stream is closed before the string is taken, so the text is complete.
    stream.close();
    return out.str();
}

// Parse handler that passes parameter elements to one target channel. The writing overrides are
// empty because it is used for reading only.
class Reader : public KWSerializer {
public:
    explicit Reader(QVChannelBase* target) : _target(target) {}
    void writeHeader(KWSerializerWriteStream&, bool) override {}
    void writeBody(KWSerializerWriteStream&, bool, bool, bool) override {}
    void markFactoriesForSerialization(KWSerializerWriteStream&, bool) override {}
    bool parseBegin(KWSerializerReadStream& stream) override
    {
        // Makes the channel tags known to the stream; parseElement below compares against this
        // scope.
        stream.pushScope(kQVChannelScope);
        return true;
    }
    bool parseEnd(KWSerializerReadStream&) override { return true; }
    bool parseElement(KWSerializerReadStream& stream, KWStreamElement& element) override
    {
        // Name and ID are not matched here, so a parameter element goes to the target whatever it
        // is called. Other elements are accepted and skipped.
        if (element.getScopeTable() == kQVChannelScope && element.getTag() == kQVChannelScopeParameter)
            _target->parse(stream, element);
        return true;
    }

private:
    QVChannelBase* _target;
};

// A failed assertion leaves only this helper, not the calling test, so callers check the loaded
// state themselves.
void read(const std::string& xml, QVChannelBase& root)
{
    KWXMLReadStream stream(xml.data(), xml.size());
    Reader reader(&root);
    stream.pushHandler(&reader);
    ASSERT_TRUE(stream.parse()) << xml;
}

// Builds a set with one marker for each time given. The callers pass it straight to setTimeMarkers
// and do not delete it.
QVTimeMarkerSet* markersAt(std::initializer_list<double> seconds)
{
    auto* set = new QVTimeMarkerSet;
    for (double s : seconds)
        set->insert(QVTimeMarker(sec(s)));
    return set;
}

TEST(QVChannelObjectRoot, FactoriesAndConstruction)
{
    QVChannelObjectRoot root("Layer", nullptr, 10001, 0);
    EXPECT_EQ(root.getFactory(), QVChannelObjectRoot_Factory::getInstance());
    EXPECT_TRUE(root.testFlag(kQVChannelFlagObjectRoot));
    EXPECT_EQ(root.getManipulator(), nullptr);
    EXPECT_EQ(root.getTimeMarkers(), nullptr);
    EXPECT_TRUE(root.getSimulationBehaviors().empty());
    QVChannelSceneNode node("Node", nullptr, 10002, 0);
    EXPECT_EQ(node.getFactory(), QVChannelSceneNode_Factory::getInstance());
    QVChannelBehaviorRoot behavior("Behavior", nullptr, 10003, 0);
    EXPECT_EQ(behavior.getFactory(), QVChannelBehaviorRoot_Factory::getInstance());

    // The factory returns a channel that the caller has to delete, hence the unique_ptr.
    std::unique_ptr<QVChannelBase> made(QVChannelSceneNode_Factory::getInstance()->createChannel("Made", 7));
    EXPECT_NE(dynamic_cast<QVChannelSceneNode*>(made.get()), nullptr);
    EXPECT_EQ(made->getID(), 7u);
}

TEST(QVChannelObjectRoot, GroupSpansItsChildren)
{
    QVGroup group(nullptr, "Group", 0);
    QVChannelObjectRoot root("Group", nullptr, 10001, 0);
    root.setManipulator(&group);
    // The children cover 10 to 15 and 2 to 5, so the union runs from 2 to 15, a duration of 13.
    // The lowest child offset is 2, which the group must not take over.
    child(&root, 10002, 10, 5, 10);
    child(&root, 10003, 2, 3, 2);
    EXPECT_TRUE(root.recomputeTimeRangeFromChildren(true, true, true, true, false));
    EXPECT_EQ(root.getTimeExtent().start, sec(2));
    EXPECT_EQ(root.getTimeExtent().duration, sec(13));
    EXPECT_EQ(root.getTimeOffset(), kCMTimeZero) << "a group keeps its offset";
    EXPECT_FALSE(root.recomputeTimeRangeFromChildren(true, true, true, true, false)) << "nothing left to change";

    // Without a group owner the offset follows the children.
    QVChannelObjectRoot plain("Plain", nullptr, 10011, 0);
    child(&plain, 10012, 10, 5, 10);
    child(&plain, 10013, 2, 3, 2);
    // The plain root takes the smaller of the offsets 10 and 2.
    EXPECT_TRUE(plain.recomputeTimeRangeFromChildren(false, false, true, true, false));
    EXPECT_EQ(plain.getTimeOffset(), sec(2));
    QVChannelObjectRoot fromStart("Start", nullptr, 10021, 0);
    child(&fromStart, 10022, 4, 1, 1);
    // The last argument switches the source of the offset: the child's own offset is 1, its extent
    // starts at 4, and 4 is expected.
    EXPECT_TRUE(fromStart.recomputeTimeRangeFromChildren(false, false, true, true, true));
    EXPECT_EQ(fromStart.getTimeOffset(), sec(4)) << "the offset from the extent start";
}

TEST(QVChannelObjectRoot, ChildrenThatDoNotCount)
{
    QVChannelObjectRoot root("Root", nullptr, 10001, 0);
    child(&root, 10002, 4, 2, 4);
    // Counting this child's extent would pull the start down from 4 to 1.
    child(&root, 10003, 1, 0, 1); // no duration: only the offset
    QVAudioMasterTrack master(nullptr, "Master", 0);
    // The track's extent would stretch the result to 100 seconds if it counted; its offset still
    // takes part.
    child(&root, 10004, 0, 100)->setManipulator(&master);
    new QVChannelDouble(0.0, "Opacity", &root, 5, 0);
    EXPECT_TRUE(root.recomputeTimeRangeFromChildren(false, false, true, true, false));
    EXPECT_EQ(root.getTimeExtent().start, sec(4));
    EXPECT_EQ(root.getTimeExtent().duration, sec(2));
    EXPECT_EQ(root.getTimeOffset(), kCMTimeZero) << "the master track's offset 0 is the lowest";

    QVChannelObjectRoot empty("Empty", nullptr, 10010, 0);
    // An extent away from zero makes it visible that a recompute without usable children leaves
    // the old one in place.
    empty.setTimeExtent(KWTimeRange(sec(1), sec(1)), true);
    EXPECT_FALSE(empty.recomputeTimeRangeFromChildren(true, true, true, true, false));
    new QVChannelDouble(0.0, "Opacity", &empty, 5, 0);
    EXPECT_FALSE(empty.recomputeTimeRangeFromChildren(true, true, true, true, false)) << "no counted child";
    EXPECT_EQ(empty.getTimeExtent().start, sec(1));
}

TEST(QVChannelObjectRoot, TimeIndependentRootKeepsItsExtentButTellsItsParent)
{
    QVChannelObjectRoot top("Top", nullptr, 10001, 0);
    QVChannelObjectRoot* middle = child(&top, 10002, 0, 1);
    middle->setFoldFlag(kQVFoldFlagTimeIndependent);
    // The child covers 5 to 10, so following it would give the middle root a duration of 5 instead
    // of 1.
    child(middle, 10003, 5, 5);
    // Returns true although the middle extent stays as it was. The call goes on to the top root,
    // which then spans the middle's single second.
    EXPECT_TRUE(middle->recomputeTimeRangeFromChildren(false, true, false, true, false));
    EXPECT_EQ(middle->getTimeExtent().duration, sec(1)) << "its own extent stays";
    EXPECT_EQ(top.getTimeExtent().duration, sec(1)) << "the parent was recomputed";
    // A locked root refuses the recompute and reports no change.
    middle->lock(true);
    EXPECT_FALSE(middle->recomputeTimeRangeFromChildren(true, false, true, true, false));
}

TEST(QVChannelObjectRoot, ResetTimeIndependentFlagWhenTheChildrenSpanTheExtent)
{
    struct Case {
        const char* name;
        double start;
        double duration;
        bool hiddenOutlier;
        bool cleared;
    };
    // The visible children cover 2 to 5 and 5 to 8, together 2 to 8. An extent starting at 2 and
    // lasting 6 matches that and loses the flag, while 0 to 10 does not. In the third case the
    // hidden child would widen the span to 0 to 20 if it were counted.
    const Case cases[] = {
        {"children span the extent", 2, 6, false, true},
        {"extent set apart", 0, 10, false, false},
        {"a hidden child does not count", 2, 6, true, true},
    };
    for (const Case& c : cases) {
        QVChannelObjectRoot root("Root", nullptr, 10001, 0);
        root.setTimeExtent(KWTimeRange(sec(c.start), sec(c.duration)), true);
        root.setFoldFlag(kQVFoldFlagTimeIndependent);
        child(&root, 10002, 2, 3);
        child(&root, 10003, 5, 3);
        if (c.hiddenOutlier)
            child(&root, 10004, 0, 20)->setFlag(kQVChannelFlagHidden);
        root.resetTimeIndependentFlagIfNeeded(true, false);
        EXPECT_EQ(!root.testFoldFlag(kQVFoldFlagTimeIndependent), c.cleared) << c.name;
    }
    QVChannelObjectRoot bare("Bare", nullptr, 10010, 0);
    bare.setFoldFlag(kQVFoldFlagTimeIndependent);
    bare.resetTimeIndependentFlagIfNeeded(true, false);
    EXPECT_FALSE(bare.testFoldFlag(kQVFoldFlagTimeIndependent)) << "no children: nothing to be independent of";
}

TEST(QVChannelObjectRoot, RenumberingKeepsFixedIdentifiers)
{
    // Lifts the shared generator far above the IDs used here, so a freshly issued ID is
    // recognisable by being above 50000.
    QVChannelBase::updateIDGenerator(50000);
    QVChannelObjectRoot fixed("Fixed", nullptr, 42, 0);
    new QVChannelDouble(0.0, "Fixed child", &fixed, 7, 0);
    auto* dynamic = new QVChannelDouble(0.0, "Dynamic child", &fixed, 20001, 0);
    QVChannelObjectRoot::IDMap map;
    fixed.renumberIDs(&map, false);
    EXPECT_EQ(fixed.getID(), 42u);
    EXPECT_EQ(fixed.getChild(0)->getID(), 7u);
    // The map holds changed IDs only: 42 and 7 stay as they are and do not appear, while 20001
    // leads to its replacement.
    ASSERT_EQ(map.size(), 1u);
    EXPECT_EQ(map.at(20001), dynamic->getID());
    EXPECT_GT(dynamic->getID(), 50000u);

    QVChannelObjectRoot object("Object", nullptr, 10015, 0);
    QVChannelObjectRoot* nested = child(&object, 10016, 0, 1);
    auto* deep = new QVChannelDouble(0.0, "Deep", nested, 10017, 0);
    // Asking for the next ID uses one up, so the next one issued is one higher. The outer root
    // must receive it, which shows that it is numbered before its children.
    const std::uint32_t next = QVChannelBase::nextID() + 1;
    map.clear();
    object.renumberIDs(&map, false);
    EXPECT_EQ(object.getID(), next);
    EXPECT_EQ(map.at(10015), next);
    EXPECT_EQ(map.at(10016), nested->getID());
    EXPECT_EQ(map.at(10017), deep->getID()) << "nested objects are renumbered too";
    object.renumberIDs(nullptr, true); // a local map; nothing to fix
    EXPECT_GT(object.getID(), next);
}

TEST(QVChannelObjectRoot, ReferencesFollowTheMap)
{
    Object owner("Owner");
    QVChannelObjectRoot root("Root", nullptr, 10001, 0);
    root.setManipulator(&owner);
    auto* mapped = new Ref("Mapped", &root, 3, 20001);
    auto* outside = new Ref("Outside", &root, 4, 20002);
    auto* folder = new QVChannelFolder(nullptr, "Folder", &root, 5, 0);
    auto* inFolder = new Ref("In folder", folder, 6, 20001);
    // This owner merely stores the map it is handed, so a reference below it that changed would
    // have been rewritten by the outer root.
    Object nestedOwner("Nested");
    QVChannelObjectRoot* nested = child(&root, 10007, 0, 1);
    nested->setManipulator(&nestedOwner);
    auto* nestedRef = new Ref("Nested", nested, 8, 20001);

    // The object and one of its references are both locked, because the rewrite has to get through
    // either lock.
    owner.lock();
    mapped->lock(true, false);
    const QVChannelObjectRoot::IDMap map{{20001, 30001}};
    root.updateReferenceIDs(&map);
    EXPECT_EQ(mapped->getValueAsUint(kCMTimeZero), 30001u) << "rewritten even though locked";
    EXPECT_TRUE(mapped->isLocked()) << "and locked again";
    EXPECT_EQ(outside->getValueAsUint(kCMTimeZero), 20002u);
    EXPECT_EQ(inFolder->getValueAsUint(kCMTimeZero), 30001u);
    EXPECT_EQ(nestedRef->getValueAsUint(kCMTimeZero), 20001u) << "a nested object rewrites its own";
    EXPECT_EQ(nestedOwner.handed, map);
    // A null map is a valid argument and must simply return.
    root.updateReferenceIDs(nullptr);
}

TEST(QVChannelObjectRoot, SimulationBehaviourList)
{
    QVSimulationBehavior a(nullptr, "A", 0);
    QVSimulationBehavior b(nullptr, "B", 0);
    QVSimulationBehavior c(nullptr, "C", 0);
    QVSimulationBehavior stranger(nullptr, "D", 0);
    QVChannelObjectRoot root("Root", nullptr, 10001, 0);
    root.addBehavior(&a);
    root.addBehavior(&b);
    // Inserting after A puts C in the middle, giving A, C, B instead of an append.
    root.insertBehaviorAfter(&c, &a);
    EXPECT_EQ(root.getSimulationBehaviors(), (QVChannelObjectRoot::SimulationBehaviors{&a, &c, &b}));
    root.insertBehaviorAfter(&stranger, &stranger);
    EXPECT_EQ(root.getSimulationBehaviors().back(), &stranger) << "an entry not in the list appends";
    root.removeBehavior(&c);
    // Removing an entry that is already gone leaves the list unchanged.
    root.removeBehavior(&c);
    EXPECT_EQ(root.getSimulationBehaviors(), (QVChannelObjectRoot::SimulationBehaviors{&a, &b, &stranger}));
}

TEST(QVChannelObjectRoot, MarkersComeBeforeTheFolderAndAfterTheRootsOwnContent)
{
    QVChannelObjectRoot root("Layer", nullptr, 10001, 0);
    new QVChannelDouble(0.0, "Opacity", &root, 2, 0);
    root.setTimeMarkers(markersAt({1, 2}));
    const std::string whole = write(root);
    ASSERT_NE(whole.find("<timemarkerset>"), std::string::npos) << whole;
    // In the full form the markers precede the timing and the children; in the self-only form
    // below they follow the timing. A reader has to accept both places.
    EXPECT_LT(whole.find("<timemarkerset>"), whole.find("<timing")) << whole;
    EXPECT_LT(whole.find("<timemarkerset>"), whole.find("Opacity")) << whole;

    const std::string self = write(root, true);
    EXPECT_LT(self.find("<timing"), self.find("<timemarkerset>")) << self;
    EXPECT_EQ(self.find("Opacity"), std::string::npos) << self;

    // The target already has a matching Opacity child, so writing it again can be compared with
    // the first text character by character.
    QVChannelObjectRoot loaded("Layer", nullptr, 10001, 0);
    new QVChannelDouble(0.0, "Opacity", &loaded, 2, 0);
    read(whole, loaded);
    ASSERT_NE(loaded.getTimeMarkers(), nullptr);
    EXPECT_EQ(loaded.getTimeMarkers()->size(), 2u);
    EXPECT_EQ(write(loaded), whole);

    // Two marker sets in one element: the second replaces the first.
    QVChannelObjectRoot twice("Layer", nullptr, 10001, 0);
    // The root begins with a marker at 7, and the text then brings a set of two and a set of one.
    // Exactly one marker may remain; appending would give four.
    twice.setTimeMarkers(markersAt({7}));
    std::string doubled = whole;
    // find yields where the closing tag begins, so its length is added to insert right behind it.
    const std::size_t end = doubled.find("</timemarkerset>") + std::string("</timemarkerset>").size();
    doubled.insert(end, "<timemarkerset><timemarker><inpoint>0 0 0 0</inpoint></timemarker></timemarkerset>");
    read(doubled, twice);
    ASSERT_NE(twice.getTimeMarkers(), nullptr);
    EXPECT_EQ(twice.getTimeMarkers()->size(), 1u) << doubled;
}

TEST(QVChannelObjectRoot, CopiesCarryMarkersButNoOwner)
{
    Object owner("Owner");
    QVChannelObjectRoot root("Layer", nullptr, 10001, 0);
    root.setManipulator(&owner);
    root.setTimeMarkers(markersAt({1}));
    std::unique_ptr<QVChannelBase> copy(root.clone());
    auto* typed = dynamic_cast<QVChannelObjectRoot*>(copy.get());
    ASSERT_NE(typed, nullptr);
    // The owner is not cloned, since it belongs to one root; the copy stays detached until it is
    // given one.
    EXPECT_EQ(typed->getManipulator(), nullptr);
    ASSERT_NE(typed->getTimeMarkers(), nullptr);
    EXPECT_NE(typed->getTimeMarkers(), root.getTimeMarkers()) << "a deep copy";
    EXPECT_FALSE(typed->compare(&root)) << "owners differ";
    typed->setManipulator(&owner);
    EXPECT_TRUE(typed->compare(&root));
    // The marker goes into the copy's set alone. With a shared set both sides would still compare
    // equal.
    typed->getTimeMarkers()->insert(QVTimeMarker(sec(3)));
    EXPECT_FALSE(typed->compare(&root)) << "markers differ";
    // A missing set also differs from a set with one marker.
    typed->setTimeMarkers(nullptr);
    EXPECT_FALSE(typed->compare(&root));

    QVChannelObjectRoot assigned("Assigned", nullptr, 10003, 0);
    // The name and ID given at construction survive, so an assigned root keeps its place among the
    // other channels.
    assigned = root;
    EXPECT_EQ(assigned.getName().toUTF8(), "Assigned") << "assignment takes state, not identity";
    EXPECT_EQ(assigned.getID(), 10003u);

    QVChannelObjectRoot target("Other", nullptr, 10002, 0);
    // copy brings the markers into a root that had none.
    EXPECT_TRUE(target.copy(&root, false));
    ASSERT_NE(target.getTimeMarkers(), nullptr);
    EXPECT_EQ(target.getTimeMarkers()->size(), 1u);
}

TEST(QVChannelObjectRoot, FrameDurationChangeScalesTheMarkers)
{
    QVChannelObjectRoot root("Layer", nullptr, 10001, 0);
    auto* set = new QVTimeMarkerSet;
    set->insert(QVTimeMarker(KWTimeRange(CMTimeMake(10, 1), CMTimeMake(5, 1)), "", "", 1, kQVMarkerStandard));
    root.setTimeMarkers(set);
    // Scales by the frame duration: start 10 becomes 10/30 and duration 5 becomes 5/30.
    // CMTimeCompare looks at the moment rather than the fields, so the timescale of the result
    // does not matter.
    root.adjustToFrameDuration(CMTimeMake(1, 30));
    const QVTimeMarker& marker = *root.getTimeMarkers()->begin();
    EXPECT_EQ(CMTimeCompare(marker.range.start, CMTimeMake(10, 30)), 0);
    EXPECT_EQ(CMTimeCompare(marker.range.duration, CMTimeMake(5, 30)), 0);
}

TEST(QVChannelObjectRoot, AnswersWithoutOwnerOrScene)
{
    QVChannelObjectRoot root("Layer", nullptr, 10001, 0);
    EXPECT_EQ(root.getCurrentTime(), kCMTimeZero);
    // Without a scene to ask, the root answers with a thirtieth of a second.
    EXPECT_EQ(root.getFrameDuration(), CMTimeMake(1, 30));
    EXPECT_FALSE(root.isObjectSelected());
    // With no owner, selection is read from the root's own flag.
    root.setFlag(kQVChannelFlagSelected);
    EXPECT_TRUE(root.isObjectSelected());
}

TEST(QVChannelSceneNode, FindsTheNodeOfAnyChannelBelow)
{
    QVSceneNode node(nullptr, "Node", 0);
    QVChannelSceneNode root("Node", nullptr, 10001, 0);
    root.setSceneNode(&node);
    EXPECT_EQ(root.getManipulator(), &node);
    auto* behaviors = new QVChannelFolder(nullptr, "Behaviors", &root, 4, kQVChannelFlagHidden);
    auto* behaviorRoot = new QVChannelBehaviorRoot("Behavior", behaviors, 10002, 0);
    auto* parameter = new QVChannelDouble(0.0, "Amount", behaviorRoot, 1, 0);
    EXPECT_EQ(QVChannelSceneNode::getSceneNodeFromChan(&root), &node);
    // The search climbs from the parameter through a behaviour root, which has no scene node of
    // its own, and the hidden folder up to the node's root. It must not stop at the first object
    // root it meets.
    EXPECT_EQ(QVChannelSceneNode::getSceneNodeFromChan(parameter), &node);
    EXPECT_EQ(QVChannelSceneNode::getSceneNodeFromChan(nullptr), nullptr);
    QVChannelObjectRoot other("Other", nullptr, 10003, 0);
    // Climbing ends at a root that is no scene-node root, so the answer is null.
    EXPECT_EQ(QVChannelSceneNode::getSceneNodeFromChan(new QVChannelDouble(0.0, "X", &other, 1, 0)), nullptr);
    EXPECT_TRUE(parameter->isEnabled(true)) << "a hidden behaviours folder does not switch its content off";
    root.setSceneNode(nullptr);
    EXPECT_EQ(root.getManipulator(), nullptr);
}

// A node that records what its root tells it.
class RecordingNode : public QVSceneNode {
public:
    // Attaches itself to its root, because the hooks below are reached through that link.
    RecordingNode() : QVSceneNode(nullptr, "Node", 0) { getRootChannel()->setSceneNode(this); }
    // Doubling leaves a trace: a value set as 0.25 and stored as 0.5 has passed through the node.
    double channelValueWillBeSet(QVChannel*, const CMTime&, double value) override { return value * 2; }
    void willDeleteChannel(QVChannelBase* channel) override { willDelete = channel; }
    void didUndoDeleteChannel(QVChannelBase* channel) override { didUndoDelete = channel; }
    QVChannelBase* willDelete = nullptr;
    QVChannelBase* didUndoDelete = nullptr;
};

TEST(QVChannelSceneNode, ResetLeavesEffectsAndBehavioursAlone)
{
    RecordingNode node;
    // The order matters: expected, further down, is indexed by the same positions.
    QVChannelFolder* folders[] = {&node.getPropertiesFolder(), &node.getObjectFolder(), &node.getEffectsFolder(),
                                  &node.getBehaviorsFolder(), &node.getStylesFolder()};
    QVChannelDouble* values[5];
    for (int i = 0; i < 5; ++i) {
        values[i] = new QVChannelDouble(0.0, "Value", folders[i], 1, 0);
        values[i]->setValueAndIgnoreRecordOption(kCMTimeZero, 0.25);
        ASSERT_EQ(values[i]->getInitialValue(), 0.5) << "the node's answer doubles it";
    }
    node.getRootChannel()->reset();
    // After the reset the effects and behaviours entries still hold 0.5; the properties, object
    // and styles entries are back at 0.
    const double expected[] = {0, 0, 0.5, 0.5, 0};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(values[i]->getInitialValue(), expected[i]) << folders[i]->getName().toUTF8();

    QVChannelSceneNode detached("Node", nullptr, 10001, 0);
    auto* value = new QVChannelDouble(0.0, "Value", &detached, 1, 0);
    value->setValueAndIgnoreRecordOption(kCMTimeZero, 0.25);
    detached.reset();
    EXPECT_EQ(value->getInitialValue(), 0.25) << "without a node nothing is reset, nor doubled";
}

TEST(QVChannelSceneNode, UndoReplacementsReachTheNode)
{
    RecordingNode node;
    auto* value = new QVChannelDouble(0.0, "Value", &node.getPropertiesFolder(), 1, 0);
    QVChannelSceneNode* root = node.getRootChannel();
    // An undo replacement reaches the node as a deletion beforehand and as an undone deletion
    // afterwards, so the node needs no separate hook for it.
    root->rootUndoWillReplace(value);
    EXPECT_EQ(node.willDelete, value);
    root->rootUndoDidReplace(value);
    EXPECT_EQ(node.didUndoDelete, value);
    QVChannelObjectRoot loose("Loose", nullptr, 10001, 0);
    auto* other = new QVChannelDouble(0.0, "Other", &loose, 1, 0);
    loose.rootUndoDidReplace(other); // no node: nothing to tell
    // The node still holds the earlier channel, so the loose root's call did not reach it.
    EXPECT_EQ(node.didUndoDelete, value);
}

TEST(QVChannelSceneNode, HiddenFoldersOfANodeDoNotSwitchTheirContentOff)
{
    RecordingNode node;
    auto* behaviorRoot = new QVChannelBehaviorRoot("Behavior", &node.getBehaviorsFolder(), 10002, 0);
    auto* amount = new QVChannelDouble(0.0, "Amount", behaviorRoot, 1, 0);
    // Confirms the premise: the folder really is hidden, so the enabled answers below hold in
    // spite of that flag.
    ASSERT_TRUE(node.getBehaviorsFolder().testFlag(kQVChannelFlagHidden));
    EXPECT_TRUE(behaviorRoot->isEnabled(true));
    EXPECT_TRUE(amount->isEnabled(true));
    EXPECT_FALSE(amount->isAnyAncestorDisabled());
    // Disabling, unlike hiding, passes down from the node's root to the parameter.
    node.getRootChannel()->disable(false);
    EXPECT_FALSE(amount->isEnabled(true)) << "switching the node off does";
}

// Roots of objects in a scene answer from the scene.
class QVChannelObjectRootInScene : public ::testing::Test {
protected:
    // Declared before the object, which keeps its address, and therefore destroyed after it.
    QVScene scene{nullptr};
    Object object{"Object", &scene};
    QVChannelObjectRoot* root() { return object.getRootChannel(); }
};

TEST_F(QVChannelObjectRootInScene, AnswersFromTheScene)
{
    scene.setCurrentTime(sec(5));
    // With an offset of 2, scene time 5 becomes 3 in the root's local time; passing true asks for
    // the scene time instead.
    root()->setTimeOffset(sec(2), true);
    EXPECT_EQ(root()->getCurrentTime(true), sec(5));
    EXPECT_EQ(root()->getCurrentTime(), sec(3)) << "local to the root";
    EXPECT_EQ(root()->getFrameDuration(), scene.getFrameDuration());
    scene.setTimeRange(KWTimeRange(sec(1), sec(9)));
    EXPECT_EQ(root()->getGlobalTimeRange().duration, sec(9));
    scene.setWorkingGamut(kKWWorkingGamutLinearRec2020);
    EXPECT_EQ(root()->getDefaultParameterColorSpaceID(),
              static_cast<std::uint32_t>(KWGetUIColorSpaceID(kKWWorkingGamutLinearRec2020)));

    EXPECT_FALSE(root()->checkSolo());
    // Solo is a state of the whole scene, so the root reports it without being soloed itself.
    scene.setFlag(QVScene::kFlagSoloActive);
    EXPECT_TRUE(root()->checkSolo());

    // The extent runs from 1 to 5. Time 2 lies past its start and wants a keypoint at the
    // beginning, whereas at 1 the new keypoint would already be there.
    root()->setTimeExtent(KWTimeRange(sec(1), sec(4)), true);
    EXPECT_TRUE(root()->shouldAddKeypointAt0(sec(2)));
    EXPECT_FALSE(root()->shouldAddKeypointAt0(sec(1))) << "at the start of the extent";
    scene.setFlag(QVScene::kFlagPlaying);
    EXPECT_FALSE(root()->shouldAddKeypointAt0(sec(2))) << "not while playing";

    // Starts as true so that the false expected below must have been written by the call.
    bool byBehaviour = true;
    EXPECT_FALSE(root()->wasChannelModified(root(), &byBehaviour)) << "no document";
    EXPECT_FALSE(byBehaviour);
}

TEST_F(QVChannelObjectRootInScene, ChangesMarkTheOwnerUnlessTheSceneIsLoading)
{
    auto* value = new QVChannelDouble(0.0, "Value", root(), 1, 0);
    // Setting a child value climbs to the root, which marks the object that owns it; the counter
    // goes from 0 to 1.
    value->setValue(kCMTimeZero, 0.5);
    EXPECT_EQ(object.dirtied, 1);
    scene.setIsLoading(true);
    // The value is set as before, but the counter has to stay at 1.
    value->setValue(kCMTimeZero, 0.75);
    EXPECT_EQ(object.dirtied, 1) << "nothing is reported while the scene reads its element";
    scene.setIsLoading(false);
    QVChannelObjectRoot alone("Alone", nullptr, 10001, 0);
    auto* loose = new QVChannelDouble(0.0, "Loose", &alone, 1, 0);
    loose->setValue(kCMTimeZero, 0.5); // no owner, no scene: nothing to tell
    EXPECT_EQ(loose->getInitialValue(), 0.5);
}

TEST(QVChannelSceneNode, ClonesCompareUnequalUntilTheSameObjectIsAttached)
{
    QVSceneNode node(nullptr, "Node", 0);
    QVChannelSceneNode root("Node", nullptr, 10001, 0);
    root.setSceneNode(&node);
    std::unique_ptr<QVChannelBase> copy(root.clone());
    auto* typed = dynamic_cast<QVChannelSceneNode*>(copy.get());
    ASSERT_NE(typed, nullptr);
    EXPECT_EQ(typed->getSceneNode(), nullptr);
    EXPECT_FALSE(typed->compare(&root));
    typed->setSceneNode(&node);
    EXPECT_TRUE(typed->compare(&root));
    // A plain node answers with the value it was given, so 0.25 stays 0.25, and a null channel is
    // accepted.
    EXPECT_EQ(typed->channelValueWillBeSet(nullptr, kCMTimeZero, 0.25), 0.25);

    QVSimulationBehavior behavior(nullptr, "Behavior", 0);
    QVChannelBehaviorRoot behaviorRoot("Behavior", nullptr, 10002, 0);
    // The behaviour root follows the same rule: the behaviour doubles as its manipulator, and a
    // clone starts without one.
    behaviorRoot.setBehavior(&behavior);
    EXPECT_EQ(behaviorRoot.getManipulator(), &behavior);
    std::unique_ptr<QVChannelBase> behaviorCopy(behaviorRoot.clone());
    auto* typedBehavior = dynamic_cast<QVChannelBehaviorRoot*>(behaviorCopy.get());
    ASSERT_NE(typedBehavior, nullptr);
    EXPECT_FALSE(typedBehavior->compare(&behaviorRoot));
    typedBehavior->setBehavior(&behavior);
    EXPECT_TRUE(typedBehavior->compare(&behaviorRoot));
}

TEST_F(QVChannelObjectRootInScene, AnAudioLayerStretchesTheMasterTrack)
{
    auto* master = new QVAudioMasterTrack(nullptr, "Master", 0);
    scene.addRootNode(master);
    auto* layer = new QVAudioLayer(nullptr, "Audio", 0);
    scene.addRootNode(layer);
    // Links the root to its layer before the recompute, which has to get from the root to the
    // layer and its scene to find the master track.
    layer->getRootChannel()->setSceneNode(layer);
    ASSERT_EQ(layer->getScene(), &scene);
    // The child runs from 3 to 7, so the master track has to cover 0 to 7 and not just the four
    // seconds of the child.
    child(layer->getRootChannel(), 10100, 3, 4);
    EXPECT_TRUE(layer->getRootChannel()->recomputeTimeRangeFromChildren(false, false, false, true, false));
    EXPECT_EQ(CMTimeCompare(master->getRootChannel()->getTimeExtent().start, kCMTimeZero), 0);
    EXPECT_EQ(CMTimeCompare(master->getRootChannel()->getTimeExtent().duration, sec(7)), 0)
        << "until the end of the layer";
}

// Records the order of the hooks around a reset of its channels.
class ResettingBehavior : public QVBehavior {
public:
    // Attaches itself first, then adds one parameter whose value the hooks write to the log.
    ResettingBehavior() : QVBehavior(nullptr, "Behavior", 0)
    {
        getRootChannel()->setBehavior(this);
        amount = new QVChannelDouble(0.0, "Amount", getRootChannel(), 1, 0);
    }
    // std::to_string prints six decimals, which is why the expected log reads 1.000000 and
    // 0.000000.
    void willReset() override { log += "will:" + std::to_string(amount->getInitialValue()) + " "; }
    void reset() override { log += "did:" + std::to_string(amount->getInitialValue()); }
    QVChannelDouble* amount;
    std::string log;
};

TEST(QVChannelBehaviorRoot, ResetTellsTheBehaviourBeforeAndAfter)
{
    ResettingBehavior behavior;
    EXPECT_EQ(behavior.getRootChannel()->getManipulator(), &behavior);
    behavior.amount->setValue(kCMTimeZero, 1);
    behavior.getRootChannel()->reset();
    // The first hook still sees the old value 1 and the second sees the restored 0, so the
    // channels are reset between the two calls.
    EXPECT_EQ(behavior.log, "will:1.000000 did:0.000000");
    EXPECT_EQ(behavior.amount->getInitialValue(), 0);
}

// A scene-node reference with the value records of an unsigned channel.
class NodeRef : public QVChanSceneNodeRef {
public:
    // Unlike the reference class above, this one needs a parent; a null pointer would be
    // dereferenced.
    NodeRef(const KWString& name, QVChannelFolder* parent, std::uint32_t id) : QVChanSceneNodeRef(nullptr, name, id)
    {
        setupInfo(QVChannelUint32::getSharedInfo());
        setupImpl(QVChannelUint32::getSharedImpl());
        parent->push_back(this);
    }
};

class SceneNode : public QVSceneNode {
public:
    // Attaches itself to its root so that the node can be found from a channel below it.
    explicit SceneNode(const KWString& name) : QVSceneNode(nullptr, name, 0) { getRootChannel()->setSceneNode(this); }
};

TEST_F(QVChannelObjectRootInScene, FindsTheReferenceThatTakesANode)
{
    auto* a = new SceneNode("A");
    auto* b = new SceneNode("B");
    scene.addRootNode(a);
    scene.addRootNode(b);
    // The folder comes before the second reference and holds the first one, so the result shows
    // whether the search enters a folder before moving on to its sibling.
    auto* folder = new QVChannelFolder(nullptr, "Targets", &a->getPropertiesFolder(), 200, 0);
    auto* first = new NodeRef("First", folder, 201);
    new NodeRef("Second", &a->getPropertiesFolder(), 202);

    EXPECT_EQ(QVChannelObjectRoot::findNodeRefDescendant(b, a->getRootChannel()), first) << "depth first";
    EXPECT_EQ(QVChannelObjectRoot::findNodeRefDescendant(a, a->getRootChannel()), nullptr)
        << "never the node the reference belongs to";
    EXPECT_FALSE(first->canReferenceObject(nullptr));

    // The candidate sits in a scene of its own, so the scene alone is reason enough to turn it
    // down.
    QVScene elsewhere(nullptr);
    auto* stranger = new SceneNode("Stranger");
    elsewhere.addRootNode(stranger);
    EXPECT_FALSE(first->canReferenceObject(stranger)) << "another scene";

    // B already depends on A: A pointing at B would close a cycle.
    scene.addNodeDependency(a->getObjectID(), b->getObjectID());
    EXPECT_FALSE(first->canReferenceObject(b));
    // The search applies the same test as the reference itself, so with B turned down no reference
    // is left to take it.
    EXPECT_EQ(QVChannelObjectRoot::findNodeRefDescendant(b, a->getRootChannel()), nullptr);
    // Lifts the cycle check for this one reference; B is accepted although the dependency is still
    // there.
    first->setAllowsCyclicDependencies(true);
    EXPECT_TRUE(first->canReferenceObject(b));
    std::unique_ptr<QVChannelBase> copy(first->clone());
    // The cast to a reference throws if the clone has another type, so a wrong clone cannot pass
    // unnoticed.
    EXPECT_TRUE(dynamic_cast<QVChanSceneNodeRef&>(*copy).getAllowsCyclicDependencies());
}

// The root of a layer whose position behaviours drive.
class QVChannelObjectRootWithBehaviours : public behtest::BehaviorFixture {
protected:
    QVChannelObjectRoot* root() { return dynamic_cast<QVChannelObjectRoot*>(layer()->getRootChannel()); }
    // Child 1 is the Y component; the tests below use child 2 as a channel that no behaviour
    // drives.
    QVChannel* positionY() { return dynamic_cast<QVChannel*>(layer()->getPositionChannel().getChild(1)); }
    QVNotificationManager* manager() { return _document->getNotificationManager(); }
    /// A document with a notification manager in place of the fixture's.
    void useDocumentWithNotifications()
    {
        // Everything after this line works on the new document, so the frame rate has to be set
        // and the layer made and added again.
        _document = std::make_unique<QVDocument>(true);
        scene().getSettings().setFrameRate(30, false);
        _layer = makeLayer("Layer");
        scene().addRootNodeBefore(_layer, nullptr);
    }
    /// One behaviour drives X, another Y; each case changes something
    /// between `open` and the questions, then `close` ends the pass. Only a
    /// notification manager tells of a change of the channel itself.
    void expectChangesSeen(const std::function<void()>& open, const std::function<void()>& close, bool withManager)
    {
        ASSERT_NE(root(), nullptr);
        QVChannel* x = positionX();
        QVChannel* y = positionY();
        behtest::AffineBehavior* driving = makeAffine("Driving", 2.0, 1.0);
        driving->addToChannel(x);
        behtest::AffineBehavior* elsewhere = makeAffine("Elsewhere", 2.0, 1.0);
        elsewhere->addToChannel(y);
        // Adding the behaviours is a change in itself. Ending the pass here keeps it out of the
        // first case, which expects nothing to have changed.
        close();

        struct Case {
            const char* what;
            std::function<void()> change;
            bool xModified;
            bool xByBehaviour;
            bool yModified;
            bool yByBehaviour;
        };
        // The X and Y columns separate the behaviours: a new scale on the first may show up at X
        // only, and a new offset on the second at Y only. In the last case a change made directly
        // to X never counts as caused by a behaviour.
        const Case cases[] = {
            {"nothing changed", [] {}, false, false, false, false},
            {"the driving behaviour's scale", [&] { driving->scale()->setValue(kCMTimeZero, 3.0); }, true, true,
             false, false},
            {"the other behaviour's offset", [&] { elsewhere->offset()->setValue(kCMTimeZero, 4.0); }, false, false,
             true, true},
            {"the channel itself", [&] { x->setValue(kCMTimeZero, 7.0); }, withManager, false, false, false},
        };
        for (const Case& c : cases) {
            open();
            c.change();
            // Starts as the opposite of the expected answer, so a call that leaves it untouched
            // fails.
            bool byBehaviour = !c.xByBehaviour;
            EXPECT_EQ(root()->wasChannelModified(x, &byBehaviour), c.xModified) << c.what;
            EXPECT_EQ(byBehaviour, c.xByBehaviour) << c.what;
            byBehaviour = !c.yByBehaviour;
            EXPECT_EQ(root()->wasChannelModified(y, &byBehaviour), c.yModified) << c.what;
            EXPECT_EQ(byBehaviour, c.yByBehaviour) << c.what;
            // A channel no behaviour drives changes only by itself.
            EXPECT_FALSE(root()->wasChannelModified(layer()->getPositionChannel().getChild(2))) << c.what;
            // Ends the pass so that the change just made is not seen by the next case.
            close();
        }
    }
};

TEST_F(QVChannelObjectRootWithBehaviours, AnswersWhichBehavioursDriveAChannel)
{
    ASSERT_NE(root(), nullptr);
    QVChannel* x = positionX();
    QVChannel* y = positionY();
    // Taken before any behaviour exists, so the true answers below come from the one added next.
    EXPECT_FALSE(root()->isChannelAffectedByBehaviors(x, true));
    behtest::AffineBehavior* behavior = makeAffine("Double", 2.0, 1.0);
    behavior->addToChannel(x);

    EXPECT_TRUE(root()->isChannelAffectedByBehaviors(x, false));
    EXPECT_TRUE(root()->isChannelAffectedByBehaviors(&layer()->getPositionChannel(), false))
        << "a folder with a driven channel";
    EXPECT_FALSE(root()->isChannelAffectedByBehaviors(y, false));
    behavior->disable(false);
    EXPECT_FALSE(root()->isChannelAffectedByBehaviors(x, false)) << "a behaviour switched off";
    // Switched on again because the selection checks below need a working behaviour.
    behavior->enable(false);

    EXPECT_FALSE(root()->isChannelAffectedBySelectedBehaviors(x));
    // Driving the channel is not enough for the selected query; the behaviour must also be
    // selected, and Y stays unaffected either way.
    behavior->select();
    EXPECT_TRUE(root()->isChannelAffectedBySelectedBehaviors(x));
    EXPECT_FALSE(root()->isChannelAffectedBySelectedBehaviors(y));
    EXPECT_FALSE(root()->isChannelRigged(x)) << "a parameter behaviour is no rig";
}

TEST_F(QVChannelObjectRootWithBehaviours, ADrivenChannelChangesWithItsBehavioursParameters)
{
    useDocumentWithNotifications();
    ASSERT_NE(manager(), nullptr) << "the document's notification manager";
    // Opening needs no step: a change stays pending until notifications are processed, and closing
    // does that by posting the end of the change and running the queue.
    expectChangesSeen([] {},
                      [this] {
                          manager()->postNotification(kQVNotifyChangeDone);
                          manager()->processNotifications();
                      },
                      true);
}

TEST_F(QVChannelObjectRootWithBehaviours, WithoutNotificationsTheCapturedChannelsCount)
{
    ASSERT_EQ(manager(), nullptr) << "the fixture's document posts no notifications";
    // Here the pass is a capture opened before the change and ended after the questions.
    expectChangesSeen([this] { _document->startCaptureModifiedChannels(KWString("Undo Change")); },
                      [this] {
                          // The helper closes once before it has opened anything. The depth is 0
                          // then, and there is no capture to end.
                          if (_document->getCaptureDepth() > 0)
                              _document->endCaptureModifiedChannels();
                      },
                      false);
}

} // namespace objectroottest

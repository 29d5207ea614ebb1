/*
 * Copies run through one path: TestFactory::createCopy() finds the Clonable side of an object and
 * calls its cloneWith(), which builds the new object with the constructor taking copy flags. The
 * node, effect, behaviour and style types hand the shared factory of their kind to their base
 * class. TestGroup keeps its child list, its root channel, the owner and the scene's registrations
 * in step, so changes to its children must go through its add and remove methods. The recording
 * overrides write to public fields that a test reads afterwards, and namesOf() turns an order of
 * objects into strings that can be compared.
 */
#pragma once

// Small stand-ins for the scene-node tests: a plain node, a container that
// keeps children and masks, effects, behaviours and styles that record what
// the node asks of them, a factory that copies them, and a scene with a
// frame rate of its own. Test-only.

#include <Talvex/Behaviors/QVBehavior.h>
#include <Talvex/Behaviors/QVMotionToForcesBehavior.h>
#include <Talvex/CompositorObject/QVImageNode.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/CompositorObject/QVStyle.h>
#include <Talvex/Effects/QVEffect.h>

#include <cmtime/CMTime.h>
#include <cmtime/KWTimeRange.h>
#include <kernwell/KWUUID.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVFactory.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace qvnodetest {

// The timescale divides evenly by common frame rates: at 25 frames a second one frame is 6144
// ticks, at 30 it is 5120, so whole frames are exact.
inline CMTime seconds(double s) { return CMTimeMakeWithSeconds(s, 153600); }

/// Objects the test factory can copy.
struct Clonable {
    virtual ~Clonable() = default;
    virtual QVFactoryBase* cloneWith(std::uint32_t copyFlags) const = 0;
};

class TestFactory : public QVFactory {
public:
    explicit TestFactory(const KWUUID& classID) : QVFactory(classID, KWUUID(), 0) {}
    QVFactoryBase* createCopy(QVFactoryBase* source, std::uint32_t copyFlags) override
    {
        // A cast across to a sibling base, hence dynamic_cast. A null source or a type without
        // Clonable, such as TestStyle, gives a null copy.
        auto* clonable = dynamic_cast<Clonable*>(source);
        return clonable ? clonable->cloneWith(copyFlags) : nullptr;
    }
};

inline const KWUUID kNodeClass{0x11111111u, 0x22222222u, 0x33333333u, 0x44444444u};
inline const KWUUID kEffectClass{0x6EFA7B80u, 0xF69C11D6u, 0x9F120003u, 0x93670732u};
inline const KWUUID kBehaviorClass{0x6BA535FEu, 0xF69C11D6u, 0x96F70003u, 0x93670732u};
inline const KWUUID kMotionToForcesClass{0xFFA79208u, 0x7E5F11D7u, 0xAAF70003u, 0x93D68F0Au};
inline const KWUUID kStyleClass{0x55555555u, 0x66666666u, 0x77777777u, 0x88888888u};

/// One factory of each kind for the whole test program.
inline TestFactory& nodeFactory()
{
    // The static of an inline function is one object for all source files that include this
    // header, and it is built on the first call, so tests need no setup step.
    static TestFactory factory(kNodeClass);
    return factory;
}
inline TestFactory& effectFactory()
{
    static TestFactory factory(kEffectClass);
    return factory;
}
inline TestFactory& behaviorFactory()
{
    static TestFactory factory(kBehaviorClass);
    return factory;
}
inline TestFactory& forcesFactory()
{
    static TestFactory factory(kMotionToForcesClass);
    return factory;
}
inline TestFactory& styleFactory()
{
    static TestFactory factory(kStyleClass);
    return factory;
}

/// A plain node that is also an image node (the last effect's input).
class TestNode : public QVSceneNode, public QVImageNode, public Clonable {
public:
    explicit TestNode(const char* name, std::uint32_t id = 0) : QVSceneNode(&nodeFactory(), KWString(name), id) {}
    // The recorded fields are not taken over: a copy starts with locks at 0 and no baked range or
    // frame.
    TestNode(const TestNode& other, std::uint32_t copyFlags) : QVSceneNode(other, copyFlags), QVImageNode(other) {}

    QVFactoryBase* cloneWith(std::uint32_t copyFlags) const override
    {
        // Behaviours and effects are brought over in a second step, once the copy is fully built.
        // TestGroup inherits this method, so copying a group gives a plain TestNode without the
        // group's child and mask lists.
        auto* node = new TestNode(*this, copyFlags);
        node->cloneBehaviorsEffects(*this, copyFlags);
        return node;
    }

    // This override and the next answer for both base classes with the scene node's value.
    KWColorSpaceHandle getWorkingColorSpace() const override { return QVSceneNode::getWorkingColorSpace(); }
    double getBlendingGamma() const override { return QVSceneNode::getBlendingGamma(); }
    QVObjectManipulator* getObjectManipulator() override { return this; }

    void lock() override
    {
        // Counted before the base call, so a call on a node that is already locked counts too.
        ++locks;
        QVSceneNode::lock();
    }
    void bakeChannels(const KWTimeRange& range, const CMTime& frame) override
    {
        bakedRange = range;
        bakedFrame = frame;
        QVSceneNode::bakeChannels(range, frame);
    }

    int locks = 0;
    KWTimeRange bakedRange;
    CMTime bakedFrame = kCMTimeZero;
};

/// A container: keeps children and masks, mirrors them in its root channel,
/// registers them with its scene and deletes them with itself.
class TestGroup : public TestNode {
public:
    explicit TestGroup(const char* name, std::uint32_t id = 0) : TestNode(name, id) {}
    ~TestGroup() override
    {
        // Nothing in these loops erases the entry, so they rely on a deleted node leaving the list
        // by itself. They must run in this destructor's body, while the lists and this class's
        // overrides still exist.
        while (!_masks.empty())
            delete _masks.front();
        while (!_descendants.empty())
            delete _descendants.front();
    }

    bool canHaveDescendants() const override { return true; }

    void addDescendantAfter(QVSceneNode* node, QVSceneNode* sibling) override
    {
        // A null or unknown sibling puts the node first. With children x, y: after x gives x, n,
        // y; after null gives n, x, y.
        auto at = std::find(_descendants.begin(), _descendants.end(), sibling);
        place(node, at == _descendants.end() ? _descendants.begin() : std::next(at));
    }
    void addDescendantBefore(QVSceneNode* node, QVSceneNode* sibling) override
    {
        // Here a null or unknown sibling yields end(), so the node goes last, the opposite of
        // addDescendantAfter().
        place(node, std::find(_descendants.begin(), _descendants.end(), sibling));
    }
    void removeDescendant(QVSceneNode* node) override
    {
        // Logged before the search, so a call for a node that is no child is recorded as well.
        calls.push_back("removeDescendant");
        auto at = std::find(_descendants.begin(), _descendants.end(), node);
        if (at == _descendants.end())
            return;
        _descendants.erase(at);
        getRootChannel()->removeDescendant(node->getRootChannel());
        // The scene lets go of the node while its owner is still set; the owner is cleared last.
        // The node is not deleted, so the caller must take care of it.
        if (QVScene* scene = getScene()) {
            scene->unregisterNode(node);
            scene->removeAllDependencies(node);
        }
        node->setOwner(nullptr);
    }
    void addMaskAfter(QVSceneNode* mask, QVSceneNode*) override
    {
        // The sibling is ignored and the mask goes last. Unlike place(), this makes no scene
        // registration and no dirty() call, and removeMask() accordingly undoes none.
        QVSceneNode::placeInList(_masks, _masks.end(), mask);
        mask->setIsMask();
        mask->setOwner(this);
        getRootChannel()->push_back(mask->getRootChannel());
    }
    void removeMask(QVSceneNode* mask) override
    {
        calls.push_back("removeMask");
        auto at = std::find(_masks.begin(), _masks.end(), mask);
        if (at == _masks.end())
            return;
        _masks.erase(at);
        getRootChannel()->removeDescendant(mask->getRootChannel());
        mask->setOwner(nullptr);
    }
    void dirty() override
    {
        calls.push_back("dirty");
        TestNode::dirty();
    }

    std::vector<std::string> calls;

private:
    void place(QVSceneNode* node, QVSceneNodeList::iterator before)
    {
        // Read before the insertion, so that the root channel gets the same right-hand neighbour
        // as the list. Without one the channel is appended, after any masks already there.
        QVSceneNode* next = before == _descendants.end() ? nullptr : *before;
        QVSceneNode::placeInList(_descendants, before, node);
        if (next)
            getRootChannel()->insertDescendantBefore(node->getRootChannel(), next->getRootChannel());
        else
            getRootChannel()->push_back(node->getRootChannel());
        // Set before the scene steps, so the node already has its owner when it is registered. A
        // group outside a scene skips those steps.
        node->setOwner(this);
        if (QVScene* scene = getScene()) {
            scene->registerNode(node);
            scene->addAllDependencies(node);
        }
        // Virtual, so each placement also leaves a "dirty" entry in calls.
        dirty();
    }
};

class TestEffect : public QVEffect, public Clonable {
public:
    explicit TestEffect(const char* name) : QVEffect(&effectFactory(), KWString(name), 0) {}
    TestEffect(const TestEffect& other, std::uint32_t copyFlags) : QVEffect(other, copyFlags) {}
    QVFactoryBase* cloneWith(std::uint32_t copyFlags) const override { return new TestEffect(*this, copyFlags); }

    bool didAddToNode(QVSceneNode*, bool flag) override
    {
        ++added;
        lastAddFlag = flag;
        return true;
    }
    void willRemove() override { ++removals; }
    // A test sets canAdd to false to have the effect refuse a node. A copied effect starts at true
    // again, with its counters at 0.
    bool canAddToSceneNode(QVSceneNode*) override { return canAdd; }

    int added = 0;
    int removals = 0;
    bool lastAddFlag = false;
    bool canAdd = true;
};

class TestBehavior : public QVBehavior, public Clonable {
public:
    explicit TestBehavior(const char* name, bool hidden = false)
        : QVBehavior(&behaviorFactory(), KWString(name), 0)
    {
        // The flag goes on the root channel, which exists once the base constructor has run.
        if (hidden)
            getRootChannel()->setFlag(kQVChannelFlagHidden);
    }
    TestBehavior(const TestBehavior& other, std::uint32_t copyFlags) : QVBehavior(other, copyFlags) {}
    QVFactoryBase* cloneWith(std::uint32_t copyFlags) const override { return new TestBehavior(*this, copyFlags); }

    void didAddToNode(QVSceneNode*) override { ++added; }
    void didInsert(QVSceneNode*, QVBehavior* before) override
    {
        ++inserts;
        // Holds what the latest insertion reported, null included; inserts tells a null report
        // from no report.
        previous = before;
    }
    void willRemove() override { ++removals; }
    // Keep these pointers for comparison only: the objects are about to be deleted.
    void willDeleteObject(QVObjectManipulator* object) override { deleted.push_back(object); }
    void willBake(KWTimeRange& range) override
    {
        // Stored before the base call, which gets the range by reference and may change it, so
        // this is the range as the caller passed it.
        bakeRanges.push_back(range);
        QVBehavior::willBake(range);
    }
    bool canBake() override { return bakeable; }

    int added = 0;
    int inserts = 0;
    int removals = 0;
    QVBehavior* previous = nullptr;
    std::vector<QVObjectManipulator*> deleted;
    std::vector<KWTimeRange> bakeRanges;
    bool bakeable = true;
};

class TestStyle : public QVStyle {
public:
    explicit TestStyle(const char* name) : QVStyle(&styleFactory(), KWString(name), 0) {}
    /// Any node takes it (the base style takes none).
    bool canAddToSceneNode(QVSceneNode*) override { return true; }
};

/// A scene with a frame rate of its own that records the notifications
/// posted to it.
class NodeTestScene : public QVScene {
public:
    // The default frame lasts 1/25 s. Posts made while the QVScene constructor runs are not
    // recorded, since this class's override is not yet in force.
    explicit NodeTestScene(QVDocument* document, CMTime frame = CMTimeMake(1, 25)) : QVScene(document), _frame(frame) {}
    CMTime getFrameDuration() const override { return _frame; }
    void postNotification(std::uint32_t flags) override
    {
        posted.push_back(flags);
        QVScene::postNotification(flags);
    }
    /// How many times flags were posted exactly.
    long countPosted(std::uint32_t flags) const { return std::count(posted.begin(), posted.end(), flags); }

    std::vector<std::uint32_t> posted;

private:
    CMTime _frame;
};

/// The names of the objects of a list, in order.
template <class List>
std::vector<std::string> namesOf(const List& list)
{
    std::vector<std::string> names;
    for (const auto* object : list)
        names.push_back(object->getName().toUTF8());
    return names;
}

/// The names of a folder's children, in order.
inline std::vector<std::string> namesOf(const QVChannelFolder& folder)
{
    // A plain QVChannelFolder argument picks this overload over the template. An argument of a
    // derived folder type would match the template better, so pass it as a QVChannelFolder
    // reference.
    std::vector<std::string> names;
    for (const QVChannelBase* child : folder.getChildren())
        names.push_back(child->getName().toUTF8());
    return names;
}

} // namespace qvnodetest

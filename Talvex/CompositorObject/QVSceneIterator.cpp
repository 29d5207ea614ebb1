/*
 * Moves a cursor through a scene tree one position at a time, changing the cursor and never the
 * tree. startOf or endOf must fill the cursor first, because later steps read its first, end and
 * top to know where the walked list stops. The node steps differ in order and in whether a descend
 * test limits them. The all-objects step adds a state number and two list iterators, so that one
 * node can also be followed by its effects and behaviours. To leave a list, the steps read the
 * owner's getListPosition, isMask and getParent, so these three must agree with the lists.
 */
#include <Talvex/CompositorObject/QVSceneIterator.h>

#include <Talvex/Behaviors/QVBehavior.h>
#include <Talvex/CompositorObject/QVAudioLayer.h>
#include <Talvex/CompositorObject/QVFootageLayer.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/Effects/QVEffect.h>

#include <paramlink/QVChannelFlags.h>

namespace QVObject {

namespace {

QVSceneNodeList& listOf(QVSceneNode* owner, bool masks)
{
    return masks ? owner->maskList() : owner->descendantList();
}

/// Moves to the node after `at`'s subtree, climbing through the bookmarks of
/// the lists' owners. The current position's own subtree is left behind.
void advancePastSubtree(QVWalkPosition& at, DescendTest descend)
{
    // Each round leaves one level. With A holding only B and B holding only C, a step from C
    // reaches the end of B's list, climbs to B, then to A, and stops on A's next sibling.
    for (;;) {
        ++at.pos;
        // This test comes before the owner is used, since the owner is null in the scene's root
        // list. pos may now equal end, which is how the walk finishes.
        if (at.owner == at.top)
            return;
        QVSceneNode* owner = at.owner;
        if (at.inMasks) {
            if (at.pos != owner->maskList().end())
                return;
            // The masks are done; the owner's descendants follow.
            at.inMasks = false;
            if (descend(owner) && !owner->descendantList().empty()) {
                at.pos = owner->descendantList().begin();
                return;
            }
        } else if (at.pos != owner->descendantList().end()) {
            return;
        }
        // Climb: continue after the owner in the list that holds it.
        at.pos = owner->getListPosition();
        at.inMasks = owner->isMask();
        at.owner = owner->getParent();
    }
}

/// From a node, down to the last node of its subtree in walk order.
void descendToLast(QVWalkPosition& at, DescendTest descend)
{
    for (;;) {
        QVSceneNode* node = *at.pos;
        // A null entry counts as a leaf.
        if (!node || !descend(node))
            return;
        // Descendants are tried before masks because they come later in walk order, so the last
        // node lies among them if there are any.
        if (!node->descendantList().empty()) {
            at.owner = node;
            at.inMasks = false;
            at.pos = std::prev(node->descendantList().end());
        } else if (!node->maskList().empty()) {
            at.owner = node;
            at.inMasks = true;
            at.pos = std::prev(node->maskList().end());
        } else {
            return;
        }
    }
}

} // namespace

QVWalkPosition startOf(QVSceneNodeList& list, QVSceneNode* top)
{
    QVWalkPosition at;
    at.pos = list.begin();
    at.first = list.begin();
    at.end = list.end();
    at.owner = top;
    at.top = top;
    return at;
}

QVWalkPosition endOf(QVSceneNodeList& list, QVSceneNode* top)
{
    // Keeping first from startOf lets a backward step from here tell an empty list from one with a
    // last node.
    QVWalkPosition at = startOf(list, top);
    at.pos = list.end();
    return at;
}

void stepForward(QVWalkPosition& at, DescendTest descend)
{
    if (at.atEnd())
        return;
    QVSceneNode* node = *at.pos;
    // A node that fails the test loses its masks as well as its descendants.
    if (node && descend(node)) {
        if (!node->maskList().empty()) {
            at.owner = node;
            at.inMasks = true;
            at.pos = node->maskList().begin();
            return;
        }
        if (!node->descendantList().empty()) {
            at.owner = node;
            at.inMasks = false;
            at.pos = node->descendantList().begin();
            return;
        }
    }
    advancePastSubtree(at, descend);
}

// For roots A (mask M, child B) and C, going back from C moves to A and then down to its last node
// B. From B the masks come next, giving M, and from M the step returns to A.
void stepBackward(QVWalkPosition& at, DescendTest descend)
{
    if (at.owner == at.top) {
        if (at.pos == at.first) {
            // Before the first node: the end.
            at.pos = at.end;
            return;
        }
        --at.pos;
        descendToLast(at, descend);
        return;
    }
    QVSceneNode* owner = at.owner;
    QVSceneNodeList& list = listOf(owner, at.inMasks);
    if (at.pos != list.begin()) {
        --at.pos;
        descendToLast(at, descend);
        return;
    }
    if (!at.inMasks && !owner->maskList().empty()) {
        // From the first descendant to the last node of the last mask's subtree.
        at.inMasks = true;
        at.pos = std::prev(owner->maskList().end());
        descendToLast(at, descend);
        return;
    }
    // From a first mask (or a first descendant without masks) to the owner.
    at.pos = owner->getListPosition();
    at.inMasks = owner->isMask();
    at.owner = owner->getParent();
}

// Takes no descend test and enters every node that has descendants. Below the top level the
// position must lie in a descendants list, since that is the list compared against.
void stepBackwardNodesOnly(QVWalkPosition& at)
{
    auto descendOnly = [](QVWalkPosition& p) {
        for (;;) {
            QVSceneNode* node = *p.pos;
            if (!node || node->descendantList().empty())
                return;
            p.owner = node;
            p.inMasks = false;
            p.pos = std::prev(node->descendantList().end());
        }
    };
    if (at.owner == at.top) {
        // In an empty list first equals end, so the position stays at the end.
        if (at.pos == at.first) {
            at.pos = at.end;
            return;
        }
        --at.pos;
        descendOnly(at);
        return;
    }
    QVSceneNode* owner = at.owner;
    if (at.pos != owner->descendantList().begin()) {
        --at.pos;
        descendOnly(at);
        return;
    }
    at.pos = owner->getListPosition();
    at.inMasks = owner->isMask();
    at.owner = owner->getParent();
}

bool descendsAlways(const QVSceneNode*) { return true; }

bool isSelectedNode(const QVSceneNode* node) { return node && node->isSelected(); }

// A null object or one without a root channel counts as unselected, so a selected-only walk passes
// over it.
bool isSelectedObject(const QVObjectManipulator* object)
{
    if (!object)
        return false;
    const QVChannelObjectRootBase* root = object->getRootChannel();
    return root && root->testFlag(kQVChannelFlagSelected);
}

// --- All-objects walk -------------------------------------------------------------------------

QVObjectManipulator* allCurrent(const QVWalkPosition& at, int state, QVEffectList::iterator effect,
                                QVBehaviorList::iterator behavior)
{
    // Must come first, as pos can't be dereferenced at the end.
    if (at.atEnd())
        return nullptr;
    if (state == 2)
        return *effect;
    if (state == 3)
        return *behavior;
    return *at.pos;
}

namespace {

using EffectIt = QVEffectList::iterator;
using BehaviorIt = QVBehaviorList::iterator;

/// The node at `at` is done with its masks: its effects, its behaviours, its
/// descendants; answers false when it has none of them.
bool enterAttachments(QVWalkPosition& at, int& state, EffectIt& effect, BehaviorIt& behavior, bool effects,
                      bool behaviors)
{
    QVSceneNode* node = *at.pos;
    if (!node)
        return false;
    // Callers clear a flag for a list already walked; otherwise the walk would start it again.
    if (effects && !node->getEffects().empty()) {
        state = 2;
        effect = node->getEffects().begin();
        return true;
    }
    if (behaviors && !node->getBehaviors().empty()) {
        state = 3;
        behavior = node->getBehaviors().begin();
        return true;
    }
    if (!node->descendantList().empty()) {
        at.owner = node;
        at.inMasks = false;
        at.pos = node->descendantList().begin();
        // Descendants of a mask are also reported with state 0; state 1 is for entries of a masks
        // list.
        state = 0;
        return true;
    }
    return false;
}

/// Steps past the subtree of the node at `at`. Leaving the last mask of a
/// list hands over to the mask owner's effects, behaviours and descendants.
void climb(QVWalkPosition& at, int& state, EffectIt& effect, BehaviorIt& behavior)
{
    for (;;) {
        ++at.pos;
        if (at.owner == at.top) {
            // The end position must carry state 0, because the iterators compare state too.
            state = 0;
            return;
        }
        QVSceneNode* owner = at.owner;
        if (at.inMasks) {
            if (at.pos != owner->maskList().end()) {
                state = 1;
                return;
            }
            // The cursor returns to the owner before enterAttachments, which reads the node from
            // pos.
            at.pos = owner->getListPosition();
            at.inMasks = owner->isMask();
            at.owner = owner->getParent();
            if (enterAttachments(at, state, effect, behavior, true, true))
                return;
            // The owner has nothing more to visit, so the next round steps past it.
            continue;
        }
        if (at.pos != owner->descendantList().end()) {
            state = 0;
            return;
        }
        at.pos = owner->getListPosition();
        at.inMasks = owner->isMask();
        at.owner = owner->getParent();
    }
}

} // namespace

// For a node with mask M, effect E, behaviour B and child D, the states run 0 at the node, 1 at M,
// 2 at E, 3 at B and 0 at D. While in states 2 and 3, pos stays on the node that holds the list.
void allStep(QVWalkPosition& at, int& state, QVEffectList::iterator& effect, QVBehaviorList::iterator& behavior)
{
    if (at.atEnd())
        return;
    QVSceneNode* node = *at.pos;
    switch (state) {
    case 2:
        if (++effect != node->getEffects().end())
            return;
        if (enterAttachments(at, state, effect, behavior, false, true))
            return;
        break;
    case 3:
        if (++behavior != node->getBehaviors().end())
            return;
        if (enterAttachments(at, state, effect, behavior, false, false))
            return;
        break;
    default:
        // Masks go first, and climb comes back for this node's effects once the last mask is left.
        // States 0 and 1 share this branch, so a mask's own masks are walked too.
        if (node && !node->maskList().empty()) {
            at.owner = node;
            at.inMasks = true;
            at.pos = node->maskList().begin();
            state = 1;
            return;
        }
        if (enterAttachments(at, state, effect, behavior, true, true))
            return;
        break;
    }
    climb(at, state, effect, behavior);
}

} // namespace QVObject

// --- Validators ------------------------------------------------------------------------------

bool QVSoloNodeValidator::yields(const QVSceneNode* node) { return node && node->getRootChannel()->isSolo(); }

bool QVSoloChildNodeValidator::yields(const QVSceneNode* node)
{
    return node && node->getRootChannel()->testFlag(kQVChannelFlagChildSolo);
}

// A null node would answer true here; the step functions test for null before asking.
bool QVSoloChildNodeValidator::descends(const QVSceneNode* node)
{
    return !dynamic_cast<const QVFootageLayer*>(node) && !dynamic_cast<const QVAudioLayer*>(node);
}

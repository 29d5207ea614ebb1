// The Arrange commands: moving the selected objects within the list that
// holds each of them (children of a group, masks of an element, the scene's
// root nodes, a node's behaviours and effects), and lining the selected
// elements up or spreading them out along an axis.

#include <Talvex/CompositorObject/QVScene.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Behaviors/QVBehavior.h>
#include <Talvex/CompositorObject/QVAudioLayer.h>
#include <Talvex/CompositorObject/QVFootageLayer.h>
#include <Talvex/CompositorObject/QVProjectNode.h>
#include <Talvex/CompositorObject/QVSceneArrangement.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/Effects/QVEffect.h>
#include <Talvex/Undo/QVUndoAction.h>

#include <algorithm>
#include <iterator>
#include <vector>

namespace sceneArrange {
namespace {

// Front means the start of a list and back means its end, so forward and toFront head for begin()
// while backward and toBack head for end(). The order in which several selected objects are
// handled depends on this, see reorderSelected.
enum class Move { forward, backward, toFront, toBack };

/// A root node that the one-step moves of root nodes step over.
bool isSkippedRoot(const QVSceneNode* node)
{
    return dynamic_cast<const QVFootageLayer*>(node) || dynamic_cast<const QVAudioLayer*>(node);
}

/// The list that holds a scene node, or null when it is in none.
QVSceneNodeList* holdingList(QVScene& scene, QVSceneNode* node)
{
    // A node with a parent sits in one of two separate lists, and isMask() tells which. Membership
    // is taken from the parent link here, whereas a node without a parent is searched for among
    // the roots, since having no parent does not prove that the scene holds it.
    if (QVSceneNode* parent = node->getParent())
        return node->isMask() ? &parent->maskList() : &parent->descendantList();
    QVSceneNodeList& roots = scene.getRootNodes();
    return std::find(roots.begin(), roots.end(), node) != roots.end() ? &roots : nullptr;
}

/// The neighbour a one-step move of the node swaps with (before it when
/// forward), or null.
QVSceneNode* neighbourOf(QVScene& scene, QVSceneNodeList& list, QVSceneNode* node, bool forward)
{
    // Comparing addresses works because holdingList returns the scene's own root list, not a copy.
    // Stepping over footage and audio layers applies to that list alone; inside a group such
    // layers are ordinary neighbours.
    const bool root = &list == &scene.getRootNodes();
    auto at = std::find(list.begin(), list.end(), node);
    if (at == list.end())
        return nullptr;
    if (forward) {
        // Null entries are passed over as well. With roots [.., A, footage, B], forward on B
        // yields A, so B lands before A and the footage layer ends up behind both: [.., B, A,
        // footage].
        while (at != list.begin()) {
            --at;
            if (*at && !(root && isSkippedRoot(*at)))
                return *at;
        }
        return nullptr;
    }
    for (++at; at != list.end(); ++at)
        if (*at && !(root && isSkippedRoot(*at)))
            return *at;
    return nullptr;
}

// Plain version for behaviours and effects: it looks at the adjacent entry and steps over nothing.
// The result is null at the end of the list, for an object that is not in the list, or where the
// entry itself is null, and callers treat all three as "stay".
template <class T>
T* neighbourIn(std::list<T*>& list, T* object, bool forward)
{
    auto at = std::find(list.begin(), list.end(), object);
    if (at == list.end())
        return nullptr;
    if (forward)
        return at == list.begin() ? nullptr : *std::prev(at);
    ++at;
    return at == list.end() ? nullptr : *at;
}

/// Takes the node out of its place and puts it back before (or after)
/// reference in the same list; a null reference means the end (the front).
void placeNode(QVScene& scene, QVSceneNode* node, QVSceneNode* reference, bool before)
{
    // The parent and the mask flag are read before removal because they choose the list to return
    // to, and removeFromParent() takes the node out of the place they describe. The reference must
    // be another node of that same list, or null.
    QVSceneNode* parent = node->getParent();
    const bool mask = node->isMask();
    node->removeFromParent();
    if (!parent) {
        if (before)
            scene.addRootNodeBefore(node, reference);
        else
            scene.addRootNodeAfter(node, reference);
    } else if (mask) {
        if (before)
            parent->addMaskBefore(node, reference);
        else
            parent->addMaskAfter(node, reference);
    } else {
        if (before)
            parent->addDescendantBefore(node, reference);
        else
            parent->addDescendantAfter(node, reference);
    }
}

/// Where a node goes: the reference and the side, or false when it stays.
bool nodeTarget(QVScene& scene, QVSceneNode* node, Move move, QVSceneNode*& reference, bool& before)
{
    // Works out the destination without changing anything, so the caller can record undo state
    // between the decision and the move. The two output arguments are meaningful just when the
    // result is true.
    QVSceneNodeList* list = holdingList(scene, node);
    if (!list)
        return false;
    const bool root = list == &scene.getRootNodes();
    switch (move) {
    case Move::forward:
    case Move::backward: {
        QVSceneNode* neighbour = neighbourOf(scene, *list, node, move == Move::forward);
        // A selected neighbour blocks the move, which keeps a selected block together once it
        // reaches an end. With [A, B, C] and A and B selected, forward leaves A for want of a
        // neighbour, then leaves B because A is selected; without this test B would jump over A.
        if (!neighbour || QVObject::isSelectedObject(neighbour))
            return false;
        reference = neighbour;
        before = move == Move::forward;
        return true;
    }
    case Move::toFront:
        if (root) {
            // Right after the first root node, the project node.
            reference = nullptr;
            before = false;
            return true;
        }
        // Already in front, so nothing is to be recorded or moved. This relies on the parent's
        // list holding the node and therefore not being empty.
        if (list->front() == node)
            return false;
        reference = nullptr;
        before = false;
        return true;
    case Move::toBack:
        if (root) {
            reference = nullptr;
            before = true;
            return true;
        }
        if (list->back() == node)
            return false;
        reference = nullptr;
        before = true;
        return true;
    }
    return false;
}

// Calls record() after every test that can refuse the move and before the first change to the
// list. The undo state therefore shows the old order, and a refused move opens no undo group.
bool moveBehavior(QVSceneNode* owner, QVBehavior* behavior, Move move, const std::function<void()>& record)
{
    QVBehaviorList& list = owner->getBehaviors();
    if (std::find(list.begin(), list.end(), behavior) == list.end())
        return false;
    switch (move) {
    case Move::forward: {
        QVBehavior* previous = neighbourIn(list, behavior, true);
        if (!previous || QVObject::isSelectedObject(previous))
            return false;
        record();
        owner->removeBehavior(behavior);
        owner->insertBehaviorBefore(behavior, previous);
        return true;
    }
    case Move::backward: {
        QVBehavior* next = neighbourIn(list, behavior, false);
        // Hidden behaviours act as a barrier: a behaviour does not step past one on its way back.
        if (!next || QVObject::isSelectedObject(next) || next->isHidden())
            return false;
        record();
        owner->removeBehavior(behavior);
        owner->insertBehaviorAfter(behavior, next);
        return true;
    }
    case Move::toFront:
        if (list.front() == behavior)
            return false;
        record();
        owner->removeBehavior(behavior);
        owner->insertBehaviorAfter(behavior, nullptr);
        return true;
    case Move::toBack: {
        QVBehavior* next = neighbourIn(list, behavior, false);
        if (!next || next->isHidden())
            return false;
        // Before the run of hidden behaviours that ends the list, if any.
        QVBehavior* firstHidden = nullptr;
        // With [A, B, h1, h2], where h1 and h2 are hidden, the walk from the end stops at B with
        // firstHidden at h1, and A goes before it: [B, A, h1, h2]. With no hidden tail firstHidden
        // stays null, which means the end. The walk cannot reach the moved behaviour, because its
        // next entry is known to be visible, so the reference is still in the list after the
        // removal.
        for (auto it = list.rbegin(); it != list.rend() && *it && (*it)->isHidden(); ++it)
            firstHidden = *it;
        record();
        owner->removeBehavior(behavior);
        owner->insertBehaviorBefore(behavior, firstHidden);
        return true;
    }
    }
    return false;
}

// Same contract as moveBehavior, but hidden entries play no part, so toBack goes to the very end.
// The switch just picks reference and side, and one shared tail does the recording and the move.
bool moveEffect(QVSceneNode* owner, QVEffect* effect, Move move, const std::function<void()>& record)
{
    QVEffectList& list = owner->getEffects();
    if (std::find(list.begin(), list.end(), effect) == list.end())
        return false;
    // A null reference left in place by toFront and toBack stands for the list's end, or for its
    // front when before is false.
    QVEffect* reference = nullptr;
    bool before = true;
    switch (move) {
    case Move::forward:
    case Move::backward: {
        QVEffect* neighbour = neighbourIn(list, effect, move == Move::forward);
        if (!neighbour || QVObject::isSelectedObject(neighbour))
            return false;
        reference = neighbour;
        before = move == Move::forward;
        break;
    }
    case Move::toFront:
        if (list.front() == effect)
            return false;
        before = false;
        break;
    case Move::toBack:
        if (list.back() == effect)
            return false;
        before = true;
        break;
    }
    record();
    owner->removeEffect(effect);
    if (before)
        owner->insertEffectBefore(effect, reference);
    else
        owner->insertEffectAfter(effect, reference);
    return true;
}

void reorderSelected(QVScene& scene, Move move, const char* actionKey)
{
    // The selection is copied as instance ids before anything moves, so the loop below does not
    // depend on selection iterators or object pointers staying valid while lists change. Each id
    // is looked up again when its turn comes.
    std::vector<std::uint32_t> ids;
    for (auto it = scene.begin_all_sel(); it != scene.end_all_sel(); ++it)
        if (QVObjectManipulator* object = *it)
            ids.push_back(object->getInstanceID());
    if (ids.empty())
        return;
    scene.abortRenders(true);
    // The object nearest the destination has to go first for one-step moves, and last for moves to
    // an end. Taking a selection listed as A, B from [A, B, C]: backward handles B first, giving
    // [A, C, B], then A, giving [C, A, B]. In the original order A would be blocked by the
    // selected B. For toFront, the last one inserted ends up in front, so reversing keeps A ahead
    // of B.
    if (move == Move::backward || move == Move::toFront)
        std::reverse(ids.begin(), ids.end());

    const KWString actionName = QVLocalizedString(actionKey);
    // The undo group opens with the first move, so that a command that moves
    // nothing leaves no undo step.
    bool groupOpen = false;
    auto openGroup = [&] {
        if (!groupOpen)
            scene.startCaptureModifiedChannels(actionName);
        groupOpen = true;
    };
    QVSceneNode* lastRecordedOwner = nullptr;
    bool moved = false;
    for (std::uint32_t id : ids) {
        QVObjectManipulator* object = scene.getObject(id);
        // An id that no longer resolves is skipped, and the project node is not reordered at all.
        if (!object || dynamic_cast<QVProjectNode*>(object))
            continue;
        if (auto* node = dynamic_cast<QVSceneNode*>(object)) {
            QVSceneNode* reference = nullptr;
            bool before = true;
            if (!nodeTarget(scene, node, move, reference, before))
                continue;
            openGroup();
            // Must come before placeNode, so that the undo record holds the node's old position.
            node->addToUndo(actionName, kQVUndoMove);
            placeNode(scene, node, reference, before);
            // A node move breaks the run, so the next behaviour or effect records its owner afresh
            // even if it is the same one. For a behaviour of X, then a node, then another
            // behaviour of X, X is recorded twice.
            lastRecordedOwner = nullptr;
            moved = true;
            continue;
        }
        QVSceneNode* owner = object->getSceneNode();
        if (!owner)
            continue;
        // One record of the owner's state for each run of moves inside it.
        auto record = [&] {
            openGroup();
            // Several behaviours or effects of one owner in a row share the record taken before
            // the first of them moved; a second would capture a half-changed order.
            if (owner != lastRecordedOwner)
                owner->addToUndo(actionName, kQVUndoState);
            lastRecordedOwner = owner;
        };
        if (auto* behavior = dynamic_cast<QVBehavior*>(object))
            moved = moveBehavior(owner, behavior, move, record) || moved;
        else if (auto* effect = dynamic_cast<QVEffect*>(object))
            moved = moveEffect(owner, effect, move, record) || moved;
    }
    // Closed just when openGroup ran, to keep start and end calls paired.
    if (groupOpen)
        scene.endCaptureModifiedChannels();
    if (moved)
        scene.postNotification(0x10);
}

/// Aligns or distributes the selected elements along axis.
void arrange(QVScene& scene, int axis, double fraction, bool distribute, const char* actionKey)
{
    scene.abortRenders(false);
    scene.startCaptureModifiedChannels(QVLocalizedString(actionKey));
    // The constructor is inside the try too, so a failure anywhere in the arrangement still closes
    // the undo group before the exception goes on. In that case the notification below is not
    // posted.
    try {
        QVSceneArrangement arrangement(&scene, axis, fraction);
        if (distribute)
            arrangement.distribute();
        else
            arrangement.align();
    } catch (...) {
        scene.endCaptureModifiedChannels();
        throw;
    }
    scene.endCaptureModifiedChannels();
    scene.postNotification(0x8);
}

} // namespace
} // namespace sceneArrange


void QVScene::bringForwardSelected() { sceneArrange::reorderSelected(*this, sceneArrange::Move::forward, "Undo Bring Forwards"); }
void QVScene::sendBackwardSelected() { sceneArrange::reorderSelected(*this, sceneArrange::Move::backward, "Undo Send Backwards"); }
void QVScene::bringToFrontSelected() { sceneArrange::reorderSelected(*this, sceneArrange::Move::toFront, "Undo Bring to Front"); }
void QVScene::sendToBackSelected() { sceneArrange::reorderSelected(*this, sceneArrange::Move::toBack, "Undo Send to Back"); }

// True as soon as one selected object is something other than the project node. It does not test
// whether a given move would change anything, so a node already at the front still passes.
bool QVScene::validateReorderSelected()
{
    for (auto it = begin_all_sel(); it != end_all_sel(); ++it)
        if (*it && !dynamic_cast<QVProjectNode*>(*it))
            return true;
    return false;
}

void QVScene::horizontalJustifyLeft() { sceneArrange::arrange(*this, 0, 0.0, false, "Undo Horizontal Justify Left"); }
void QVScene::horizontalJustifyCenter() { sceneArrange::arrange(*this, 0, 0.5, false, "Undo Horizontal Justify Center"); }
void QVScene::horizontalJustifyRight() { sceneArrange::arrange(*this, 0, 1.0, false, "Undo Horizontal Justify Right"); }
void QVScene::horizontalDistributeLefts() { sceneArrange::arrange(*this, 0, 0.0, true, "Undo Horizontal Distribute Lefts"); }
void QVScene::horizontalDistributeCenters() { sceneArrange::arrange(*this, 0, 0.5, true, "Undo Horizontal Distribute Centers"); }
void QVScene::horizontalDistributeRights() { sceneArrange::arrange(*this, 0, 1.0, true, "Undo Horizontal Distribute Rights"); }
// Axis 1 is vertical and runs upwards: 0.0 is the bottom and 1.0 the top.
void QVScene::verticalJustifyBottom() { sceneArrange::arrange(*this, 1, 0.0, false, "Undo Vertical Justify Bottom"); }
void QVScene::verticalJustifyCenter() { sceneArrange::arrange(*this, 1, 0.5, false, "Undo Vertical Justify Center"); }
void QVScene::verticalJustifyTop() { sceneArrange::arrange(*this, 1, 1.0, false, "Undo Vertical Justify Top"); }
void QVScene::verticalDistributeBottoms() { sceneArrange::arrange(*this, 1, 0.0, true, "Undo Vertical Distribute Bottoms"); }
void QVScene::verticalDistributeCenters() { sceneArrange::arrange(*this, 1, 0.5, true, "Undo Vertical Distribute Centers"); }
void QVScene::verticalDistributeTops() { sceneArrange::arrange(*this, 1, 1.0, true, "Undo Vertical Distribute Tops"); }
// Axis 2 is depth, with 0.0 at the far side and 1.0 at the near side.
void QVScene::depthJustifyFar() { sceneArrange::arrange(*this, 2, 0.0, false, "Undo Justify Depth Far"); }
void QVScene::depthJustifyCenter() { sceneArrange::arrange(*this, 2, 0.5, false, "Undo Justify Depth Center"); }
void QVScene::depthJustifyNear() { sceneArrange::arrange(*this, 2, 1.0, false, "Undo Justify Depth Near"); }
void QVScene::depthDistributeFars() { sceneArrange::arrange(*this, 2, 0.0, true, "Undo Distribute Depth Fars"); }
void QVScene::depthDistributeCenters() { sceneArrange::arrange(*this, 2, 0.5, true, "Undo Distribute Depth Centers"); }
void QVScene::depthDistributeNears() { sceneArrange::arrange(*this, 2, 1.0, true, "Undo Distribute Depth Nears"); }

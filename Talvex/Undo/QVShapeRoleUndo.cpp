/*
 * Puts a node back among a parent's masks or descendants from three noted values: parent ID, ID of
 * the preceding sibling, and role. The constructor notes them first; a swap that gets past its
 * checks notes them again just before it moves the node, which makes the next swap its reverse.
 * Objects are looked up by ID at each swap, so the record holds no pointer that could dangle.
 */
#include <Talvex/Undo/QVShapeRoleUndo.h>

#include <Talvex/Application/QVApplication.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/Document/QVDocument.h>

#include <algorithm>
#include <iterator>

namespace {

QVSceneNode* findNode(QVScene& scene, std::uint32_t id)
{
    return id ? dynamic_cast<QVSceneNode*>(scene.getObject(id)) : nullptr;
}

// The node before `node` in a list of the parent's, or null when it is the
// first or not in the list.
template <class Iterator>
QVSceneNode* before(Iterator first, Iterator last, const QVSceneNode* node)
{
    // In a list A, B, C the answer for B is A and for A null: the first position has no
    // predecessor, so std::prev must not be applied to it.
    const Iterator at = std::find(first, last, node);
    return at == last || at == first ? nullptr : *std::prev(at);
}

} // namespace

QVShapeRoleUndo::QVShapeRoleUndo(const KWString& name, QVSceneNode& node)
    : QVUndoAction(name, kQVUndoPlaceAndRole, node.getInstanceID())
{
    note(node);
}

QVShapeRoleUndo::~QVShapeRoleUndo() = default;

void QVShapeRoleUndo::note(QVSceneNode& node)
{
    QVSceneNode* parent = node.getParent();
    _parentID = parent ? parent->getInstanceID() : 0;
    _mask = node.isMask();
    QVSceneNode* previous = nullptr;
    if (parent)
        previous = _mask ? before(parent->masks_begin(), parent->masks_end(), &node)
                         : before(parent->begin_descendants(), parent->end_descendants(), &node);
    _previousID = previous ? previous->getInstanceID() : 0;
}

void QVShapeRoleUndo::Swap()
{
    QVUndoAction::Swap();
    QVDocument* document = theApp ? theApp->getCurrentDoc() : nullptr;
    QVScene* scene = document ? document->getScene() : nullptr;
    if (!scene)
        return;
    QVSceneNode* node = findNode(*scene, getObjectID());
    QVSceneNode* parent = findNode(*scene, _parentID);
    if (!node || !parent || node == parent)
        return;
    QVSceneNode* previous = findNode(*scene, _previousID);
    // note() overwrites the recorded place, so the role is copied out and parent and sibling are
    // looked up before it runs; it must also run before the node leaves its parent.
    const bool mask = _mask;
    note(*node);
    node->removeFromParent();
    if (mask) {
        parent->addMaskAfter(node, previous);
    } else {
        node->clearIsMask();
        parent->addDescendantAfter(node, previous);
    }
    node->dirty();
    parent->dirty();
    document->postNotification(0x30);
}

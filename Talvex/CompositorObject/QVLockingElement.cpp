/*
 * Gives a scene element its place in the locking scheme: the object ID serves as its lock
 * identity, while the scene supplies the group list and is handed to the dependency walk.
 */
#include <Talvex/CompositorObject/QVLockingElement.h>

#include <Talvex/CompositorObject/QVScene.h>

QVLockingElement::QVLockingElement(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVLocking(), QVElement(factory, name, objectID)
{
}

QVLockingElement::QVLockingElement(const QVLockingElement& other, std::uint32_t copyFlags)
    : QVLocking(other), QVElement(other, copyFlags)
{
}

QVLockingElement::~QVLockingElement() = default;

std::uint32_t QVLockingElement::getLockingID() const { return getObjectID(); }

QVLockingGroupList* QVLockingElement::getLockingGroups()
{
    QVScene* scene = getScene();
    return scene ? &scene->getLockingGroupList() : nullptr;
}

void QVLockingElement::getLockDependencies(QVLocking* source, Graph& graph, PathSet& path)
{
    getLockDependenciesForElement(getScene(), this, source, graph, path);
}

void QVLockingElement::willRemoveFromScene(QVScene* scene)
{
    // The element's own hook runs first, while its mutex is still in the locking group.
    QVElement::willRemoveFromScene(scene);
    getGroupMutex().removeFromLockingGroup();
}

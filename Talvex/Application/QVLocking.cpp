/*
 * Builds the graph of which lock holder reads which, by a depth-first walk over scene elements,
 * their behaviours, descendants and dependants. The walk is mutually recursive: the element walk
 * calls getLockDependencies on the holders it finds, and these get the same graph and path. The
 * graph grows over the whole walk, while the path has just the holders entered and not yet left,
 * which ends the recursion on cycles.
 */
#include <Talvex/Application/QVLocking.h>

#include <Talvex/Application/QVLockingScene.h>

#include <Talvex/Application/QVObjectManipulator.h>
#include <Talvex/CompositorObject/QVSceneNode.h>

#include <kernwell/KWDirectedGraph.h>

#include <vector>

QVLocking::QVLocking() : _groupMutex(this) {}

// The group mutex is bound to the new object; a member-wise copy would leave it with the source as
// its owner.
QVLocking::QVLocking(const QVLocking&) : _groupMutex(this) {}

QVLocking::~QVLocking() = default;

void QVLocking::acquireObjectLock() { _objectLock.lock(); }

void QVLocking::releaseObjectLock() { _objectLock.unlock(); }

void QVLocking::addLockDependency(Graph& graph, QVLocking* from, QVLocking* to)
{
    if (to == nullptr)
        return;
    graph.addEdge(from != nullptr ? from : to, to);
}

void QVLocking::getLockDependenciesForElement(QVLockingScene* scene, QVSceneNode* element, QVLocking* source,
                                              Graph& graph, PathSet& path)
{
    if (element == nullptr)
        return;

    QVLocking* const self = dynamic_cast<QVLocking*>(element);
    // An element without a lock is transparent: whatever lies behind it gets its edge from
    // `source`.
    QVLocking* current = source;
    if (self != nullptr) {
        // Returns before the edge is added, so a walk from A through B back to A records A → B but
        // not B → A. That edge comes from a walk that starts at B.
        if (path.count(self) != 0)
            return;
        addLockDependency(graph, source, self);
        path.insert(self);
        current = self;
    }

    if (scene != nullptr) {
        std::vector<QVObjectManipulator*> behaviors;
        for (QVSceneNode* node = element; node != nullptr; node = scene->getParentNode(node)) {
            // getBehaviors appends, so without this each ancestor would walk the behaviours of the
            // nodes below it again.
            behaviors.clear();
            scene->getBehaviors(node, behaviors);
            for (QVObjectManipulator* behavior : behaviors) {
                QVLocking* holder = dynamic_cast<QVLocking*>(behavior);
                if (holder != nullptr && path.count(holder) == 0)
                    holder->getLockDependencies(current, graph, path);
            }
        }

        // Children are reached from this walk's own source, not from the
        // element: a group does not depend on its children for locking.
        std::vector<QVSceneNode*> descendants;
        scene->getDescendantElements(element, descendants);
        for (QVSceneNode* descendant : descendants)
            getLockDependenciesForElement(scene, descendant, source, graph, path);
    }

    addLockDependenciesForDependents(current, scene, graph, path);

    // Off the path again, so another path may reach this holder and add its
    // own edge.
    if (self != nullptr)
        path.erase(self);
}

void QVLocking::addLockDependenciesForDependents(QVLocking* holder, QVLockingScene* scene, Graph& graph,
                                                 PathSet& path)
{
    if (holder == nullptr || scene == nullptr)
        return;
    // A holder that is no QVFactoryBase has no instance ID to look dependants up by, so it adds
    // nothing.
    const QVFactoryBase* object = dynamic_cast<const QVFactoryBase*>(holder);
    if (object == nullptr)
        return;
    std::vector<QVObjectManipulator*> dependants;
    scene->getDependants(object->getInstanceID(), dependants);
    for (QVObjectManipulator* dependant : dependants) {
        if (QVLocking* dependantHolder = dynamic_cast<QVLocking*>(dependant))
            dependantHolder->getLockDependencies(holder, graph, path);
    }
}

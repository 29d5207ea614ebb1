/*
 * Owns the locking groups and forms them from the dependency graph. Holders that depend on each
 * other in a circle share a strongly connected component and so are locked together: A → B, B → A
 * and C → A give the groups {A, B} and {C}.
 */
#include <Talvex/Application/QVLockingScene.h>

#include <Talvex/Application/QVLockingGroup.h>

#include <kernwell/KWDirectedGraph.h>

#include <set>

QVLockingScene::QVLockingScene() = default;

QVLockingScene::~QVLockingScene()
{
    // The implementing scene is gone by now, so members cannot be looked up
    // for detaching; only the groups themselves are freed.
    for (QVLockingGroup*& group : _lockingGroups) {
        group->detachFromScene();
        delete group;
        group = nullptr;
    }
}

void QVLockingScene::clearLockingGroups()
{
    QVLockingGroupList groups(std::move(_lockingGroups));
    for (QVLockingGroup* group : groups)
        delete group;
}

void QVLockingScene::rebuildLockingGroups(const std::vector<QVLocking*>& holders)
{
    // Comes first because the old groups' destructors look their members up in the scene and reset
    // them.
    clearLockingGroups();

    QVLocking::Graph graph;
    for (QVLocking* holder : holders) {
        if (holder == nullptr)
            continue;
        holder->getGroupMutex().reset();
        // The path is new for each holder but the graph is shared, since the edges that close a
        // cycle may come from walks with different starting holders.
        QVLocking::PathSet path;
        holder->getLockDependencies(nullptr, graph, path);
    }

    graph.findStronglyConnectedComponents();
    const auto& components = graph.getComponents();
    QVLockingGroupList groups(0, static_cast<int>(components.size()));
    for (const auto& component : components) {
        std::set<std::uint32_t> members;
        for (QVLocking* holder : component)
            members.insert(holder->getLockingID());
        const int index = groups.count();
        groups.resize(index + 1, groups.capacity());
        groups[index] = new QVLockingGroup(std::move(members), this);
    }
    _lockingGroups = std::move(groups);
}

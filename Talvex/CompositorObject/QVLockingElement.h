#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/Application/QVLocking.h>
#include <Talvex/CompositorObject/QVElement.h>

#include <cstdint>

/// An element that holds a lock of its own (the base of shapes and of the
/// text layer): locked together with the lock holders it depends on, in the
/// locking group its scene forms.
class QV_EXPORT QVLockingElement : public QVLocking, public QVElement {
public:
    QVLockingElement(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    QVLockingElement(const QVLockingElement& other, std::uint32_t copyFlags);
    ~QVLockingElement() override;

    /// The element's object ID.
    std::uint32_t getLockingID() const override;
    /// The scene's locking groups, null without a scene.
    QVLockingGroupList* getLockingGroups() override;
    /// The edges from this element to every lock holder it depends on.
    void getLockDependencies(QVLocking* source, Graph& graph, PathSet& path) override;
    /// The element's own hook, then the element leaves its locking group.
    void willRemoveFromScene(QVScene* scene) override;
};

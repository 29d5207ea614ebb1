#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/Channels/QVChanObjectManipRef.h>

#include <cstdint>

/// An object reference restricted to scene nodes.
class QV_EXPORT QVChanSceneNodeRef : public QVChanObjectManipRef {
public:
    /// No parent folder, flags 0.
    QVChanSceneNodeRef(QVFactory* factory, const KWString& name, std::uint32_t id);
    /// A copy of `other`, appended to `parent` unless it is null.
    QVChanSceneNodeRef(const QVChanSceneNodeRef& other, QVChannelFolder* parent);
    ~QVChanSceneNodeRef() override;

    /// A copy of the same class without parent folder.
    QVChannelBase* clone() const override;

    /// The general test, then: the target's node (the object itself, or the
    /// node carrying it) is not the node the channel belongs to, and, in a
    /// scene and unless cycles are allowed, the target does not already
    /// depend on that node (the new reference would close a cycle).
    bool canReferenceObject(const QVObjectManipulator* object) const override;

    bool getAllowsCyclicDependencies() const { return _allowsCyclicDependencies; }
    void setAllowsCyclicDependencies(bool allows) { _allowsCyclicDependencies = allows; }

private:
    bool _allowsCyclicDependencies = false;
};

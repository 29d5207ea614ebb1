#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/CompositorObject/QVSceneNode.h>

/// A rig: the node that holds widgets driving many channels at once.
class QV_EXPORT QVRig : public QVSceneNode {
public:
    QVRig(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    QVRig(const QVRig& source, std::uint32_t copyFlags);
    ~QVRig() override;
};

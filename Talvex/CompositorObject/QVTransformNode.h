#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/CompositorObject/QVSceneNode.h>

/// A scene node placed in space (cameras, lights, elements).
class QV_EXPORT QVTransformNode : public QVSceneNode {
public:
    QVTransformNode(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    QVTransformNode(const QVTransformNode& source, std::uint32_t copyFlags);
    ~QVTransformNode() override;
};

#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/CompositorObject/QVSceneNode.h>

/// The node that stands for the project itself in the layer list.
class QV_EXPORT QVProjectNode : public QVSceneNode {
public:
    QVProjectNode(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    QVProjectNode(QVProjectNode& source, std::uint32_t copyFlags);
    ~QVProjectNode() override;
};

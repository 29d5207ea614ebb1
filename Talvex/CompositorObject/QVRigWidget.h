#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/CompositorObject/QVSceneNode.h>

/// A control of a rig (slider, switch, point).
class QV_EXPORT QVRigWidget : public QVSceneNode {
public:
    QVRigWidget(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    QVRigWidget(const QVRigWidget& source, std::uint32_t copyFlags);
    ~QVRigWidget() override;
};

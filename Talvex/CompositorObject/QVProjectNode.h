#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/CompositorObject/QVSceneNode.h>

class QVRigWidgetAspectRatio;

/// The node that stands for the project itself in the layer list.
class QV_EXPORT QVProjectNode : public QVSceneNode {
public:
    QVProjectNode(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    QVProjectNode(QVProjectNode& source, std::uint32_t copyFlags);
    ~QVProjectNode() override;

    /// A new project node: through the registered project-node factory when
    /// there is one, else built directly.
    static QVProjectNode* create(const KWString& name, std::uint32_t objectID);
    /// The project's aspect-ratio rig widget, or null.
    QVRigWidgetAspectRatio* getAspectRatioWidget() const { return _aspectRatioWidget; }
    void setAspectRatioWidget(QVRigWidgetAspectRatio* widget) { _aspectRatioWidget = widget; }

private:
    QVRigWidgetAspectRatio* _aspectRatioWidget = nullptr;
};

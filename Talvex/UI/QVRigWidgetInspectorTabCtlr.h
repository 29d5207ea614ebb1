#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/UI/QVAutoInspectorController.h>

#include <vector>

/// A rig widget's object tab: the widget's own inspector (a folder headed
/// by its name). It shows exactly one widget; any other list is refused.
class QV_EXPORT QVRigWidgetInspectorTabCtlr : public QVAutoObjectTabController {
public:
    bool buildUIWithSceneNodes(const std::vector<QVSceneNode*>& nodes, YNBuildContext* context) override;

protected:
    using QVAutoObjectTabController::QVAutoObjectTabController;
    friend class QVAutoInspectorController;
};

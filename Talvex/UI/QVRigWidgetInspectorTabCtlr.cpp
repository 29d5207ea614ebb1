/*
 * Builds the object tab for a selection of exactly one rig widget by adding that widget's
 * inspector controller; any other list gets false and no controller.
 */
#include <Talvex/UI/QVRigWidgetInspectorTabCtlr.h>

#include <Talvex/CompositorObject/QVRigWidget.h>
#include <Talvex/UI/QVRigWidgetInspectorCtlr.h>

bool QVRigWidgetInspectorTabCtlr::buildUIWithSceneNodes(const std::vector<QVSceneNode*>& nodes,
                                                        YNBuildContext* context)
{
    if (nodes.size() != 1)
        return false;
    auto* widget = dynamic_cast<QVRigWidget*>(nodes.front());
    if (!widget)
        return false;
    addController(std::make_unique<QVRigWidgetInspectorCtlr>(widget, false, context), true);
    return true;
}

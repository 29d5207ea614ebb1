/*
 * Puts a value control into the HUD for the selection: if the first object is a rig widget its HUD
 * form is added to the root, otherwise nothing is.
 */
#include <Talvex/UI/QVRigWidgetHUDCtlr.h>

#include <Talvex/CompositorObject/QVRigWidget.h>
#include <Talvex/UI/QVRigWidgetInspectorCtlr.h>

#include <paneline/QVViewCtlrRoot.h>

void QVRigWidgetHUDCtlr::buildUIWithObjectList(const std::vector<QVObjectManipulator*>& objects, QVViewCtlrRoot& root,
                                               YNBuildContext& context)
{
    if (objects.empty())
        return;
    if (auto* widget = dynamic_cast<QVRigWidget*>(objects.front()))
        root.addController(QVRigWidgetInspectorCtlr::initHUDWithWidget(widget, &context), true);
}

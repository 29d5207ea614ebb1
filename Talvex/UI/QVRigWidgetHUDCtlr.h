/*
 * Declares a HUD controller without state of its own: the base's constructors are inherited, and
 * the build method gets the objects, root and context as arguments.
 */
#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/UI/QVHUDController.h>

#include <vector>

/// The HUD of one rig widget: its value control.
class QV_EXPORT QVRigWidgetHUDCtlr : public QVAutoHUDController {
public:
    using QVAutoHUDController::QVAutoHUDController;
    const char* moduleClassName() const override { return "QVRigWidgetHUDCtlr"; }
    void buildUIWithObjectList(const std::vector<QVObjectManipulator*>& objects, QVViewCtlrRoot& root,
                               YNBuildContext& context) override;
};

#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/UI/QVHUDController.h>

#include <cstdint>
#include <vector>

class QVRig;

/// The HUD of a rig: one value control per widget, in the rig's order,
/// built again whenever widgets come or go or edit mode ends (0x80000).
class QV_EXPORT QVRigHUDCtlr : public QVAutoHUDController {
public:
    using QVAutoHUDController::QVAutoHUDController;
    const char* moduleClassName() const override { return "QVRigHUDCtlr"; }
    void buildUIWithObjectList(const std::vector<QVObjectManipulator*>& objects, QVViewCtlrRoot& root,
                               YNBuildContext& context) override;
    void notify(std::uint32_t flags) override;
    QVRig* rig() const { return _pRig; }

private:
    void appendWidgetRows(QVViewCtlrRoot& root);

    QVRig* _pRig = nullptr;
    /// The HUD's build context (kept by the base for the HUD's life).
    YNBuildContext* _pContext = nullptr;
};

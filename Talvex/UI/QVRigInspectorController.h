#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/UI/QVAutoInspectorController.h>
#include <Talvex/UI/QVRigWidgetInspectorCtlr.h>

#include <paneline/QVViewControllerGroup.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QVRig;
class QVRigWidget;
class WGButton;

/// The row of a rig's page that makes new widgets: three buttons (slider,
/// pop-up, checkbox) from the nib "QVCreateWidgetCtlr"; each adds an empty
/// widget of its kind to the rig in one "Undo Add Widget to Rig" step.
class QV_EXPORT QVCreateWidgetCtlr : public QVViewController {
public:
    QVCreateWidgetCtlr(QVRig* rig, YNBuildContext* context);
    ~QVCreateWidgetCtlr() override;
    bool isKindOfClass(const std::string& name) const override;
    QVRig* rig() const { return _pRig; }
    void update() override {}
    void enable() override;
    void disable() override;
    void resizeColumnsLabelWidth(double labelWidth, double paramWidth) override;
    void createSliderWidget();
    void createPopUpWidget();
    void createCheckboxWidget();
    /// Adds a widget of `kind` (checkbox 1, pop-up 2, slider 3) to the rig.
    QVRigWidget* createWidget(std::uint32_t kind);

    std::shared_ptr<WGButton> _pCreateSliderButton;
    std::shared_ptr<WGButton> _pCreatePopUpButton;
    std::shared_ptr<WGButton> _pCreateCheckboxButton;

private:
    QVRig* _pRig;
};

/// A rig's object tab: the rig's object folder, the row that creates
/// widgets, then one nested page per widget in the rig's order. Only the
/// first selected node counts, and only when it is a rig.
class QV_EXPORT QVRigInspectorController : public QVAutoObjectTabController {
public:
    ~QVRigInspectorController() override;
    bool buildUIWithSceneNodes(const std::vector<QVSceneNode*>& nodes, YNBuildContext* context) override;
    using QVAutoObjectTabController::buildUI;
    /// The create-widget row and one nested page per widget.
    void buildUI(YNBuildContext* context);
    QVRig* rig() const { return _pRig; }
    QVCreateWidgetCtlr* createWidgetController() const { return _pCreateWidgetCtlr; }

protected:
    using QVAutoObjectTabController::QVAutoObjectTabController;
    friend class QVAutoInspectorController;

private:
    QVRig* _pRig = nullptr;
    QVCreateWidgetCtlr* _pCreateWidgetCtlr = nullptr;
    std::vector<QVViewController*> _widgetControllers;
};

#pragma once

#include <Talvex/Viewer/Tools/QVTool.h>

/// The select and transform tool, the canvas's default. So far it selects:
/// a press finds the node under the pointer (selected drop zones, selected
/// nodes, unselected drop zones, unselected nodes), replaces the selection
/// with it (Shift adds or removes it), and a press on nothing clears the
/// selection. Moving the selection belongs to the transform controls; the
/// nudges move nothing and answer NO.
class QV_EXPORT QVEditTool : public QVTool {
public:
    using QVTool::QVTool;
    ~QVEditTool() override;

    KWUUID getClassID() const override;
    std::string getName() const override;
    std::string getTooltip() const override;
    /// Presses on a control go to the control; the selection shows its controls.
    bool handlesMousingInOnScreenControls() override { return true; }
    bool displayDefaultOnScreenControls() override { return true; }
    void mouseDown(const ui::Event& e) override;

    bool nudgeUp(bool big = false);
    bool nudgeDown(bool big = false);
    bool nudgeLeft(bool big = false);
    bool nudgeRight(bool big = false);
};

#pragma once

#include <Talvex/Viewer/Tools/QVSplineTool.h>
#include <widgetry/WGCursor.h>

/// Draws a mask point by point onto the selected element: drawn as a
/// hidden shape of the scene, always closed, and on completion copied onto
/// the element as its first mask, fitted into its plane and time range, as
/// one undo step.
class QV_EXPORT QVMaskTool : public QVSplineTool {
public:
    /// The curve type of the mask tool freed last (Bézier at first).
    static std::uint32_t lastMaskInterpolation;

    QVMaskTool(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object, QVChannelBase* channel);
    ~QVMaskTool() override;

    KWUUID getClassID() const override;
    std::string getName() const override;
    std::string getTooltip() const override;
    std::string getDefaultCursor() override;
    void mouseDown(const ui::Event& e) override;
    /// The spline tool's hover, then over the selected element: part 0 (the
    /// control's cursor cleared) where the pointer meets the element, part 8
    /// ("JXCursorPenMaskX") where it does not.
    void mouseMoved(const ui::Event& e) override;
    /// The copy goes onto the selected element. When the element went away
    /// while the mask was drawn, the drawn shape stays in the scene as an
    /// ordinary shape with its one undo step.
    void addToScene(QVScene* scene) override;
    /// The drawing, then the element the mask goes onto outlined in white.
    void draw() override;
    /// As the spline tool's keys, except that without a mask being drawn no
    /// key is taken (Escape stays with the canvas), Escape on a finished
    /// mask does nothing, and a mask thrown away or placed tells the host
    /// that the scene changed.
    bool keyDownOSC(const ui::Event& e) override;
    /// Return, Escape and "c" end their change; other keys go to the control.
    bool keyUpOSC(const ui::Event& e) override;
};

#pragma once

#include <Talvex/Viewer/Tools/QVRectTool.h>

/// Draws a rectangle mask on the selected element, rounded by the mask
/// roundness preference; the edit tool with the rectangle control takes over.
class QV_EXPORT QVMaskRectTool : public QVRectTool {
public:
    QVMaskRectTool(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object, QVChannelBase* channel);
    ~QVMaskRectTool() override;

    KWUUID getClassID() const override;
    std::string getName() const override;
    std::string getTooltip() const override;
    double getDefaultRoundness() const override;
    void mouseDown(const ui::Event& e) override;
    void mouseDragged(const ui::Event& e) override;
    void mouseUp(const ui::Event& e) override;
    void addToScene(QVScene* scene) override { addMaskToScene(scene); }
    std::string getCursorWithEvent(const ui::Event& e) override;
};

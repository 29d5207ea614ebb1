#pragma once

#include <Talvex/Viewer/Tools/QVCircleTool.h>

/// Draws an ellipse mask on the selected element; the edit tool with the
/// superellipse control takes over.
class QV_EXPORT QVMaskCircleTool : public QVCircleTool {
public:
    QVMaskCircleTool(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object, QVChannelBase* channel);
    ~QVMaskCircleTool() override;

    KWUUID getClassID() const override;
    std::string getName() const override;
    std::string getTooltip() const override;
    void mouseDown(const ui::Event& e) override;
    void mouseDragged(const ui::Event& e) override;
    void mouseUp(const ui::Event& e) override;
    void addToScene(QVScene* scene) override { addMaskToScene(scene); }
    std::string getCursorWithEvent(const ui::Event& e) override;
    /// The ellipse band, then the current element's outline in white.
    void draw() override;
};

#pragma once

#include <Talvex/Viewer/Tools/QVFreeHandSplineTool.h>

/// Draws a mask on the selected element with a free-hand stroke: recorded
/// as the free-hand tool records, previewed by the tool (not in the scene),
/// always closed, smoothed and fitted, and on release put on the element as
/// its first mask with one undo step; the edit tool takes over.
class QV_EXPORT QVFreeHandMaskTool : public QVFreeHandSplineTool {
public:
    QVFreeHandMaskTool(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object,
                       QVChannelBase* channel);
    ~QVFreeHandMaskTool() override;

    KWUUID getClassID() const override;
    std::string getName() const override;
    std::string getTooltip() const override;
    /// The close cursor once more than 20 points are recorded and the
    /// pointer is back within 5 view units of the start.
    std::string getCursorWithEvent(const ui::Event& e) override;
    void mouseDown(const ui::Event& e) override;
    /// The free-hand drag, then the cursor for the point while the mask is
    /// drawn (the close cursor near the start).
    void mouseDragged(const ui::Event& e) override;
    void mouseUp(const ui::Event& e) override;
    /// The stroke, then the element the mask goes onto outlined in white.
    void draw() override;
    void addToScene(QVScene* scene) override;
    bool shouldDrawStrokeWidthOSC() override { return false; }

protected:
    bool beginStroke(const ui::Event& e) override;

private:
    KWVector2<double> _mouseOrigin;
    /// The mask while it is in no scene.
    std::unique_ptr<QVRotoshape> _drawn;
};

#pragma once

#include <Talvex/Viewer/Tools/QVSuperEllipseTool.h>

/// Draws an ellipse shape of curvature 1 (a circle with Shift).
class QV_EXPORT QVCircleTool : public QVSuperEllipseTool {
public:
    QVCircleTool(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object, QVChannelBase* channel);
    ~QVCircleTool() override;

    KWUUID getClassID() const override;
    std::string getName() const override;
    std::string getTooltip() const override;
    double getDefaultCurvature() const override { return 1.0; }
};

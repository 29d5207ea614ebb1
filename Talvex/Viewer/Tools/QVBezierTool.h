/*
 * Adds to QVSplineTool a constructor and the answers for class ID, name and tooltip; no mouse or
 * key handling is overridden.
 */
#pragma once

#include <Talvex/Viewer/Tools/QVSplineTool.h>

/// The spline tool drawing a Bézier path.
class QV_EXPORT QVBezierTool : public QVSplineTool {
public:
    QVBezierTool(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object, QVChannelBase* channel);
    ~QVBezierTool() override;

    KWUUID getClassID() const override;
    std::string getName() const override;
    std::string getTooltip() const override;
};

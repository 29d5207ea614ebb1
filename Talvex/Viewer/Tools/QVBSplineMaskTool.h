/*
 * Adds to QVMaskTool a constructor and the answers for class ID, name and tooltip; no mouse or key
 * handling is overridden.
 */
#pragma once

#include <Talvex/Viewer/Tools/QVMaskTool.h>

/// The mask tool drawing a B-spline mask.
class QV_EXPORT QVBSplineMaskTool : public QVMaskTool {
public:
    QVBSplineMaskTool(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object, QVChannelBase* channel);
    ~QVBSplineMaskTool() override;

    KWUUID getClassID() const override;
    std::string getName() const override;
    std::string getTooltip() const override;
};

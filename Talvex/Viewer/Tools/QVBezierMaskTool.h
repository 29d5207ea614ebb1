/*
 * Adds to QVMaskTool a constructor and the answers for class ID, name and tooltip; no mouse or key
 * handling is overridden.
 */
#pragma once

#include <Talvex/Viewer/Tools/QVMaskTool.h>

/// The mask tool drawing a Bézier mask.
class QV_EXPORT QVBezierMaskTool : public QVMaskTool {
public:
    QVBezierMaskTool(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object, QVChannelBase* channel);
    ~QVBezierMaskTool() override;

    KWUUID getClassID() const override;
    std::string getName() const override;
    std::string getTooltip() const override;
};

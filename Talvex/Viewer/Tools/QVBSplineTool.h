/*
 * Adds to QVSplineTool a constructor and the answers for class ID, name and tooltip; no mouse or
 * key handling is overridden.
 */
#pragma once

#include <Talvex/Viewer/Tools/QVSplineTool.h>

/// The spline tool drawing a B-spline path.
class QV_EXPORT QVBSplineTool : public QVSplineTool {
public:
    QVBSplineTool(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object, QVChannelBase* channel);
    ~QVBSplineTool() override;

    KWUUID getClassID() const override;
    std::string getName() const override;
    std::string getTooltip() const override;
};

/*
 * Declares the range controller whose isMinCtlr() is true, which makes the slider's maximum its
 * partner channel.
 */
#pragma once

#include <Talvex/UI/QVRigSliderRangeCtlr.h>

/// The rig slider's minimum row.
class QV_EXPORT QVRigSliderMinCtlr : public QVRigSliderRangeCtlr {
public:
    QVRigSliderMinCtlr(QVChannelBase* channel, YNBuildContext* context);
    bool isKindOfClass(const std::string& name) const override;
    bool isMinCtlr() const override { return true; }
};

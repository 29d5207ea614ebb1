/*
 * Declares the range controller whose isMinCtlr() is false, which makes the slider's minimum its
 * partner channel.
 */
#pragma once

#include <Talvex/UI/QVRigSliderRangeCtlr.h>

/// The rig slider's maximum row.
class QV_EXPORT QVRigSliderMaxCtlr : public QVRigSliderRangeCtlr {
public:
    QVRigSliderMaxCtlr(QVChannelBase* channel, YNBuildContext* context);
    bool isKindOfClass(const std::string& name) const override;
    bool isMinCtlr() const override { return false; }
};

#pragma once

#include <handlewick/HKMotionPath.h>

/// A motion path drawn through samples the subclass makes itself (a path
/// along a glyph's outline, a tracked point's track): getCustomSamples in
/// place of the behaviour's shape.
class HK_EXPORT HKCustomMotionPath : public HKMotionPath {
public:
    HKCustomMotionPath(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object, QVChannelBase* channel);
    ~HKCustomMotionPath() override;

    /// The samples; answers whether they close. None in the base.
    virtual bool getCustomSamples(std::vector<KWVector3<double>>& samples);
    bool buildPathSamples(std::vector<KWVector3<double>>& samples) override;
};

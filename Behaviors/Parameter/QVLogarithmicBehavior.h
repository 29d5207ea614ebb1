#pragma once

#include "QVRampBehavior.h"

/// A Ramp whose amount moves from Start Value to End Value along a logarithmic curve: steep at first, slow at the end. Curvature is hidden and unused; the offsets
/// become times as the frame duration × the number of frames. It evaluates
/// through QVLogarithmicCurveNode.
class BH_EXPORT QVLogarithmicBehavior : public QVRampBehavior {
public:
    QVLogarithmicBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    QVLogarithmicBehavior(const QVLogarithmicBehavior& source, std::uint32_t copyFlags);
    ~QVLogarithmicBehavior() override;

    /// Conforms to the channel and makes a QVLogarithmicCurveNode.
    QVBehaviorCurveNode* createCurveNode(QVChannel* channel) override;
    /// The value for `value` at the target's local time t.
    double curveValue(const CMTime& t, double value) const;
};

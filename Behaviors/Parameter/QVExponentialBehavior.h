#pragma once

#include "QVRampBehavior.h"

/// A Ramp whose amount moves from Start Value to End Value along an exponential curve: slow at first, steep at the end (mirrored
/// for a falling ramp). Curvature is hidden and unused; the offsets
/// become times as the frame duration × the number of frames. It evaluates
/// through QVExponentialCurveNode.
class BH_EXPORT QVExponentialBehavior : public QVRampBehavior {
public:
    QVExponentialBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    QVExponentialBehavior(const QVExponentialBehavior& source, std::uint32_t copyFlags);
    ~QVExponentialBehavior() override;

    /// Conforms to the channel and makes a QVExponentialCurveNode.
    QVBehaviorCurveNode* createCurveNode(QVChannel* channel) override;
    /// The value for `value` at the target's local time t.
    double curveValue(const CMTime& t, double value) const;
};

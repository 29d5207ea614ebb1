#pragma once

#include <Behaviors/BehaviorsExport.h>

#include <Talvex/Behaviors/QVRetimingBehavior.h>

#include <chronalg/Chronalg.h>

class QVChannelDouble;

/// Holds one frame, at an offset from its first frame, over its span.
/// Frames are local frames of the object's retime frame; o and e are the
/// behaviour's first and last frame.
class BH_EXPORT QVHoldFrameBehavior : public QVRetimingBehavior {
public:
    static constexpr std::uint32_t kHoldOffsetID = 200;

    QVHoldFrameBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    QVHoldFrameBehavior(const QVHoldFrameBehavior& source, std::uint32_t copyFlags);
    ~QVHoldFrameBehavior() override;

    /// From another behaviour of this class.
    QVHoldFrameBehavior& operator=(const QVBehavior& other) override;
    /// True: a Hold Frame dropped onto an object starts at the current time.
    bool defaultDropAtSpecifiedTime() override;
    /// The incoming value (as the base).
    double solveNode(unsigned index, const CMTime& t, double evalArg, double value) override;
    void solveNode(unsigned index, QVCurveNodeParam& param) override;
    void getNeededRange(unsigned index, QVCurveNodeParam* param) override;
    CMTime getNeededTime(const CMTime& t) override;
    bool isPointToPoint() override;
    /// True.
    bool isRemappingTime() override;
    void getOutputValues(const Chronalg::IntervalSet<double>& in, Chronalg::IntervalSet<double>& out) override;
    using QVRetimingBehavior::solveNode;

    double getOffsetValue() const;
    QVChannelDouble* getHoldOffsetChannel() const { return _holdOffset; }

private:
    void bindChannels();
    bool clippedFrames(double& o, double& e) const;

    QVChannelDouble* _holdOffset = nullptr;
};

#pragma once

#include <Behaviors/BehaviorsExport.h>

#include <Talvex/Behaviors/QVRetimingBehavior.h>

#include <chronalg/Chronalg.h>

class QVChannelDouble;

/// Plays the first loop-duration frames of its span backwards, over and over.
/// Frames are local frames of the object's retime frame; o and e are the
/// behaviour's first and last frame.
class BH_EXPORT QVReverseLoopRetimeBehavior : public QVRetimingBehavior {
public:
    static constexpr std::uint32_t kLoopDurationID = 200;

    QVReverseLoopRetimeBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    QVReverseLoopRetimeBehavior(const QVReverseLoopRetimeBehavior& source, std::uint32_t copyFlags);
    ~QVReverseLoopRetimeBehavior() override;

    /// From another behaviour of this class.
    QVReverseLoopRetimeBehavior& operator=(const QVBehavior& other) override;
    void solveNode(unsigned index, QVCurveNodeParam& param) override;
    void getNeededRange(unsigned index, QVCurveNodeParam* param) override;
    CMTime getNeededTime(const CMTime& t) override;
    bool isPointToPoint() override;
    /// True.
    bool isRemappingTime() override;
    void getOutputValues(const Chronalg::IntervalSet<double>& in, Chronalg::IntervalSet<double>& out) override;
    using QVRetimingBehavior::solveNode;

    double getLoopDurationValue() const;
    QVChannelDouble* getLoopDurationChannel() const { return _duration; }

private:
    void bindChannels();

    QVChannelDouble* _duration = nullptr;
};

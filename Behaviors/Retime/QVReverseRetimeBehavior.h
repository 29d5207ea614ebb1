#pragma once

#include <Behaviors/BehaviorsExport.h>

#include <Talvex/Behaviors/QVRetimingBehavior.h>

#include <chronalg/Chronalg.h>

/// Plays its span backwards.
/// Frames are local frames of the object's retime frame; o and e are the
/// behaviour's first and last frame.
class BH_EXPORT QVReverseRetimeBehavior : public QVRetimingBehavior {
public:
    QVReverseRetimeBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    QVReverseRetimeBehavior(const QVReverseRetimeBehavior& source, std::uint32_t copyFlags);
    ~QVReverseRetimeBehavior() override;

    /// From another behaviour of this class.
    QVReverseRetimeBehavior& operator=(const QVBehavior& other) override;
    void solveNode(unsigned index, QVCurveNodeParam& param) override;
    void getNeededRange(unsigned index, QVCurveNodeParam* param) override;
    CMTime getNeededTime(const CMTime& t) override;
    bool isPointToPoint() override;
    /// True.
    bool isRemappingTime() override;
    void getOutputValues(const Chronalg::IntervalSet<double>& in, Chronalg::IntervalSet<double>& out) override;
    using QVRetimingBehavior::solveNode;

private:
    void bindChannels();
};

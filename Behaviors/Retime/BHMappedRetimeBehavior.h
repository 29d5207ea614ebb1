#pragma once

// A retime behaviour is one mapping from the object's local frames to the
// media frames it shows. This template gives a behaviour the sample
// operations of the retime frame through that mapping, so a behaviour class
// says only how its mapping is made:
//
//     class QVLoopRetimeBehavior : public BHMappedRetimeBehavior<QVLoopRetimeBehavior> {
//         friend BHMappedRetimeBehavior;
//         template <class Use> auto withMapping(Use&& use);
//     };
//
// withMapping makes the mapping from the behaviour's settings (under its
// lock and after a rebuild where it keeps a functor) and answers what `use`
// answers for it. A behaviour that is switched off maps nothing: its range
// stays in place and its time is the asked one.

#include <Behaviors/BehaviorsExport.h>
#include <Behaviors/Retime/BHRetimeSupport.h>

#include <Talvex/Behaviors/QVRetimingBehavior.h>

#include <cmtime/CMTime.h>
#include <paramlink/QVCurveNodeParam.h>

template <class Behavior> class BH_EXPORT BHMappedRetimeBehavior : public QVRetimingBehavior {
public:
    using QVRetimingBehavior::QVRetimingBehavior;
    using QVRetimingBehavior::solveNode;

    void solveNode(unsigned, QVCurveNodeParam& param) override
    {
        const bool enabled = isRetimeEnabled();
        self().withMapping([&](auto&& f) { BHRetime::solve(*this, param, enabled, f); });
    }
    void getNeededRange(unsigned, QVCurveNodeParam* param) override
    {
        if (!isRetimeEnabled())
            return QVSingleChanBehaviorIF::setInPlaceRange(param);
        self().withMapping([&](auto&& f) { BHRetime::neededRange(*this, param, f); });
    }
    CMTime getNeededTime(const CMTime& t) override
    {
        if (!isRetimeEnabled())
            return t;
        return self().withMapping([&](auto&& f) { return BHRetime::neededTime(*this, t, f); });
    }
    /// True: each output sample is one input sample.
    bool isPointToPoint() override { return true; }
    /// True.
    bool isRemappingTime() override { return true; }

private:
    Behavior& self() { return static_cast<Behavior&>(*this); }
};

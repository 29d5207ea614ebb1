#pragma once

#include <Behaviors/BehaviorsExport.h>

#include <Behaviors/Retime/BHMappedRetimeBehavior.h>

#include <chronalg/Chronalg.h>

class QVChannelDouble;

/// Plays the first loop-duration frames of its span over and over.
/// Frames are local frames of the object's retime frame; o and e are the
/// behaviour's first and last frame.
class BH_EXPORT QVLoopRetimeBehavior : public BHMappedRetimeBehavior<QVLoopRetimeBehavior> {
public:
    static constexpr std::uint32_t kLoopDurationID = 200;

    QVLoopRetimeBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    QVLoopRetimeBehavior(const QVLoopRetimeBehavior& source, std::uint32_t copyFlags);
    ~QVLoopRetimeBehavior() override;

    /// From another behaviour of this class.
    QVLoopRetimeBehavior& operator=(const QVBehavior& other) override;
    void getOutputValues(const Chronalg::IntervalSet<double>& in, Chronalg::IntervalSet<double>& out) override;
    using QVRetimingBehavior::solveNode;

    double getLoopDurationValue() const;
    QVChannelDouble* getLoopDurationChannel() const { return _duration; }

private:
    friend BHMappedRetimeBehavior;
    /// Calls use with the mapping from local to media frames of the
    /// current settings.
    template <class Use> auto withMapping(Use&& use)
    {
        const double o = getOffsetFrames();
        const double e = getEndFrames();
        const double loopDuration = getLoopDurationValue();
        return use(Chronalg::LoopFunctor(o, e, loopDuration));
    }
    void bindChannels();

    QVChannelDouble* _duration = nullptr;
};

#pragma once

#include <Behaviors/BehaviorsExport.h>

#include <Behaviors/Retime/BHMappedRetimeBehavior.h>

#include <chronalg/Chronalg.h>

class QVChannelDouble;

/// Plays the first loop-duration frames of its span backwards, over and over.
/// Frames are local frames of the object's retime frame; o and e are the
/// behaviour's first and last frame.
class BH_EXPORT QVReverseLoopRetimeBehavior : public BHMappedRetimeBehavior<QVReverseLoopRetimeBehavior> {
public:
    static constexpr std::uint32_t kLoopDurationID = 200;

    QVReverseLoopRetimeBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    QVReverseLoopRetimeBehavior(const QVReverseLoopRetimeBehavior& source, std::uint32_t copyFlags);
    ~QVReverseLoopRetimeBehavior() override;

    /// From another behaviour of this class.
    QVReverseLoopRetimeBehavior& operator=(const QVBehavior& other) override;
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
        return use(Chronalg::ReverseLoopFunctor(o, e, loopDuration));
    }
    void bindChannels();

    QVChannelDouble* _duration = nullptr;
};

#pragma once

#include <Behaviors/BehaviorsExport.h>

#include <Behaviors/Retime/BHMappedRetimeBehavior.h>

#include <chronalg/Chronalg.h>

class QVChannelDouble;
class QVChannelEnum;

/// From its start on, plays the media again from the start time (item 1 of the mode: the start time before the current frame).
/// Frames are local frames of the object's retime frame; o and e are the
/// behaviour's first and last frame.
class BH_EXPORT QVReplayRetimeBehavior : public BHMappedRetimeBehavior<QVReplayRetimeBehavior> {
public:
    static constexpr std::uint32_t kStartFromID = 200;
    static constexpr std::uint32_t kStartTimeID = 201;

    QVReplayRetimeBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    QVReplayRetimeBehavior(const QVReplayRetimeBehavior& source, std::uint32_t copyFlags);
    ~QVReplayRetimeBehavior() override;

    /// From another behaviour of this class.
    QVReplayRetimeBehavior& operator=(const QVBehavior& other) override;
    void getOutputValues(const Chronalg::IntervalSet<double>& in, Chronalg::IntervalSet<double>& out) override;
    using QVRetimingBehavior::solveNode;

    /// 1 (kBeforeStartTime) when the enumeration reads 1, else 0.
    Chronalg::StartFrom getStartFromValue() const;
    double getStartTimeValue() const;
    QVChannelEnum* getStartFromChannel() const { return _startFrom; }
    QVChannelDouble* getStartTimeChannel() const { return _startTime; }

private:
    friend BHMappedRetimeBehavior;
    /// Calls use with the mapping from local to media frames of the
    /// current settings.
    template <class Use> auto withMapping(Use&& use)
    {
        const double o = getOffsetFrames();
        const auto startFrom = getStartFromValue();
        const double startTime = getStartTimeValue();
        return use(Chronalg::ReplayFunctor(o, startFrom, startTime));
    }
    void bindChannels();

    QVChannelEnum* _startFrom = nullptr;
    QVChannelDouble* _startTime = nullptr;
};

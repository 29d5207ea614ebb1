#pragma once

#include <Behaviors/BehaviorsExport.h>

#include <Behaviors/Retime/BHMappedRetimeBehavior.h>

#include <chronalg/Chronalg.h>

class QVChannelDouble;

/// Plays the first duration frames of its span forwards and backwards in turn.
/// Frames are local frames of the object's retime frame; o and e are the
/// behaviour's first and last frame.
class BH_EXPORT QVPingPongRetimeBehavior : public BHMappedRetimeBehavior<QVPingPongRetimeBehavior> {
public:
    static constexpr std::uint32_t kDurationID = 200;

    QVPingPongRetimeBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    QVPingPongRetimeBehavior(const QVPingPongRetimeBehavior& source, std::uint32_t copyFlags);
    ~QVPingPongRetimeBehavior() override;

    /// From another behaviour of this class.
    QVPingPongRetimeBehavior& operator=(const QVBehavior& other) override;
    void getOutputValues(const Chronalg::IntervalSet<double>& in, Chronalg::IntervalSet<double>& out) override;
    using QVRetimingBehavior::solveNode;

    double getDurationValue() const;
    QVChannelDouble* getDurationChannel() const { return _duration; }

private:
    friend BHMappedRetimeBehavior;
    /// Calls use with the mapping from local to media frames of the
    /// current settings.
    template <class Use> auto withMapping(Use&& use)
    {
        const double o = getOffsetFrames();
        const double e = getEndFrames();
        const double duration = getDurationValue();
        return use(Chronalg::PingPongFunctor(o, e, duration));
    }
    void bindChannels();

    QVChannelDouble* _duration = nullptr;
};

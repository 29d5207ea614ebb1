#pragma once

#include <Behaviors/BehaviorsExport.h>

#include <Behaviors/Retime/BHMappedRetimeBehavior.h>

#include <chronalg/Chronalg.h>

class QVChannelDouble;

/// Shows every duration-th frame of its span, each held until the next.
/// Frames are local frames of the object's retime frame; o and e are the
/// behaviour's first and last frame.
class BH_EXPORT QVStrobeRetimeBehavior : public BHMappedRetimeBehavior<QVStrobeRetimeBehavior> {
public:
    static constexpr std::uint32_t kDurationID = 200;

    QVStrobeRetimeBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    QVStrobeRetimeBehavior(const QVStrobeRetimeBehavior& source, std::uint32_t copyFlags);
    ~QVStrobeRetimeBehavior() override;

    /// From another behaviour of this class.
    QVStrobeRetimeBehavior& operator=(const QVBehavior& other) override;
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
        return use(Chronalg::StrobeFunctor(o, e, duration));
    }
    void bindChannels();

    QVChannelDouble* _duration = nullptr;
};

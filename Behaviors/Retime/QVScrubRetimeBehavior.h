#pragma once

#include <Behaviors/BehaviorsExport.h>

#include <Behaviors/Retime/BHMappedRetimeBehavior.h>

#include <chronalg/Chronalg.h>
#include <paramlink/QVChannelDouble.h>

class QVChannelEnum;

/// Shows the frame at an animatable offset from its first frame (item 1 of the mode: from the current frame).
/// Frames are local frames of the object's retime frame; o and e are the
/// behaviour's first and last frame.
class BH_EXPORT QVScrubRetimeBehavior : public BHMappedRetimeBehavior<QVScrubRetimeBehavior> {
public:
    static constexpr std::uint32_t kOffsetID = 200;
    static constexpr std::uint32_t kOffsetFromID = 201;

    QVScrubRetimeBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    QVScrubRetimeBehavior(const QVScrubRetimeBehavior& source, std::uint32_t copyFlags);
    ~QVScrubRetimeBehavior() override;

    /// From another behaviour of this class.
    QVScrubRetimeBehavior& operator=(const QVBehavior& other) override;
    void getOutputValues(const Chronalg::IntervalSet<double>& in, Chronalg::IntervalSet<double>& out) override;
    using QVRetimingBehavior::solveNode;

    /// The frame offset at local time t.
    double getOffsetValue(const CMTime& t) const;
    Chronalg::OffsetFrom getOffsetFromValue() const;
    QVChannelDouble* getOffsetChannel() const { return _offset; }
    QVChannelEnum* getOffsetFromChannel() const { return _offsetFrom; }

private:
    friend BHMappedRetimeBehavior;
    /// Calls use with the mapping from local to media frames of the
    /// current settings.
    template <class Use> auto withMapping(Use&& use)
    {
        const double o = getOffsetFrames();
        const double e = getEndFrames();
        const auto offsetFrom = getOffsetFromValue();
        return use(Chronalg::ScrubFunctor(o, e, _offset, offsetFrom, getFrameDuration()));
    }
    void bindChannels();

    QVChannelDouble* _offset = nullptr;
    QVChannelEnum* _offsetFrom = nullptr;
};

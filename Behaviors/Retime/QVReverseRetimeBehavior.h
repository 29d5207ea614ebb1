#pragma once

#include <Behaviors/BehaviorsExport.h>

#include <Behaviors/Retime/BHMappedRetimeBehavior.h>

#include <chronalg/Chronalg.h>

/// Plays its span backwards.
/// Frames are local frames of the object's retime frame; o and e are the
/// behaviour's first and last frame.
class BH_EXPORT QVReverseRetimeBehavior : public BHMappedRetimeBehavior<QVReverseRetimeBehavior> {
public:
    QVReverseRetimeBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    QVReverseRetimeBehavior(const QVReverseRetimeBehavior& source, std::uint32_t copyFlags);
    ~QVReverseRetimeBehavior() override;

    /// From another behaviour of this class.
    QVReverseRetimeBehavior& operator=(const QVBehavior& other) override;
    void getOutputValues(const Chronalg::IntervalSet<double>& in, Chronalg::IntervalSet<double>& out) override;
    using QVRetimingBehavior::solveNode;

private:
    friend BHMappedRetimeBehavior;
    /// Calls use with the mapping from local to media frames of the
    /// current settings.
    template <class Use> auto withMapping(Use&& use)
    {
        const double o = getOffsetFrames();
        const double e = getEndFrames();
        return use(Chronalg::ReverseFunctor(o, e));
    }
    void bindChannels();
};

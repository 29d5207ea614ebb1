#pragma once

#include <Behaviors/BehaviorsExport.h>

#include <Behaviors/Retime/BHMappedRetimeBehavior.h>

#include <chronalg/Chronalg.h>

class QVChannelDouble;

/// Holds one frame, at an offset from its first frame, over its span.
/// Frames are local frames of the object's retime frame; o and e are the
/// behaviour's first and last frame.
class BH_EXPORT QVHoldFrameBehavior : public BHMappedRetimeBehavior<QVHoldFrameBehavior> {
public:
    static constexpr std::uint32_t kHoldOffsetID = 200;

    QVHoldFrameBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    QVHoldFrameBehavior(const QVHoldFrameBehavior& source, std::uint32_t copyFlags);
    ~QVHoldFrameBehavior() override;

    /// From another behaviour of this class.
    QVHoldFrameBehavior& operator=(const QVBehavior& other) override;
    /// True: a Hold Frame dropped onto an object starts at the current time.
    bool defaultDropAtSpecifiedTime() override;
    /// The incoming value (as the base).
    double solveNode(unsigned index, const CMTime& t, double evalArg, double value) override;
    CMTime getNeededTime(const CMTime& t) override;
    void getOutputValues(const Chronalg::IntervalSet<double>& in, Chronalg::IntervalSet<double>& out) override;
    using QVRetimingBehavior::solveNode;

    double getOffsetValue() const;
    QVChannelDouble* getHoldOffsetChannel() const { return _holdOffset; }

private:
    friend BHMappedRetimeBehavior;
    /// Calls use with the mapping from local to media frames of the
    /// current settings.
    template <class Use> auto withMapping(Use&& use)
    {
        const double o = getOffsetFrames();
        const double e = getEndFrames();
        const double holdOffset = getOffsetValue();
        return use(Chronalg::HoldFunctor(o, e, holdOffset));
    }
    void bindChannels();
    bool clippedFrames(double& o, double& e) const;

    QVChannelDouble* _holdOffset = nullptr;
};

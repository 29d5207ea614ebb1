#pragma once

#include <Behaviors/BehaviorsExport.h>

#include <Talvex/Behaviors/QVSingleChannelBehavior.h>

class QVChannelDouble;
class QVChannelPercent;

/// Moves its parameter from Start Value to End Value like a spring: a ramp
/// over the first Ramp Fraction of the span (eased in by Acceleration), then
/// a decaying ring of Ring Cycles oscillations that leaves End Value with the
/// ramp's arrival speed and settles on it exactly at the last frame.
///
/// Ramp Fraction and Ring Cycles are used at least kMinShare whatever drives
/// them.
class BH_EXPORT BHOvershootBehavior : public QVSingleChannelBehavior {
public:
    static constexpr std::uint32_t kStartOffsetID = 200;
    static constexpr std::uint32_t kEndOffsetID = 201;
    static constexpr std::uint32_t kStartValueID = 202;
    static constexpr std::uint32_t kEndValueID = 203;
    static constexpr std::uint32_t kAccelerationID = 204;
    static constexpr std::uint32_t kRampFractionID = 205;
    static constexpr std::uint32_t kRingCyclesID = 206;
    static constexpr double kMinShare = 0.01;
    /// 1 ÷ (1 − e^−3): the decay is 1 at the ring's start and 0 at its end.
    static constexpr double kDecayNorm = 1.052395696491256;

    BHOvershootBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    BHOvershootBehavior(const BHOvershootBehavior& source, std::uint32_t copyFlags);
    ~BHOvershootBehavior() override;

    BHOvershootBehavior& operator=(const QVBehavior& other) override;
    double solveNode(unsigned index, const CMTime& t, double evalArg, double value) override;
    using QVSingleChannelBehavior::solveNode;
    void didSetChannelInfo(const QVChannelInfo* info, QVChannel* channel) override;

    QVChannelDouble* getStartValueChannel() const { return _startValue; }
    QVChannelDouble* getEndValueChannel() const { return _endValue; }
    QVChannelPercent* getRampFractionChannel() const { return _rampFraction; }
    QVChannelDouble* getRingCyclesChannel() const { return _ringCycles; }
    QVChannelPercent* getAccelerationChannel() const { return _acceleration; }
    QVChannelDouble* getStartOffsetChannel() const { return _startOffset; }
    QVChannelDouble* getEndOffsetChannel() const { return _endOffset; }

private:
    void bindChannels();

    QVChannelDouble* _startValue = nullptr;
    QVChannelDouble* _endValue = nullptr;
    QVChannelPercent* _rampFraction = nullptr;
    QVChannelDouble* _ringCycles = nullptr;
    QVChannelPercent* _acceleration = nullptr;
    QVChannelDouble* _startOffset = nullptr;
    QVChannelDouble* _endOffset = nullptr;
};

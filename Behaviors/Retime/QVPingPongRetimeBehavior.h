#pragma once

#include <Behaviors/BehaviorsExport.h>

#include <Talvex/Behaviors/QVRetimingBehavior.h>

#include <chronalg/Chronalg.h>

class QVChannelDouble;

/// Plays the first duration frames of its span forwards and backwards in turn.
/// Frames are local frames of the object's retime frame; o and e are the
/// behaviour's first and last frame.
class BH_EXPORT QVPingPongRetimeBehavior : public QVRetimingBehavior {
public:
    static constexpr std::uint32_t kDurationID = 200;

    QVPingPongRetimeBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    QVPingPongRetimeBehavior(const QVPingPongRetimeBehavior& source, std::uint32_t copyFlags);
    ~QVPingPongRetimeBehavior() override;

    /// From another behaviour of this class.
    QVPingPongRetimeBehavior& operator=(const QVBehavior& other) override;
    void solveNode(unsigned index, QVCurveNodeParam& param) override;
    void getNeededRange(unsigned index, QVCurveNodeParam* param) override;
    CMTime getNeededTime(const CMTime& t) override;
    bool isPointToPoint() override;
    /// True.
    bool isRemappingTime() override;
    void getOutputValues(const Chronalg::IntervalSet<double>& in, Chronalg::IntervalSet<double>& out) override;
    using QVRetimingBehavior::solveNode;

    double getDurationValue() const;
    QVChannelDouble* getDurationChannel() const { return _duration; }

private:
    void bindChannels();

    QVChannelDouble* _duration = nullptr;
};

#pragma once

#include <Behaviors/BehaviorsExport.h>

#include <Talvex/Behaviors/QVRetimingBehavior.h>

#include <chronalg/Chronalg.h>

class QVChannelDouble;
class QVChannelEnum;

/// Shows the frame at an animatable offset from its first frame (item 1 of the mode: from the current frame).
/// Frames are local frames of the object's retime frame; o and e are the
/// behaviour's first and last frame.
class BH_EXPORT QVScrubRetimeBehavior : public QVRetimingBehavior {
public:
    static constexpr std::uint32_t kOffsetID = 200;
    static constexpr std::uint32_t kOffsetFromID = 201;

    QVScrubRetimeBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    QVScrubRetimeBehavior(const QVScrubRetimeBehavior& source, std::uint32_t copyFlags);
    ~QVScrubRetimeBehavior() override;

    /// From another behaviour of this class.
    QVScrubRetimeBehavior& operator=(const QVBehavior& other) override;
    void solveNode(unsigned index, QVCurveNodeParam& param) override;
    void getNeededRange(unsigned index, QVCurveNodeParam* param) override;
    CMTime getNeededTime(const CMTime& t) override;
    bool isPointToPoint() override;
    /// True.
    bool isRemappingTime() override;
    void getOutputValues(const Chronalg::IntervalSet<double>& in, Chronalg::IntervalSet<double>& out) override;
    using QVRetimingBehavior::solveNode;

    /// The frame offset at local time t.
    double getOffsetValue(const CMTime& t) const;
    Chronalg::OffsetFrom getOffsetFromValue() const;
    QVChannelDouble* getOffsetChannel() const { return _offset; }
    QVChannelEnum* getOffsetFromChannel() const { return _offsetFrom; }

private:
    void bindChannels();

    QVChannelDouble* _offset = nullptr;
    QVChannelEnum* _offsetFrom = nullptr;
};

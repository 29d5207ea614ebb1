#pragma once

#include <Behaviors/BehaviorsExport.h>

#include <Talvex/Behaviors/QVSingleChannelBehavior.h>

class QVChannelDouble;
class QVChannelPercent;

/// Adds to its parameter an amount that grows at Rate units per second over
/// the behaviour's extent (eased by Curvature), holds it during the End
/// Frame Offset frames and lets the parameter go back after the extent.
class BH_EXPORT QVRateBehavior : public QVSingleChannelBehavior {
public:
    static constexpr std::uint32_t kRateID = 200;
    static constexpr std::uint32_t kCurvatureID = 201;
    static constexpr std::uint32_t kEndOffsetID = 202;

    QVRateBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    QVRateBehavior(const QVRateBehavior& source, std::uint32_t copyFlags);
    ~QVRateBehavior() override;

    /// std::bad_cast unless other is a Rate behaviour (after the base part).
    QVRateBehavior& operator=(const QVBehavior& other) override;
    double solveNode(unsigned index, const CMTime& t, double evalArg, double value) override;
    using QVSingleChannelBehavior::solveNode;
    /// The Rate setting shows the target's units.
    void didSetChannelInfo(const QVChannelInfo* info, QVChannel* channel) override;

    QVChannelDouble* getRateChannel() const { return _rate; }
    QVChannelPercent* getCurvatureChannel() const { return _curvature; }
    QVChannelDouble* getEndOffsetChannel() const { return _endOffset; }

private:
    void bindChannels();

    QVChannelDouble* _rate = nullptr;
    QVChannelPercent* _curvature = nullptr;
    QVChannelDouble* _endOffset = nullptr;
};

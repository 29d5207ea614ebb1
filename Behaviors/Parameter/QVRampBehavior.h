#pragma once

#include <Behaviors/BehaviorsExport.h>

#include <Talvex/Behaviors/QVSingleChannelBehavior.h>

class QVChannelDouble;
class QVChannelPercent;

/// Adds to its parameter an amount that moves from Start Value to End Value
/// over the behaviour's extent, eased by Curvature, the ramp shortened by a
/// number of frames at either end (converted with the scene's truncating
/// frame-to-time conversion). The base of the Exponential and Logarithmic
/// behaviours, which keep its settings and their IDs.
class BH_EXPORT QVRampBehavior : public QVSingleChannelBehavior {
public:
    static constexpr std::uint32_t kStartOffsetID = 200;
    static constexpr std::uint32_t kEndOffsetID = 201;
    static constexpr std::uint32_t kStartValueID = 202;
    static constexpr std::uint32_t kEndValueID = 203;
    static constexpr std::uint32_t kCurvatureID = 204;

    QVRampBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    QVRampBehavior(const QVRampBehavior& source, std::uint32_t copyFlags);
    ~QVRampBehavior() override;

    /// std::bad_cast unless other is a Ramp (or derived) behaviour.
    QVRampBehavior& operator=(const QVBehavior& other) override;
    double solveNode(unsigned index, const CMTime& t, double evalArg, double value) override;
    using QVSingleChannelBehavior::solveNode;
    /// Start and End Value take the target's units and keep their share of
    /// its slider.
    void didSetChannelInfo(const QVChannelInfo* info, QVChannel* channel) override;

    QVChannelDouble* getStartValueChannel() const { return _startValue; }
    QVChannelDouble* getEndValueChannel() const { return _endValue; }
    QVChannelPercent* getCurvatureChannel() const { return _curvature; }
    QVChannelDouble* getStartOffsetChannel() const { return _startOffset; }
    QVChannelDouble* getEndOffsetChannel() const { return _endOffset; }

protected:
    /// Where the curved ramps of the Exponential and Logarithmic behaviours
    /// stand at t (offsets in the scene's scaled frames): Inactive outside
    /// the behaviour, Flat where Start and End Value or the ramp's ends
    /// coincide (the value is the incoming one plus Start Value), else the
    /// ramp's share u in [0, 1] (0 before the ramp, 1 after it).
    struct CurvedRampPoint {
        enum Kind { Inactive, Flat, Ramp } kind = Inactive;
        double start = 0;
        double end = 0;
        double u = 0;
    };
    CurvedRampPoint curvedRampPoint(const CMTime& t) const;

private:
    void bindChannels();

    QVChannelDouble* _startValue = nullptr;
    QVChannelDouble* _endValue = nullptr;
    QVChannelPercent* _curvature = nullptr;
    QVChannelDouble* _startOffset = nullptr;
    QVChannelDouble* _endOffset = nullptr;
};
